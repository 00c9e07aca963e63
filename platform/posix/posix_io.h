// Small POSIX helpers for the platform and the interpreter: an owned file
// descriptor, calls repeated when a signal interrupts them, and writes that
// finish what they start.
#pragma once

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace qm {

// Repeats `call` while it fails with EINTR; returns its last result. For
// calls that return a negative number on failure and set errno.
template <typename Call>
auto retry_on_interrupt(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// Closes `fd` if it is one. Not repeated on EINTR: on Linux the descriptor
// is gone either way.
void close_fd(int fd);

// An owned descriptor, closed when it goes out of scope.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up to the caller, who closes it.
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    close_fd(std::exchange(fd_, fd));
  }

 private:
  int fd_ = -1;
};

// Opens `path` for reading without ever waiting on it (a FIFO without a
// writer opens at once; the descriptor stays non-blocking) and without
// making it the controlling terminal. Invalid with errno set on failure.
FileDescriptor open_for_reading_without_waiting(const std::string& path);

// Writes all of `bytes` to `fd`, through short writes and interruptions;
// on a non-blocking descriptor that is full it waits until it can take
// more. 0 when all was written, else the errno that stopped it (EIO when
// the descriptor took nothing or reported an error while waiting).
int write_all(int fd, std::string_view bytes);

// What a whole write that may wait does once a signal has come: asked
// before each write and after each interruption (a blocking write cut
// short by a signal returns what it wrote, or EINTR).
enum class WriteWait {
  wait_on,  // as above
  give_up,  // at once: the write ends with ECANCELED
  hurry,    // the descriptor gets a short while to take more, else ETIMEDOUT
};

// write_all, asking `after_signal` as said; in a hurry, each wait for the
// descriptor to take more lasts at most `hurry_ms`, and the writes do not
// block.
int write_all(int fd, std::string_view bytes, const std::function<WriteWait()>& after_signal,
              int hurry_ms);

}  // namespace qm
