// Copies the video memory onto the terminal, incrementally: it remembers
// what the terminal shows and sends only what differs, with the cheapest
// cursor moves and rendition changes the terminal's capabilities allow.
// Pure: it only appends bytes to a string, the caller writes them.
//
// What the terminal can do comes in a TerminalCaps. A cell's attribute is
// shown as a "look": the rendition the terminal gives it (16 colours; 8
// colours with bold for the bright foregrounds; or monochrome), so that two
// attributes the terminal shows alike are not told apart. Erases and scrolls
// rely on the current background only where the terminal has colour erase;
// elsewhere they are done with the default rendition and the cells that
// must show another colour are painted.
//
// Cells are compared by what they show: a glyph without foreground pixels
// (a blank, 00h, FFh) shows only its background, so its foreground and
// blink do not count there, except under the visible cursor, which takes
// the cell's foreground colour on many terminals.
//
// Each run of changes is sent the cheapest way the terminal has: cursor
// moves by address, relative, by carriage return, line feed or backspace,
// by writing over cells that already show what they must, or by letting a
// glyph wrap past the last column; blanks as erases (to the end of the row,
// of the screen, or a number of cells) where the erased cells take the
// colours the blanks need, else as blanks; a run of one glyph as the glyph
// and a repeat of it where the terminal has one. Every choice is weighed by the
// bytes of its sequences on this terminal. After the last column only a
// carriage return, an absolute move or a wrapping glyph leave the cursor
// where the painter expects it on every terminal with a deferred wrap. The
// output is safe with or without ONLCR: LF is only sent at column 1, or
// where an absolute move follows it (the line feeds that push the terminal's
// lines into its scrollback before the first clearing).
//
// The painter may leave a scroll region set on the terminal between paints
// (later scrolls of the same rows then cost one or two bytes); hand_back()
// and emergency_restore() reset it. After the terminal has been given to
// somebody else (hand_back()), call invalidate() before painting again.
//
// A terminal smaller than 80x24 shows, over the last rows it has room for,
// a notice of the size needed and the size it has.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/charset.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/emulated_console/video_memory.h"

namespace qm {

class Painter {
 public:
  explicit Painter(TerminalCaps caps = TerminalCaps::xterm());

  const TerminalCaps& caps() const { return caps_; }
  // What the terminal turned out to be able to do (its answers): the looks
  // are made anew and the next paint repaints everything.
  void set_caps(TerminalCaps caps);
  // The bytes of each glyph (UTF-8 unless set); the charset must outlive
  // the painter.
  void set_charset(const TerminalCharset& charset) { charset_ = &charset; }

  // The terminal's size; a change also invalidates. Starts as 25 x 80.
  void set_terminal_size(int rows, int cols);
  // The terminal's contents, cursor, colours and modes are unknown (for
  // example after SIGWINCH): the next paint repaints everything.
  void invalidate();
  // Appends the bytes that bring the terminal to the video memory; consumes
  // vm.scrolls and vm.pending_bells. Until vm.drawn only the bells are sent.
  void paint(VideoMemory& vm, std::string& out);

  // The first clearing first pushes the lines on the terminal's screen into
  // its scrollback, so that they stay reachable after the program.
  void keep_screen_lines() { keep_screen_lines_ = true; }
  // Where the end leaves the cursor: at the video memory's cursor (the
  // normal end), or at column 1 of the row below the lowest row that shows
  // something (an end from outside: the shell's prompt comes under the
  // screen, after a line end when that row is the last).
  enum class EndCursor : uint8_t { at_cursor, below_screen };
  // The bytes for the end of the program: rendition reset, scroll region
  // reset, keypad-transmit mode off, the cursor's colour put back, the
  // cursor placed and shown; at the normal end on a light terminal the
  // blank rows below the lowest row in use erased to the terminal's own
  // colours first, so that what comes next there is on its background. The
  // cursor's shape is the TerminalQuestions' to put back.
  std::string hand_back(const VideoMemory& vm, EndCursor where = EndCursor::at_cursor) const;
  // Bytes for a restore from a signal handler; with the video memory as
  // last painted, the cursor goes below the screen.
  std::string emergency_restore() const;
  std::string emergency_restore(const VideoMemory& vm) const;
  // The terminal was handed back (a stop of the job) and is taken again:
  // the next paint turns keypad-transmit mode on again and sets the
  // cursor's colour again.
  void keypad_mode_dropped() {
    keypad_mode_sent_ = false;
    cursor_colour_sent_.clear();
  }

  // The terminal is smaller than the screen needs (80x24).
  bool too_small() const { return !notice_.empty(); }
  // From the next paint on, the cells under the size notice show the video
  // memory again (for the end: the screen stays as the program left it).
  void drop_size_notice() { notice_.clear(); }
  // The cell the size notice puts at (row, column), if any.
  std::optional<Cell> size_notice_at(int row, int column) const;

  // The look is the rendition a cell shows with; kDefaultLook the terminal's
  // own default colours (the rendition after the SGR reset).
  static constexpr uint16_t kDefaultLook = 0x8000;

 private:
  struct Shown {
    uint8_t character = 0x20;
    uint16_t look = 0;
    bool operator==(const Shown&) const = default;
  };
  using Picture = std::array<Shown, kScreenRows * kScreenColumns>;
  enum class Visibility : uint8_t { unknown, off, on };
  struct ScrollRun {  // consecutive equal scrolls
    ScrollRecord scroll;
    int lines;
  };

