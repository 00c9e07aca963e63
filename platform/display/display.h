// The operator's display: the terminal, its keyboard and the questions put
// to it, the painter that copies the video memory onto it, the take-over
// and the hand-back, job control, and the bytes of the emergency restore.
// A terminal without cursor addressing is a line terminal: it is not
// painted, and the program's text goes to it as lines (LineTerminal).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/emulated_console/video_memory.h"
#include "platform/painting/painter.h"
#include "platform/programs/process_runner.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_questions.h"
#include "platform/text/charset.h"

namespace qm {

// What the environment and the standard handles tell of the terminal,
// read when the display is taken over.
struct DisplaySettings {
  std::string term;                         // TERM; "" when it is not set
  bool no_colour = false;                   // NO_COLOR set and not empty
  std::string colour_term;                  // COLORTERM
  std::optional<std::string> escape_delay;  // ESCDELAY
  std::string locale_name;  // the locale the environment names for the character type
  // Standard input is a terminal: the answers to the questions are read
  // with the keys (when they come from elsewhere they would be left for the
  // shell).
  bool keys_from_terminal = false;
  // A terminal already open to use (tests give a pseudo-terminal); -1: the
  // controlling terminal, or else the one on the standard handles.
  int terminal_fd = -1;
};

class Display {
 public:
  explicit Display(VideoMemory& video);
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Opens the terminal and takes it over, leaving the operator's modes in
  // force until enter_raw_modes. Without a terminal (headless) only the
  // video memory works. Once only.
  void take_over(const DisplaySettings& settings);
  bool taken_over() const { return taken_over_; }
  // Leaves the screen as the video memory has it and the cursor `where`
  // (also below the screen after a stop from outside), with the cursor
  // style put back; the terminal's modes and signals are restored. True
  // when the cursor was left in the middle of a row of the terminal that
  // standard error shows.
  bool hand_back(Painter::EndCursor where);
  // Paints what changed since the last flush, after attending to a stop of
  // the job and a resize.
  void flush();

  // The terminal is ours and still there: keys can be read from it.
  bool usable() const { return taken_over_ && terminal_.is_open() && !terminal_.gone(); }
  // It is also painted from the video memory.
  bool painting() const { return usable() && painter_.caps().addressable; }
  bool is_line_terminal() const { return usable() && !painter_.caps().addressable; }

  // The operator's modes as they stand: the terminal's, or while the
  // program's own hold the terminal, what was restored for the programs.
  std::optional<termios> operator_modes() const;
  void enter_raw_modes();
  void restore_modes(const termios& saved);

  std::optional<Key> read_key();
  bool key_waiting();
  void discard_typeahead();
  bool stop_requested() const { return terminal_.stop_requested(); }
  // One byte of `fd` (redirected standard input), waited for with the
  // display kept painted; -1 at its end, or once a stop was requested.
  int read_byte_of(int fd);

  // The display's part of a command's console: keys typed meanwhile, the
  // wake-ups (a resize repaints while the program runs, a stop ends it),
  // and the program's id while it runs, which a stop of the job stops too.
  void lend_to_program(ChildConsole& child);
  // Keys pass through to the program's own terminal unchanged: ours is raw
  // while its line discipline works with the operator's modes. True when
  // raw modes were entered for this program alone.
  bool enter_raw_for_program();
  void program_ended(bool raw_for_program, const std::optional<termios>& modes);

  Terminal& terminal() { return terminal_; }
  const TerminalCharset& charset() const { return charset_; }

 private:
  // The charset the terminal speaks and the speed of its line.
  void adopt_terminal_line(const DisplaySettings& settings);
  // Reads the terminal's size into the painter, which then repaints
  // everything: at the take-over and, from flush, after a resize.
  void refresh_terminal_size();
  // Once, as the program's modes come into force: asks the terminal what
  // its entry cannot tell, waits for the answers (the fence, or on GNU
  // screen the colours), and gives the painter what the answers show.
  void ask_terminal();
  // Gives the painter what answers come since told, late ones included.
  void adopt_answers();
  // The emergency restore's bytes, set again whenever they change (the
  // cursor style the terminal answered with, once the keys brought it; the
  // rows painted).
  void update_emergency_restore();
  // The bytes that put back what the terminal told (its cursor style).
  std::string put_back_bytes() const;
  bool own_modes_in_force() const { return modes_.own_held && usable(); }
  // From flush: a stop of the job hands the terminal back while it lasts;
  // after any stop the screen is repainted whole.
  void attend_to_job_control();

  // Which modes hold the terminal.
  struct Modes {
    bool own_held = false;  // the program's raw modes entered
    std::optional<termios> for_programs;
  };

  VideoMemory& video_;
  // What the terminal shows glyphs with and sends characters in; chosen
  // when the display is taken over.
  TerminalCharset charset_ = TerminalCharset::utf8();
  Terminal terminal_;
  Keyboard keyboard_{terminal_};
  TerminalQuestions questions_;
  Painter painter_;
  bool taken_over_ = false;
  Modes modes_;
  std::string paint_buffer_;
  std::string emergency_bytes_;  // as last given to the terminal
  pid_t running_program_ = -1;   // the command under way, stopped with us
};

}  // namespace qm
