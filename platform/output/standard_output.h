// Standard output when it is not the console: whether it is a terminal,
// decided once at the start; its bytes; and the report of its loss. Once it
// refuses data (its reader gone, a full disk, a closed descriptor) the rest
// is dropped and the operator is told once, on standard error; the run goes
// on.
#pragma once

#include <signal.h>

#include <array>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/posix/ending_signals.h"

namespace qm {

// The descriptors behind standard output and standard error; the tests
// script them.
class StandardHandles {
 public:
  virtual ~StandardHandles() = default;
  virtual bool is_terminal(int handle) = 0;
  // Writes all of `bytes`: 0, else the errno that stopped it.
  virtual int write(int handle, std::string_view bytes) = 0;
  // The handle is a pipe whose reader has gone (nothing is written to
  // learn it).
  virtual bool reader_gone(int handle) = 0;
  // The handle was closed when the program started.
  virtual bool was_closed(int handle) const = 0;
};

// The process's own. While it lives a closed standard handle is /dev/null
// (so that no descriptor opened later takes its number and passes for it),
// and a write to a pipe whose reader has gone, or one beyond the file-size
// limit (`ulimit -f`), fails instead of ending the program; the programs it
// runs get the default actions back.
class HostStandardHandles : public StandardHandles {
 public:
  HostStandardHandles();
  ~HostStandardHandles() override;
  HostStandardHandles(const HostStandardHandles&) = delete;
  HostStandardHandles& operator=(const HostStandardHandles&) = delete;

  bool is_terminal(int handle) override;
  int write(int handle, std::string_view bytes) override;
  bool reader_gone(int handle) override;
  bool was_closed(int handle) const override { return closed_[handle]; }

 private:
  std::array<bool, 3> closed_{};
  struct sigaction previous_actions_[std::size(kWriteLimitSignals)]{};
};

class StandardOutput {
 public:
  // `program_name` begins the report of a loss.
  StandardOutput(StandardHandles& handles, std::string program_name);

  // Standard output is a terminal (not a file, a pipe or /dev/null).
  bool is_terminal() const { return is_terminal_; }
  // Sends bytes as they are; once refused, nothing more is sent.
  void write(std::string_view bytes);
  // True once standard output refuses data; a pipe whose reader has gone is
  // noticed before anything more is written to it.
  bool refused();

  // While the program's screen is on the terminal standard error shows
  // (painted, or in raw mode), the report of a loss waits for the screen to
  // be handed back, below it; release_report writes it then,
  // `on_a_line_of_its_own` first to column 1 of the next row.
  void hold_report();
  void release_report(bool on_a_line_of_its_own);

 private:
  void report_loss();
  void write_report(bool on_a_line_of_its_own);

  StandardHandles& handles_;
  std::string program_name_;
  bool is_terminal_ = false;
  bool error_is_terminal_ = false;
  int error_ = 0;  // why standard output was lost; 0 while it takes data
  bool reported_ = false;
  bool report_held_ = false;
  bool report_due_ = false;  // held back until the screen is handed back
};

}  // namespace qm
