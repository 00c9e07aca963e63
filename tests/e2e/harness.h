// A program run in an 80x25 pseudo-terminal whose screen is kept by libvterm,
// as a terminal emulator would show it. The end-to-end tests start the
// installer in one of these, type at it and read the emulated screen back
// cell by cell, in the PC character set and the 16 PC colours.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::testing {
class VtermScreen;
struct EmulatedTerminal;
}

namespace e2e {

constexpr int kRows = 25;
constexpr int kColumns = 80;

struct Launch {
  std::string program;
  std::vector<std::string> arguments;  // argv[1] onwards
  std::vector<std::pair<std::string, std::string>> set_environment;
  std::vector<std::string> unset_environment;
  std::string working_directory;  // empty: the test's own
  std::string input_file;         // empty: standard input is the terminal
  std::string output_file;        // empty: standard output is the terminal
  bool close_output = false;      // standard output closed, as by >&-
  std::string error_file;         // empty: standard error is the terminal
  speed_t line_speed = B0;        // B0: the pseudo-terminal's own speed
  // A session of its own that never takes a controlling terminal, as under
  // setsid: the terminal is only on the standard handles.
  bool no_controlling_terminal = false;
  // Changes the terminal's modes before the start, as the operator's own
  // stty would have; unset: a new terminal's modes.
  std::function<void(termios&)> adjust_modes;
  // Soft resource limits the program starts with (RLIMIT_FSIZE, ...), as
  // the operator's ulimit would set them.
  std::vector<std::pair<int, rlim_t>> limits;
};

// How the emulated terminal answers the program's questions about it.
// libvterm answers the device attributes and the cursor style itself; the
// default background (OSC 11) and palette colours (OSC 4) are answered as
// scripted here.
struct AnswerScript {
  // The colours' texts as the terminal reports them ("rgb:0000/0000/0000");
  // none: that question gets no answer.
  std::optional<std::string> background;
  std::optional<std::string> cursor_colour;
  std::optional<std::string> palette_colour_9;
  // The answer to XTVERSION ("tmux 3.3a"); none: no answer.
  std::optional<std::string> version;
  // Whether libvterm's answer to the device attributes goes back, and the
  // parameters it is given instead of libvterm's own ("?6" as PuTTY).
  bool device_attributes = true;
  std::optional<std::string> device_attributes_as;
  // Bytes sent after the answers, as a terminal that sends garbage does.
  std::string after_answers;
  // The answers go after delay_ms; cut in two after cut_at bytes (0: whole),
  // with the rest cut_ms after the first part, and typed_at_cut (keys the
  // operator typed meanwhile) in between.
  int delay_ms = 0;
  std::size_t cut_at = 0;
  int cut_ms = 0;
  std::string typed_at_cut;
  // Strings end with BEL instead of ST; the introducers and ST come in
  // their 8-bit forms (CSI 9Bh, DCS 90h, OSC 9Dh, ST 9Ch).
  bool bell_terminator = false;
  bool eight_bit = false;
  // As GNU screen answers: the device attributes (its own) at once, the
  // colours (the terminal outside's) as timed above.
  bool device_attributes_at_once = false;
};

// Termination of the child as waitpid reports it.
struct ExitStatus {
  int raw = 0;
  bool exited() const;
  int code() const;  // -1 unless exited()
  bool killed_by_signal() const;
  std::string describe() const;
};

// Field-by-field comparison of two sets of terminal modes; empty when equal,
// else a readable list of the fields that differ.
std::string modes_difference(const termios& a, const termios& b);

class TerminalSession {
 public:
  static constexpr int kDefaultQuietMs = 150;
  static constexpr int kDefaultCapMs = 10000;

  TerminalSession();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Feeds bytes to the emulated terminal directly, as if an earlier program
  // had written them (before start) - nothing reaches the child.
  void preload(std::string_view bytes);
  // Fills the screen with coloured text and leaves the cursor at (row, col).
  void preload_junk(int cursor_row = 17, int cursor_col = 43);

  // Starts the program; false (with the reason in last_error()) if the
  // terminal or the child could not be made.
  bool start(const Launch& launch);
  const std::string& last_error() const { return error_; }

