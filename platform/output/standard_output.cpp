/*
 * Passes bytes to descriptor 1 until a write fails, then drops the rest and reports the loss once
 * on descriptor 2. The first errno stays in error_, which decides everything afterwards. The
 * handles object must be built first, since its constructor fills closed descriptors and ignores
 * the signals that would otherwise end the process.
 */
#include "platform/output/standard_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/posix/posix_io.h"

namespace qm {

namespace {

constexpr int kOutput = 1;
constexpr int kError = 2;

}  // namespace

HostStandardHandles::HostStandardHandles() {
  for (int handle = 0; handle < 3; ++handle) {
    if (::fcntl(handle, F_GETFD) != -1 || errno != EBADF) continue;
    closed_[handle] = true;
    // open takes the lowest free number, so going upwards it normally lands on the handle itself:
    // with 0 and 2 closed it returns 0, then 2.
    int fd = ::open("/dev/null", O_RDWR);
    if (fd >= 0 && fd != handle) {
      ::dup2(fd, handle);
      ::close(fd);
    }
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (std::size_t i = 0; i < std::size(kWriteLimitSignals); ++i)
    ::sigaction(kWriteLimitSignals[i], &ignore, &previous_actions_[i]);
}

HostStandardHandles::~HostStandardHandles() {
  for (std::size_t i = 0; i < std::size(kWriteLimitSignals); ++i)
    ::sigaction(kWriteLimitSignals[i], &previous_actions_[i], nullptr);
}

bool HostStandardHandles::is_terminal(int handle) { return ::isatty(handle) == 1; }

int HostStandardHandles::write(int handle, std::string_view bytes) {
  return write_all(handle, bytes);
}

bool HostStandardHandles::reader_gone(int handle) {
  pollfd output{handle, POLLOUT, 0};
  // The zero timeout makes this a query that never waits; poll reports POLLERR without being asked
  // for it.
  return ::poll(&output, 1, 0) == 1 && (output.revents & POLLERR);
}

StandardOutput::StandardOutput(StandardHandles& handles, std::string program_name)
    : handles_(handles),
      program_name_(std::move(program_name)),
      is_terminal_(handles.is_terminal(kOutput)),
      error_is_terminal_(handles.is_terminal(kError)) {
  // Without this, writes would succeed into /dev/null and the loss would go unnoticed.
  if (handles.was_closed(kOutput)) error_ = EBADF;  // reported at the first write
}

void StandardOutput::write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (error_ == 0) {
    error_ = handles_.write(kOutput, bytes);
    if (error_ == 0) return;
  }
  report_loss();
}

bool StandardOutput::refused() {
  // Polled only while no error is stored, so the first cause is the one reported.
  if (error_ == 0 && handles_.reader_gone(kOutput)) error_ = EPIPE;
  if (error_ != 0) report_loss();
  return error_ != 0;
}

// A standard error that is not a terminal cannot disturb the screen, so its report is not delayed.
void StandardOutput::hold_report() { report_held_ = error_is_terminal_; }

void StandardOutput::release_report(bool on_a_line_of_its_own) {
  report_held_ = false;
  if (!report_due_) return;
  report_due_ = false;
  write_report(on_a_line_of_its_own);
}

void StandardOutput::report_loss() {
  if (reported_) return;
  reported_ = true;
  if (report_held_)
    report_due_ = true;
  else
    write_report(false);
}

void StandardOutput::write_report(bool on_a_line_of_its_own) {
  std::string line = on_a_line_of_its_own ? "\r\n" : "";
  line += program_name_;
  line += ": standard output was lost (";
  line += std::strerror(error_);
  line += "); the rest of its text is left out\n";
  handles_.write(kError, line);
}

}  // namespace qm
