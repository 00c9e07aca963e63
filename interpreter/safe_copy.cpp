#include "interpreter/safe_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/posix/ending_signals.h"
#include "platform/posix/posix_io.h"

namespace qm {

namespace {

constexpr std::size_t kTransferBufferSize = 1 << 20;
constexpr std::size_t kKernelCopyChunk = 1 << 30;
constexpr int kTemporaryNameAttempts = 100;
// A named temporary file unchanged for this long is no copy's any more: a
// copy under way keeps writing to it.
constexpr time_t kStaleTemporarySeconds = 10 * 60;
constexpr int kSignalNumbers = _NSIG;

// The temporary file a signal handler must remove. Written only while the
// handled signals are blocked, so the handler never sees half a name.
char pending_temporary[PATH_MAX];
volatile sig_atomic_t temporary_pending = 0;

// A write beyond the file-size limit raises SIGXFSZ in the writer itself;
// caught, it lets that write fail with EFBIG, which fails the copy in order.
// Sent by another process it ends the copy as the other signals do.
bool raised_by_own_write(int signal_number, const siginfo_t* info) {
  return signal_number == SIGXFSZ && info != nullptr && info->si_code == SI_USER &&
         info->si_pid == ::getpid();
}

extern "C" void remove_temporary_and_stop(int signal_number, siginfo_t* info, void*) {
  if (raised_by_own_write(signal_number, info)) return;
  if (temporary_pending) ::unlink(pending_temporary);
  // Not SA_RESETHAND, which a SIGXFSZ of our own would spend: the default
  // action is put back here, and the signal raised again ends the process
  // as it would have, once the handler returns.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  ::sigaction(signal_number, &standard, nullptr);
  ::raise(signal_number);
}

// Every signal whose default action ends the process, but those that
// the sanitizers report themselves.
template <typename F>
void for_each_handled_signal(F f) {
  for (int signal_number : kStopSignals) f(signal_number);
  for (int signal_number : kWriteLimitSignals) f(signal_number);
  for (int signal_number : kFaultSignals)
    if (!sanitizer_reports_fault(signal_number)) f(signal_number);
  for_each_other_ending_signal(f);
}

sigset_t handled_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for_each_handled_signal([&](int signal_number) { sigaddset(&set, signal_number); });
  return set;
}

// Gives the file open as `fd` (an unnamed one, made with O_TMPFILE) a name;
// 0 or an errno. The link through /proc needs no privilege; AT_EMPTY_PATH is
// there for systems without /proc.
int link_open_file(int fd, const std::string& path) {
  char own_link[32];
  std::snprintf(own_link, sizeof own_link, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, own_link, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  if (::access("/proc/self/fd", F_OK) == 0) return ENOENT;
  return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// Installs the removal handler for the duration of one copy and puts the
// previous actions back afterwards. Signals the process ignores stay ignored.
class TemporaryGuard {
 public:
  TemporaryGuard() {
    struct sigaction action {};
    action.sa_sigaction = remove_temporary_and_stop;
    action.sa_flags = SA_SIGINFO;
    action.sa_mask = handled_signal_set();
    for_each_handled_signal([&](int signal_number) {
      struct sigaction& previous = previous_[signal_number];
      if (::sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
        return;
      installed_[signal_number] = ::sigaction(signal_number, &action, nullptr) == 0;
    });
  }
  ~TemporaryGuard() {
    discard();
    for (int signal_number = 1; signal_number < kSignalNumbers; ++signal_number) {
      if (installed_[signal_number]) ::sigaction(signal_number, &previous_[signal_number], nullptr);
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
  // Gives the open unnamed file `fd` the name `path` and records it for the
  // handler in one step; 0 or an errno.
  int link_and_remember(int fd, const std::string& path) {
    if (path.size() >= sizeof pending_temporary) return ENAMETOOLONG;
    int error = 0;
    with_signals_blocked([&] {
      error = link_open_file(fd, path);
      if (error == 0) {
        std::memcpy(pending_temporary, path.c_str(), path.size() + 1);
        temporary_pending = 1;
      }
    });
    return error;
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
    sigset_t set = handled_signal_set();
    sigset_t old;
    ::sigprocmask(SIG_BLOCK, &set, &old);
    f();
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
  }

  // On the heap: the actions of every signal would take 10 KB of the
  // copy's stack frame.
  std::vector<struct sigaction> previous_ = std::vector<struct sigaction>(kSignalNumbers);
  std::array<bool, kSignalNumbers> installed_{};
};

std::string temporary_name(const std::string& folder, int attempt) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "%lx-%lx-%x", static_cast<unsigned long>(::getpid()),
                static_cast<unsigned long>(now.tv_nsec), static_cast<unsigned>(attempt));
  std::string name = folder;
  if (name.empty() || name.back() != '/') name += '/';
  return name + kTemporaryPrefix + suffix;
}

// Creates the temporary file, never reusing an existing name; -1 with errno.
int create_temporary(TemporaryGuard& guard, const std::string& folder, mode_t mode) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    int fd = guard.create_and_remember(temporary_name(folder, attempt), mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  errno = EEXIST;
  return -1;
}

// An unnamed file in `folder`, or -1 with errno. The file system may not
// know unnamed files (EOPNOTSUPP; EISDIR from kernels older than them).
int open_unnamed(const std::string& folder, mode_t mode) {
  return retry_on_interrupt([&] { return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); });
}

bool unnamed_files_unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// The complete unnamed file `fd` becomes `target`: linked there directly
// when no file has that name, else linked under a temporary name that is
// then renamed over the old file, which stays whole until that moment.
int link_into_place(TemporaryGuard& guard, int fd, const std::string& folder, const std::string& target) {
  int error = link_open_file(fd, target);
  if (error != EEXIST) return error;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    error = guard.link_and_remember(fd, temporary_name(folder, attempt));
    if (error == 0) return guard.rename_into_place(target);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// The process that made a temporary file, from its name.
std::optional<pid_t> temporary_owner(std::string_view name) {
  std::string_view prefix = kTemporaryPrefix;
  if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
  name.remove_prefix(prefix.size());
  std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0) return std::nullopt;
  unsigned long value = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + dash, value, 16);
  if (error != std::errc() || end != name.data() + dash || value == 0 || value > INT_MAX) return std::nullopt;
  return static_cast<pid_t>(value);
}

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

bool unchanged_for_a_while(int folder_fd, const char* name) {
  struct stat info {};
  if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - info.st_mtim.tv_sec >= kStaleTemporarySeconds;
}

int transfer_by_buffer(int in, int out) {
  std::vector<char> buffer(kTransferBufferSize);
  for (;;) {
    ssize_t got = retry_on_interrupt([&] { return ::read(in, buffer.data(), buffer.size()); });
    if (got < 0) return errno;
    if (got == 0) return 0;
    if (int error = write_all(out, std::string_view(buffer.data(), static_cast<std::size_t>(got))))
      return error;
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
    ssize_t moved = retry_on_interrupt(
        [&] { return ::copy_file_range(in, nullptr, out, nullptr, kKernelCopyChunk, 0); });
    if (moved < 0) {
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

// Contents and times on disk; 0 or an errno.
int settle(int out, const struct stat& source_info, const DiskSync& sync) {
  if (int error = keep_modification_time(out, source_info)) return error;
  return retry_on_interrupt([&] { return sync.file(out); }) == 0 ? 0 : errno;
}

// 0 or an errno; on Linux the descriptor is gone either way.
int close_reporting(int fd) { return ::close(fd) != 0 && errno != EINTR ? errno : 0; }

// Makes the new name itself durable; 0 or an errno. A folder that cannot be
// opened for it (no read permission) is passed over: nothing can be asked.
int sync_folder(const std::string& folder, const DiskSync& sync) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return 0;
  return retry_on_interrupt([&] { return sync.folder(fd.get()); }) == 0 ? 0 : errno;
}

}  // namespace

void remove_stale_temporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    std::optional<pid_t> owner = temporary_owner(entry->d_name);
    if (!owner || *owner == ::getpid() || !process_gone(*owner)) continue;
    // Named files are used where the file system is shared (NFS, say): the
    // owner may run on another host or in another container, where its
    // process id means nothing here.
    if (!unchanged_for_a_while(::dirfd(dir), entry->d_name)) continue;
    ::unlinkat(::dirfd(dir), entry->d_name, 0);  // never a folder
  }
  ::closedir(dir);
}

std::optional<CopyFailure> copy_file_safely(int source_fd, const struct stat& source_info,
                                            const std::string& folder, const std::string& target,
                                            TemporaryKind kind, const DiskSync& sync) {
  remove_stale_temporaries(folder);
  TemporaryGuard guard;
  const mode_t mode = source_info.st_mode & 0666;
  int out = -1;
  bool unnamed = false;
  if (kind == TemporaryKind::unnamed_where_possible) {
    out = open_unnamed(folder, mode);
    unnamed = out >= 0;
    if (!unnamed && !unnamed_files_unsupported(errno)) return CopyFailure{errno};
  }
  if (!unnamed) {
    out = create_temporary(guard, folder, mode);
    if (out < 0) return CopyFailure{errno};
  }

  auto give_up = [&](int error) {
    close_fd(out);
    guard.discard();
    return CopyFailure{error};
  };

  if (int error = transfer(source_fd, out)) return give_up(error);
  if (int error = settle(out, source_info, sync)) return give_up(error);
  if (unnamed) {
    if (int error = link_into_place(guard, out, folder, target)) return give_up(error);
    ::close(out);
  } else {
    int error = close_reporting(out);
    out = -1;
    if (error != 0) return give_up(error);
    if (int replace_error = guard.rename_into_place(target)) return give_up(replace_error);
  }
  if (int error = sync_folder(folder, sync)) return CopyFailure{error, true};
  return std::nullopt;
}

}  // namespace qm