  // Typing. Bytes are written to the terminal's input side whole; output is
  // pumped meanwhile so a child busy writing cannot deadlock us.
  void send(std::string_view bytes);
  void send_enter() { send("\r"); }
  void send_line(std::string_view text);  // text, then Enter

  // Pumps output until none has come for quiet_ms, the child has ended and
  // its output is drained, or cap_ms has passed (then false).
  bool wait_quiet(int quiet_ms = kDefaultQuietMs, int cap_ms = kDefaultCapMs);
  // Pumps output until the predicate holds (true) or cap_ms passes or the
  // child ended with the predicate still false (false).
  bool wait_until(const std::function<bool()>& done, int cap_ms = kDefaultCapMs);
  // Pumps until a row holds the text anywhere in it (CP437 bytes).
  bool wait_for_text(int row, std::string_view text, int cap_ms = kDefaultCapMs);
  // Waits for the child to end; after cap_ms it is killed and nullopt returned.
  std::optional<ExitStatus> wait_exit(int cap_ms = kDefaultCapMs);
  bool running();
  void signal(int signal_number);
  // The started program (it leads its own session), and the process group
  // in the foreground of its terminal: a job of a shell started here.
  pid_t pid() const { return pid_; }
  pid_t foreground_group() const;
  // Gives the terminal a new size, as a window resize does: the program gets
  // SIGWINCH and the emulated screen takes the new size.
  // Before start: the size the program starts with.
  void resize(int rows, int cols);
  // Before anything is shown: a terminal whose erases take its own default
  // colours, black on white, instead of the current background.
  void emulate_without_colour_erase();
  // Before anything is shown: another kind of terminal.
  void emulate(const qm::testing::EmulatedTerminal& kind);
  // Before start: how the terminal answers the program's questions.
  void answer_with(AnswerScript script) { script_ = std::move(script); }

  // The emulated screen, rows and columns counted from 1.
  char32_t glyph(int row, int col) const;
  uint8_t cp437(int row, int col) const;  // '?' for a glyph outside CP437
  std::string row_text(int row, int first = 1, int last = kColumns) const;
  std::string screen_text() const;  // all rows, each ended by '\n'
  int fg(int row, int col) const;   // PC colour 0-15, -1 if not one of them
  int bg(int row, int col) const;
  bool blink(int row, int col) const;
  bool bold(int row, int col) const;
  bool reverse(int row, int col) const;
  // Neither colour set: the cell shows the terminal's own colours.
  bool default_colours(int row, int col) const;
  int cursor_row() const;
  int cursor_col() const;
  bool cursor_visible() const;
  int cursor_shape() const;  // VTERM_PROP_CURSORSHAPE_*
  int bells() const;
  size_t bytes_received() const { return bytes_received_; }
  const std::string& output() const { return output_; }  // every byte received
  // The lines scrolled off the top into the scrollback, oldest first.
  std::vector<std::string> scrollback() const;

  // Terminal modes of the pty as they were just before start, and now.
  const termios& modes_before() const { return modes_before_; }
  termios modes_now() const;

 private:
  bool pump(int timeout_ms);  // true when output arrived
  void feed(const char* bytes, size_t length);
  void flush_answers();
  // The answers to the questions in these bytes (and those cut off at the
  // end of the last ones), with libvterm's own, timed as scripted.
  void answer(std::string_view bytes);
  std::string scripted_answers(std::string_view bytes);
  // Moves the timed answers that are due to answers_; the milliseconds
  // until the next one is (-1: none left).
  int release_due_answers();
  void drain_after_exit();
  bool reap(bool block);
  void kill_child();
  int pc_colour(int row, int col, bool foreground) const;

  std::unique_ptr<qm::testing::VtermScreen> screen_;
  int master_ = -1;
  int slave_ = -1;
  int pidfd_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  ExitStatus status_{};
  termios modes_before_{};
  std::string answers_;  // what the emulated terminal still has to send back
  AnswerScript script_;
  std::string question_tail_;  // the end of the output, where a question may be cut off
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> timed_answers_;
  std::string output_;
  std::string error_;
  size_t bytes_received_ = 0;
};

// Light-grey-on-black cells holding a blank: what a cleared cell looks like.
bool blank_cell(const TerminalSession& s, int row, int col);

}  // namespace e2e
