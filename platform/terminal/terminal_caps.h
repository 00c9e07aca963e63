// What the terminal in use can do, as the painter needs it: which cursor
// moves, erases, renditions and cursor controls it has, and the bytes of
// each. A plain value, read once at start from the terminfo database
// (read_terminal_caps) or built in, then refined by what the terminal
// answers when asked (TerminalQuestions); the painter's tests build their
// own.
//
// Every control sequence the painter sends is one this says the terminal
// has. The moves and erases are used only where the terminal's entry has
// them in the ECMA-48 form (CSI parameters final), so that parameters may
// take their ECMA-48 defaults: their bytes are built by the append_*
// functions below, the fixed ones with no parameter (CSI r, CSI K, CSI J)
// included, which append nothing where the flags do not allow them. The
// renditions are SGR parameter lists joined into one SGR (with SGR 49, the
// background half of the entry's op, where the terminal's own background
// stands for black); the cursor's visibility and shape, and the scroll at
// the bottom, are the bytes kept here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/emulated_console/video_memory.h"

namespace qm {

enum class ColourMode : uint8_t {
  sixteen,  // colours 0-15 directly
  eight,    // colours 0-7; a bright foreground is bold and the base colour
  none,     // monochrome: reverse for a background, bold for bright, blink
};

enum class CursorShapeControl : uint8_t {
  none,
  decscusr,       // CSI Ps SP q, and the terminal answers a DECRQSS for it
  linux_console,  // CSI ? Ps c, the Linux console's cursor size
};

struct TerminalCaps {
  // Cursor addressing. Without it the terminal is a line terminal: it gets
  // the program's text as lines and no escape sequence at all.
  bool addressable = true;
  // Relative moves: CSI n A, B, C, D; BS one column left; LF one row down.
  bool cursor_up = true;
  bool cursor_down = true;
  bool cursor_forward = true;
  bool cursor_back = true;
  bool backspace_moves_left = true;
  bool line_feed_moves_down = true;
  // Scroll region (CSI top;bottom r); LF on its bottom row scrolls it.
  bool scroll_region = true;
  // Erases: CSI K (to the end of the row), CSI n X (n cells), CSI J (to
  // the end of the screen).
  bool erase_line = true;
  bool erase_characters = true;
  bool erase_display = true;
  // The glyph just written again a number of times (CSI n b, ECMA-48 REP):
  // where the entry has it in that form (rep), and on tmux, whose entries
  // lack it. Not in the built-in set.
  bool repeat = false;
  // Erased and scrolled-in cells take the current background; without it
  // they take the terminal's own default colours.
  bool back_colour_erase = true;
  // The terminal's own background is dark (it said so when asked): black
  // as a background is that default background (SGR 49), so that erases
  // give black cells without colour erase.
  bool default_background_black = false;
  // The terminal's own background is light (it said so when asked): at the
  // normal end the blank rows below the screen's last line in use are given
  // back to the terminal's own colours.
  bool default_background_light = false;
  // Writing the last column: with automatic margins the next glyph goes
  // to the first column of the next row; with the wrap deferred the cursor
  // waits on the last column until that glyph comes (a carriage return
  // then stays on the row).
  bool auto_margins = true;
  bool deferred_wrap = true;

  ColourMode colours = ColourMode::sixteen;
  // SGR parameters: the reset (empty when the terminal has no SGR), the
  // foreground and background by ANSI colour number (0 black, 1 red, ...,
  // 8-15 bright), and the attributes (empty where the terminal lacks one).
  std::string reset = "0";
  std::array<std::string, 16> foreground = {"30", "31", "32", "33", "34", "35", "36", "37",
                                            "90", "91", "92", "93", "94", "95", "96", "97"};
  std::array<std::string, 8> background = {"40", "41", "42", "43", "44", "45", "46", "47"};
  std::string bold = "1";
  std::string blink = "5";
  std::string reverse = "7";
  // Switches blink off alone (the terminfo entries have no such code: there
  // a reset does it).
  std::string blink_off = "25";

  // Cursor visibility (empty: the cursor cannot be hidden); whether showing
  // it also resets its shape.
  std::string hide_cursor = "\x1b[?25l";
  std::string show_cursor = "\x1b[?25h";
  bool show_resets_shape = false;
  CursorShapeControl shape_control = CursorShapeControl::decscusr;

  // Keypad-transmit mode on and off (smkx, rmkx): some terminals send the
  // entry's key strings only in that mode (st sends ESC [ P for Delete
  // before it). Empty where the entry has none, and in the built-in set.
  std::string keypad_on;
  std::string keypad_off;

  // The cursor's colour for the run, and the bytes that put back the one
  // the terminal had (OSC 12): set where the terminal's own cursor would not
  // show on black, on a light terminal that told its cursor colour; empty
  // elsewhere.
  std::string cursor_colour;
  std::string cursor_colour_back;

  // One line feed on the bottom row pushes the top row into the scrollback.
  std::string scroll_forward = "\n";

  // The set built in, for an unset or unknown TERM: xterm and its family.
  static TerminalCaps xterm() { return TerminalCaps{}; }
  // What a line terminal, one without cursor addressing (TERM=dumb), gets.
  static TerminalCaps line_terminal();
  bool has_sgr() const { return !reset.empty(); }
  // Eight colours, as SGR 30-37 and 40-47.
  bool ansi_eight_colours() const;
  // Such an entry on a terminal that has the bright colours too: sixteen
  // colours, the bright foregrounds as SGR 90-97.
  void use_bright_ansi_foregrounds();
  bool operator==(const TerminalCaps&) const = default;

  // The bytes of each sequence; their sizes are what the moves cost.
  void append_cursor_address(int row, int column, std::string& out) const;
  // CSI n <final>, the 1 left out.
  static void append_csi(int n, char final_byte, std::string& out);
  void append_scroll_region(int top, int bottom, int terminal_rows, std::string& out) const;
  // The whole screen as the scroll region again (CSI r), where the terminal
  // has regions.
  void append_scroll_region_reset(std::string& out) const;
  // CSI K and CSI J, where the terminal has them; their sizes.
  void append_erase_line(std::string& out) const;
  void append_erase_display(std::string& out) const;
  std::size_t erase_line_size() const;
  // The glyph just written, `times` more times (REP), where the terminal
  // has it.
  void append_repeat(int times, std::string& out) const;
  // CSI <parameters> m.
  static void append_sgr(std::string_view parameters, std::string& out);
  // The program's cursor shapes, and the shape to leave the terminal with:
  // the DECSCUSR style it reported (style >= 0) or its default.
  void append_cursor_shape(CursorShape shape, std::string& out) const;
  void append_original_cursor_shape(int style, std::string& out) const;
};

// tmux by its terminal types (tmux, tmux-256color...): it repeats glyphs
// although its entries do not say so.
bool is_tmux(std::string_view term);

// The capabilities of the terminal type `term` from the terminfo database;
// the built-in set when `term` is null, empty or unknown. With `no_colour`
// the rendition is monochrome whatever the terminal can do.
TerminalCaps read_terminal_caps(const char* term, bool no_colour);

// COLORTERM says the terminal shows direct colour ("truecolor", "24bit"),
// and with it the sixteen ANSI colours.
bool colour_term_has_bright_colours(std::string_view colour_term);

}  // namespace qm
