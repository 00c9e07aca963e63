/*
 * Opens, writes and closes descriptors, reporting failure through errno values. write_all keeps
 * the loop over short writes and calls wait_writable only when a non-blocking descriptor is full.
 */
#include "platform/posix/posix_io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace qm {

namespace {

// Waits until `fd` can take more bytes; false when it never will.
bool wait_writable(int fd) {
  pollfd entry{fd, POLLOUT, 0};
  if (retry_on_interrupt([&] { return ::poll(&entry, 1, -1); }) < 0) return false;
  // poll can report POLLOUT together with POLLERR, as on a pipe whose reader has gone, so the
  // error bits decide.
  return (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

}  // namespace

void close_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

FileDescriptor open_for_reading_without_waiting(const std::string& path) {
  return FileDescriptor(retry_on_interrupt(
      [&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }));
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = retry_on_interrupt([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0) {
      // Trying again after a write that took nothing could loop forever.
      return EIO;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait_writable(fd)) return EIO;
    } else {
      return errno;
    }
  }
  return 0;
}

}  // namespace qm