  static Shown& at(Picture& p, int row, int column) {
    return p[(row - 1) * kScreenColumns + (column - 1)];
  }
  static const Shown& at(const Picture& p, int row, int column) {
    return p[(row - 1) * kScreenColumns + (column - 1)];
  }
  std::string_view glyph(uint8_t character) const { return charset_->glyph(character); }
  int painted_rows() const;
  int painted_columns() const;
  Shown wanted(const VideoMemory& vm, int row, int column) const;
  uint16_t compute_look(uint8_t attribute) const;
  bool erases_with_current_look() const;
  bool current_look_erases_to_default() const;
  uint16_t erase_look(uint8_t blank_attribute) const;
  void build_size_notice();

  void clear_all(const VideoMemory& vm, std::string& out);
  void apply_scrolls(const VideoMemory& vm, std::string& out);
  bool scroll_fits(const ScrollRecord& s, int* bottom) const;
  void scroll_picture(Picture& p, const ScrollRun& run, uint16_t look) const;
  uint16_t scroll_look(const ScrollRun& run) const;
  int estimate_diff(const Picture& shown, const VideoMemory& vm) const;
  void emit_scroll(const ScrollRun& run, std::string& out);
  void draw_differences(const VideoMemory& vm, std::string& out);
  bool erase_from(const VideoMemory& vm, int row, int column, std::string& out);
  void put_cell(int row, int column, Shown cell, std::string& out);
  std::size_t run_bytes(uint8_t character, int count) const;
  int repeat_run(const VideoMemory& vm, int row, int column, const Shown& want) const;
  void repeat_last(int row, int column, int count, std::string& out);

  // Comparing by what a cell shows.
  uint16_t visible_look(uint8_t character, uint16_t look) const;
  // Where erases leave the terminal's own colours, the cursor on a blank
  // shows in them anyway: only with colour erase does its foreground count.
  bool under_cursor(int row, int column) const {
    return caps_.back_colour_erase && row == cursor_cell_row_ && column == cursor_cell_column_;
  }
  bool shows_as(int row, int column, const Shown& shown, const Shown& want) const;
  bool shows_wanted(const VideoMemory& vm, int row, int column) const {
    return shows_as(row, column, at(shown_, row, column), wanted(vm, row, column));
  }
  // The look to draw a wanted cell with: the current one where it shows
  // the cell the same.
  uint16_t look_for(int row, int column, const Shown& want) const;

  // Cursor moves: where the cursor is, a planned move and its bytes.
  struct CursorPlace {
    bool known = false;
    int row = 1;
    int column = 1;  // cols_ + 1: the wrap is pending after the last column
  };
  struct Move {
    std::string bytes;
    int rewritten_from = 0;  // cells rewritten on the target row, from..to-1
    int rewritten_to = 0;
  };
  CursorPlace cursor_place() const { return {cursor_known_, cursor_row_, cursor_column_}; }
  // `writing`: a glyph is written right after the move, so that a glyph
  // wrapping past the last column may make it.
  Move plan_move(const CursorPlace& from, int row, int column, bool writing) const;
  bool append_horizontal(int row, int from, int to, Move& move) const;
  bool line_feeds_stay_in_region(int from_row, int to_row) const;
  CursorPlace place_after_writing(int row, int column) const;
  void move_to(int row, int column, std::string& out, bool writing = false);
  // Whether a sequence other than a move or a glyph ends a pending wrap
  // differs between terminals: after one the cursor is taken as unknown.
  // SGR is the exception: the terminals that defer the wrap (xterm, VTE,
  // libvterm, the Linux console) keep it pending across an SGR, so a move
  // that relies on the next glyph wrapping may have the glyph's SGR sent
  // between the two.
  void forget_pending_wrap() {
    if (cursor_column_ > cols_) cursor_known_ = false;
  }
  std::string look_bytes(uint16_t look) const;
  void set_look(uint16_t look, std::string& out);
  std::string full_sgr(uint16_t look) const;
  std::optional<std::string> sgr_changes(uint16_t from, uint16_t to) const;
  std::string emergency_bytes(const VideoMemory* placed_below) const;
  void append_cursor_below_screen(const VideoMemory& vm, std::string& out) const;
  void append_rows_given_back(const VideoMemory& vm, std::string& out) const;
  void hide_cursor(const VideoMemory& vm, std::string& out);
  void show_cursor(const VideoMemory& vm, std::string& out);

  const TerminalCharset* charset_ = &TerminalCharset::utf8();
  TerminalCaps caps_;
  std::array<uint16_t, 256> looks_{};

  int rows_ = kScreenRows;
  int cols_ = kScreenColumns;
  std::vector<std::string> notice_;  // its rows, empty when the size is enough

  // What the terminal is known to show, in the painted area (normalised:
  // the character 00h is stored as 20h).
  bool contents_known_ = false;
  Picture shown_{};

  bool cursor_known_ = false;
  int cursor_row_ = 1;
  int cursor_column_ = 1;

  bool look_known_ = false;
  uint16_t look_ = kDefaultLook;  // the look the current SGR stands for

  bool region_known_ = false;
  int region_top_ = 1;
  int region_bottom_ = kScreenRows;

  Visibility cursor_visible_ = Visibility::unknown;
  std::optional<CursorShape> cursor_shape_;
  // The cell under the cursor when it is shown at the end of this paint
  // (0 when hidden): compared in full.
  int cursor_cell_row_ = 0;
  int cursor_cell_column_ = 0;

  bool keep_screen_lines_ = false;
  bool keypad_mode_sent_ = false;
  std::string cursor_colour_sent_;  // caps_.cursor_colour, once sent
};

}  // namespace qm
