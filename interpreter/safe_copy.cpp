#include "interpreter/safe_copy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qm {

namespace {

constexpr std::size_t transfer_buffer_size = 1 << 20;
constexpr std::size_t kernel_copy_chunk = 1 << 30;
constexpr int temporary_name_attempts = 100;
constexpr std::array<int, 3> stopping_signals = {SIGINT, SIGTERM, SIGHUP};

// The temporary file a signal handler must remove. Written only while the
// stopping signals are blocked, so the handler never sees half a name.
char pending_temporary[PATH_MAX];
volatile sig_atomic_t temporary_pending = 0;

extern "C" void remove_temporary_and_stop(int signal_number) {
  if (temporary_pending) ::unlink(pending_temporary);
  // SA_RESETHAND put the default action back; it ends the process as soon
  // as the handler returns.
  ::raise(signal_number);
}

sigset_t stopping_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : stopping_signals) sigaddset(&set, s);
  return set;
}

// Installs the removal handler for the duration of one copy and puts the
// previous actions back afterwards. Signals the process ignores stay ignored.
class TemporaryGuard {
 public:
  TemporaryGuard() {
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_stop;
    action.sa_flags = SA_RESETHAND;
    action.sa_mask = stopping_signal_set();
    for (std::size_t i = 0; i < stopping_signals.size(); ++i) {
      ::sigaction(stopping_signals[i], nullptr, &previous_[i]);
      installed_[i] = previous_[i].sa_handler != SIG_IGN;
      if (installed_[i]) ::sigaction(stopping_signals[i], &action, nullptr);
    }
  }
  ~TemporaryGuard() {
    discard();
    for (std::size_t i = 0; i < stopping_signals.size(); ++i) {
      if (installed_[i]) ::sigaction(stopping_signals[i], &previous_[i], nullptr);
    }
  }
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;

  // Creates the file at `path` and records it for the handler in one step,
  // so a signal never removes a file that is not ours; -1 with errno.
  int create_and_remember(const std::string& path, mode_t mode) {
    if (path.size() >= sizeof pending_temporary) {
      errno = ENAMETOOLONG;
      return -1;
    }
    int fd = -1;
    int create_errno = 0;
    with_signals_blocked([&] {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
      create_errno = errno;
      if (fd >= 0) {
        std::memcpy(pending_temporary, path.c_str(), path.size() + 1);
        temporary_pending = 1;
      }
    });
    errno = create_errno;
    return fd;
  }
  // Removes the temporary file, if one is still pending.
  void discard() {
    with_signals_blocked([] {
      if (temporary_pending) ::unlink(pending_temporary);
      temporary_pending = 0;
    });
  }
  // Renames the temporary file over `target`; 0 or an errno.
  int rename_into_place(const std::string& target) {
    int error = 0;
    with_signals_blocked([&] {
      if (::rename(pending_temporary, target.c_str()) != 0) {
        error = errno;
      } else {
        temporary_pending = 0;
      }
    });
    return error;
  }

 private:
  template <typename F>
  static void with_signals_blocked(F f) {
    sigset_t set = stopping_signal_set();
    sigset_t old;
    ::sigprocmask(SIG_BLOCK, &set, &old);
    f();
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
  }

  std::array<struct sigaction, 3> previous_{};
  std::array<bool, 3> installed_{};
};

std::string temporary_name(const std::string& folder, int attempt) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "%lx-%lx-%x", static_cast<unsigned long>(::getpid()),
                static_cast<unsigned long>(now.tv_nsec), static_cast<unsigned>(attempt));
  std::string name = folder;
  if (name.empty() || name.back() != '/') name += '/';
  return name + temporary_prefix + suffix;
}

// Creates the temporary file, never reusing an existing name; -1 with errno.
int create_temporary(TemporaryGuard& guard, const std::string& folder, mode_t mode) {
  for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
    int fd = guard.create_and_remember(temporary_name(folder, attempt), mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Writes all of `size` bytes; 0 or an errno.
int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

int transfer_by_buffer(int in, int out) {
  std::vector<char> buffer(transfer_buffer_size);
  for (;;) {
    ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    if (int error = write_all(out, buffer.data(), static_cast<std::size_t>(got))) return error;
  }
}

bool kernel_copy_unsupported(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == EBADF;
}

// Copies in the kernel where it can, else through a buffer. Both files are
// at offset 0 when the buffer takes over, as nothing was copied yet.
int transfer(int in, int out) {
  off_t copied = 0;
  for (;;) {
    ssize_t moved = ::copy_file_range(in, nullptr, out, nullptr, kernel_copy_chunk, 0);
    if (moved < 0) {
      if (errno == EINTR) continue;
      if (copied == 0 && kernel_copy_unsupported(errno)) return transfer_by_buffer(in, out);
      return errno;
    }
    if (moved == 0) {
      // Some file systems claim support and copy nothing, and some files
      // report a size of 0 but have contents; reading tells.
      return copied == 0 ? transfer_by_buffer(in, out) : 0;
    }
    copied += moved;
  }
}

int keep_modification_time(int out, const struct stat& source_info) {
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = source_info.st_mtim;
  return ::futimens(out, times) == 0 ? 0 : errno;
}

// Contents and times on disk, then the descriptor closed; 0 or an errno.
int finish(int out, const struct stat& source_info) {
  int error = keep_modification_time(out, source_info);
  if (error == 0) {
    while (::fsync(out) != 0) {
      if (errno != EINTR) {
        error = errno;
        break;
      }
    }
  }
  if (::close(out) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

// Makes the new name itself durable; a failure here loses nothing.
void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::optional<CopyFailure> copy_file_safely(int source_fd, const struct stat& source_info,
                                            const std::string& folder, const std::string& target) {
  TemporaryGuard guard;
  int out = create_temporary(guard, folder, source_info.st_mode & 0666);
  if (out < 0) return CopyFailure{CopyStage::create, errno};

  auto give_up = [&](CopyStage stage, int error) {
    guard.discard();
    return CopyFailure{stage, error};
  };

  if (int error = transfer(source_fd, out)) {
    ::close(out);
    return give_up(CopyStage::transfer, error);
  }
  if (int error = finish(out, source_info)) return give_up(CopyStage::finish, error);
  if (int error = guard.rename_into_place(target)) return give_up(CopyStage::replace, error);
  sync_folder(folder);
  return std::nullopt;
}

}  // namespace qm
