// The operator's terminal on Linux (the controlling one, or else the one on
// the standard handles): its modes, its bytes in and out, its
// size, and the signals that concern it. Without a terminal (headless runs)
// open() fails and every other call does nothing and reports failure.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/posix_io.h"

namespace qm {

// The input speed of a line with these modes in bits per second (the output
// speed where the input speed is not set apart); 0 when it is not known.
long input_bits_per_second(const termios& modes);

// The same flags, control characters and speeds.
bool same_modes(const termios& a, const termios& b);

class Terminal {
 public:
  Terminal() = default;
  ~Terminal();  // restores and closes
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Opens /dev/tty, or without a controlling terminal the terminal on
  // standard input or else standard output; false when there is none.
  bool open();
  // Uses an already open terminal (a pseudo-terminal in tests); the caller
  // keeps the descriptor and closes it after this object is gone.
  bool open_fd(int fd);
  bool is_open() const { return fd_ >= 0; }
  // EMFILE or ENFILE when the terminal could not be opened, or its wake
  // pipe made, for lack of descriptors: it is there, but cannot be used;
  // else 0.
  int descriptor_shortage() const { return descriptor_shortage_; }
  // The terminal hung up or its descriptor failed; nothing more is sent.
  bool gone() const { return gone_; }
  int fd() const { return fd_; }
  // True when `fd` is this terminal too (standard error, say), also when one
  // of them was opened as /dev/tty.
  bool same_terminal_as(int fd) const;

  // Saves the modes and switches to raw mode, installs the signal handlers
  // and the emergency restore. Each step is undone by restore(), in reverse
  // order; restore() may be called any number of times.
  bool take_over();
  void restore();
  bool taken_over() const { return !undo_steps_.empty(); }

  // The modes as they were at take_over().
  const termios& saved_modes() const { return saved_modes_; }
  // Around a child program: set_modes(saved_modes()), later enter_raw().
  // The modes set last are remembered for reapply_modes().
  bool set_modes(const termios& modes);
  bool enter_raw();
  std::optional<termios> current_modes() const;
  // Written to the terminal by the emergency restore on a fatal signal.
  void set_emergency_bytes(std::string bytes);

  // Writes everything, or returns false (and marks the terminal gone). At
  // a stop from outside a terminal that takes nothing for
  // kStalledTerminalMs is given up on; a stop of the job ends the write
  // (false, the terminal not gone: it is painted again afterwards).
  bool write_all(std::string_view bytes);
  // Waits up to timeout_ms (-1: no limit) for input. Returns the number of
  // bytes read, 0 when the time ran out or a resize woke it, -1 when the
  // terminal has gone or a stop was requested.
  int read_some(uint8_t* buffer, std::size_t size, int timeout_ms);
  bool input_ready();
  void discard_input();

  bool size(int& rows, int& cols);

  // Signals. Each handler only sets its flag and writes a byte to the wake
  // pipe, so that every wait (read_some, a child-process loop) wakes up; the
  // owner then reads the flags. Nothing ends the process here.
  //
  // SIGTERM, SIGHUP, SIGQUIT or SIGINT arrived since take_over().
  bool stop_requested() const;
  // True once for each batch of SIGWINCH.
  bool take_resize();
  // Job control. True once for each batch of SIGTSTP, SIGTTIN or SIGTTOU
  // (a read, or with `stty tostop` a write, from the background): the owner
  // hands the screen back (those bytes go out from the background too),
  // then calls suspend().
  bool take_suspend_request();
  // True once after a SIGCONT that suspend() did not wait for (the process
  // was stopped by SIGSTOP, which cannot be caught): the shell may have
  // changed the modes, so the owner calls reapply_modes() and repaints.
  bool take_continued();
  // Stops the process as the signal requested would, with the modes of take_over() in
  // force while it is stopped; once continued, the modes in force before
  // are set again. Returns at once where the stop is not possible (the
  // kernel drops it for a process group no shell controls).
  void suspend();
  // Sets the modes of the last set_modes() again.
  bool reapply_modes();
  // Readable whenever one of the signals above arrived: a child-process
  // loop polls it, then calls drain_wake_pipe().
  int wake_fd() const { return wake_pipe_[0]; }
  void drain_wake_pipe();

 private:
  enum class Step : uint8_t { raw_modes, emergency_restore, signal_handlers };

  bool make_wake_pipe();
  WriteWait write_wait() const;
  // How long a terminal that takes nothing is given at a stop from outside.
  static constexpr int kStalledTerminalMs = 250;
  void note_open_failure(int errno_value);
  void undo(Step step);
  void mark_gone() { gone_ = true; }

  int fd_ = -1;
  bool owns_fd_ = false;
  bool gone_ = false;
  int descriptor_shortage_ = 0;
  int suspend_signal_ = 0;  // the stop of the job being attended to, from its request to suspend()
  int wake_pipe_[2] = {-1, -1};
  termios saved_modes_{};
  std::optional<termios> applied_modes_;
  std::vector<Step> undo_steps_;
};

}  // namespace qm
