// Console output that does not come from the program's own text screen: the
// end reports, "*Break*", the end prompt, the NO87 text and everything a child
// program writes to its terminal. The bytes are interpreted as a terminal
// would (control codes, escape sequences, UTF-8) and the result is stored in
// the video memory, at and from its cursor. A byte that is not part of valid
// UTF-8 is taken as a character of the PC character set, which is what a
// DOS-style program writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/emulated_console/sequence_guard.h"
#include "platform/emulated_console/video_memory.h"
#include "platform/text/utf8.h"

struct VTerm;
struct VTermState;

namespace qm {

// The SGR state of the emulated terminal, reduced to what a PC attribute can
// show. Colours are kept as PC colour numbers: foreground 0-15 (or -1 for the
// terminal's default), background 0-15 (or -1).
struct TerminalPen {
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// The attribute byte a cell written with this pen carries.
uint8_t pen_attribute(const TerminalPen& pen);
// The attribute of cells the terminal blanks with this pen (erase, scroll).
uint8_t pen_blank_attribute(const TerminalPen& pen);
// The PC colour nearest to a 24-bit colour.
int pc_colour_from_rgb(uint8_t red, uint8_t green, uint8_t blue);

class ConsoleOutput {
 public:
  explicit ConsoleOutput(VideoMemory& video);
  ~ConsoleOutput();
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  // Shows the bytes from the video memory's cursor on; the cursor ends where
  // the terminal's cursor ends.
  void write(std::string_view bytes);
  // The same for a stream that arrives in pieces (a child's output): a
  // UTF-8 character cut at the end of a piece waits for the rest, until
  // end_stream() shows what is left of it as PC characters.
  void write_stream(std::string_view bytes);
  void end_stream();

  // What the terminal answered to the bytes of the last write (device status
  // and attribute reports), for a child program that asked; cleared by this
  // call and at the start of every write.
  std::string take_answers();

  // The callbacks of the terminal state reach the object through these.
  struct Callbacks;

 private:
  std::string as_utf8(std::string_view bytes, bool last);
  void show(std::string_view utf8);
  void feed(std::string_view bytes);
  void place_terminal_cursor_at_video_cursor();
  void adopt_terminal_cursor();
  // From the terminal's cursor position, counted from 0.
  void place_video_cursor(int row, int column);

  VideoMemory& video_;
  VTerm* terminal_ = nullptr;
  VTermState* state_ = nullptr;
  TerminalPen pen_;
  std::string answers_;
  Utf8Stream stream_;  // a child's output, whose pieces may cut a character
  SequenceGuard guard_;
  bool listening_ = false;  // callbacks act only once set up
};

}  // namespace qm
