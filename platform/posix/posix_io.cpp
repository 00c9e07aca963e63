#include "platform/posix/posix_io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace qm {

namespace {

// Writes without blocking, waiting at most `wait_ms` each time for the
// descriptor to take more; the descriptor's flags are put back after.
int write_in_a_hurry(int fd, std::string_view bytes, int wait_ms) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int error = 0;
  while (!bytes.empty() && error == 0) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0) {
      error = EIO;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      pollfd entry{fd, POLLOUT, 0};
      const int ready = ::poll(&entry, 1, wait_ms);
      if (ready == 0) error = ETIMEDOUT;
      if (ready > 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL))) error = EIO;
    } else {
      error = errno;
    }
  }
  if (flags >= 0 && !(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags);
  return error;
}

}  // namespace

void close_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

FileDescriptor open_for_reading_without_waiting(const std::string& path) {
  return FileDescriptor(retry_on_interrupt(
      [&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }));
}

int write_all(int fd, std::string_view bytes, const std::function<WriteWait()>& after_signal,
              int hurry_ms) {
  while (!bytes.empty()) {
    switch (after_signal()) {
      case WriteWait::wait_on: break;
      case WriteWait::give_up: return ECANCELED;
      case WriteWait::hurry: return write_in_a_hurry(fd, bytes, hurry_ms);
    }
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0) {
      return EIO;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd entry{fd, POLLOUT, 0};
      // Interrupted, the wait is asked about again at the top.
      if (::poll(&entry, 1, -1) < 0 && errno != EINTR) return EIO;
      if (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) return EIO;
    } else {
      return errno;
    }
  }
  return 0;
}

int write_all(int fd, std::string_view bytes) {
  return write_all(
      fd, bytes, [] { return WriteWait::wait_on; }, 0);
}

}  // namespace qm
