// Runs a program as a child, with the console handles given a terminal of
// their own (a pseudo-terminal of 80x25) whose output the caller shows.
#pragma once

#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_codes.h"

namespace qm {

// The pseudo-terminal the programs run on. Kept from one program to the
// next, it is made once: making one costs more than starting a small
// program. Before each program its modes, size, output flow and pending
// input are set as a new one's would be; it is made anew when something from before still
// holds it open.
class ChildTerminal {
 public:
  ChildTerminal() = default;
  ~ChildTerminal();
  ChildTerminal(const ChildTerminal&) = delete;
  ChildTerminal& operator=(const ChildTerminal&) = delete;

  // Ready for the next program, with `operator_modes` (unset: those of a
  // new terminal), output flow control (IXON) left out, the echo of typed
  // keys (ECHO, ECHONL) too unless `echo`, and 80x25; 0 or an errno.
  int prepare(const termios* operator_modes, bool echo = false);
  int master() const { return master_; }
  // Bytes were written to the program on it: some may be left unread.
  void note_input_given() { input_given_ = true; }
  const std::string& slave_name() const { return slave_name_; }
  void close();

 private:
  bool set_up_again(const termios& wanted, const winsize& size);
  bool resume_output_and_drop_input();
  int open_new(const termios* modes, bool echo, const winsize& size);

  int master_ = -1;
  std::string slave_name_;
  termios initial_modes_{};
  bool input_given_ = false;
};

struct ChildConsole {
  // The operator's terminal: bytes typed meanwhile are passed to the child.
  int input_fd = -1;
  // Readable when the caller has something to attend to (a self-pipe of
  // signals: a stop, a resize); it is not read here.
  int wake_fd = -1;
  // Called when wake_fd is readable, if set, e.g. to repaint after a resize.
  std::function<void()> on_wake;
  // Asked after on_wake, if set: true when the child must be stopped.
  // on_wake or should_stop must consume what made wake_fd readable (e.g.
  // drain the pipe), or they are called again at once. Unset: readable
  // means stop.
  std::function<bool()> should_stop;
  // Terminal modes for the child's terminal: the operator's own.
  const termios* modes = nullptr;
  // The child's environment as NAME=value entries; unset: the one the
  // program found at its start.
  const std::vector<std::string>* environment = nullptr;
  // The child's terminal echoes what is typed, as the modes say; by default
  // it never does, so that typed keys do not land among the child's output.
  bool echo = false;
  // The caller's terminal for its programs, kept between them; unset: one
  // made for this program alone.
  ChildTerminal* terminal = nullptr;
  // Which of handles 0, 1, 2 are the console: those get the child's
  // terminal, the others are inherited as they are.
  std::array<bool, 3> console_handles{};
  // Handles that are not the console and get /dev/null instead of what the
  // caller has (a standard output that no longer takes data).
  std::array<bool, 3> discarded_handles{};
  // The child's terminal output, in order.
  std::function<void(std::string_view)> on_output;
  // Called after each batch of output, e.g. to flush the display.
  std::function<void()> on_idle;
  // Bytes the terminal emulation wants to send to the child (answers to its
  // queries); may be empty.
  std::function<std::string()> answerback;
  // Called once the program runs, with its process id: it leads a process
  // group of its own, which signal_program reaches.
  std::function<void(pid_t)> on_start;
  // Called once the program that on_start told of has ended and been
  // reaped (or stopped and reaped), before its last output is shown: from
  // then on its id may be another process's, and nothing may signal it.
  std::function<void()> on_end;
};

// Sends a signal to a program started by run_program_on_console and to what
// it started in turn; only between its on_start and its on_end.
void signal_program(pid_t pid, int signal_number);

// Starts `path` with `argv` (argv[0] included) and the console's
// environment, never through a shell, and returns when it has ended (or was
// stopped through wake_fd). start_error: none when it started, else
// file_not_found, not_enough_memory or access_denied. exit_status: its exit
// code, -1 when it died of a signal or was stopped.
ProgramOutcome run_program_on_console(const std::string& path,
                                      const std::vector<std::string>& argv,
                                      ChildConsole& console);

}  // namespace qm
