// Copies the video memory onto a terminal that understands ECMA-48 / xterm
// sequences and UTF-8, incrementally: it remembers what the terminal shows
// and sends only what differs, with the cheapest cursor moves and colour
// changes. Pure: it only appends bytes to a string, the caller writes them.
//
// Assumptions about the terminal: deferred wrap at the last column, colour
// erase (erased cells take the current background), 16 ANSI colours (30-37,
// 90-97, 40-47), DECSTBM scroll regions, DECTCEM and DECSCUSR. The output is
// safe with or without ONLCR: LF is only sent at column 1.
//
// The painter may leave a scroll region set on the terminal between paints
// (later scrolls of the same rows then cost one or two bytes); hand_back()
// and emergency_restore() reset it. After the terminal has been given to
// somebody else (hand_back()), call invalidate() before painting again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/charset.h"
#include "platform/video_memory.h"

namespace qm {

class Painter {
 public:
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

  // The bytes for the end of the program: colours reset, scroll region reset,
  // cursor at the video memory's cursor, shown, with the terminal's default
  // shape.
  static std::string hand_back(const VideoMemory& vm);
  // Constant bytes for a restore from a signal handler.
  static std::string_view emergency_restore();

  int terminal_rows() const { return rows_; }
  int terminal_columns() const { return cols_; }

 private:
  using Picture = std::array<Cell, kScreenRows * kScreenColumns>;
  enum class Tri : uint8_t { unknown, off, on };
  struct ScrollRun {  // consecutive equal scrolls
    ScrollRecord scroll;
    int lines;
  };

  static Cell& at(Picture& p, int row, int column) {
    return p[(row - 1) * kScreenColumns + (column - 1)];
  }
  static const Cell& at(const Picture& p, int row, int column) {
    return p[(row - 1) * kScreenColumns + (column - 1)];
  }
  std::string_view glyph(uint8_t character) const { return charset_->glyph(character); }
  int painted_rows() const;
  int painted_columns() const;

  void clear_all(const VideoMemory& vm, std::string& out);
  void apply_scrolls(const VideoMemory& vm, std::string& out);
  bool scroll_fits(const ScrollRecord& s, int* bottom) const;
  void scroll_picture(Picture& p, const ScrollRun& run) const;
  int estimate_diff(const Picture& shown, const VideoMemory& vm) const;
  void emit_scroll(const ScrollRun& run, std::string& out);
  void draw_differences(const VideoMemory& vm, std::string& out);
  void put_cell(int row, int column, Cell cell, std::string& out);
  void move_to(int row, int column, std::string& out);
  void append_horizontal(int row, int from, int to, std::string& s) const;
  void set_sgr(uint8_t attribute, std::string& out);
  void show_cursor(const VideoMemory& vm, std::string& out);

  const TerminalCharset* charset_ = &TerminalCharset::utf8();
  int rows_ = kScreenRows;
  int cols_ = kScreenColumns;

  // What the terminal is known to show, in the painted area (normalised:
  // the character 00h is stored as 20h).
  bool contents_known_ = false;
  Picture shown_{};

  bool cursor_known_ = false;
  int cursor_row_ = 1;
  int cursor_column_ = 1;

  bool sgr_known_ = false;
  uint8_t sgr_ = 0x07;  // the attribute the current SGR stands for

  bool region_known_ = false;
  int region_top_ = 1;
  int region_bottom_ = kScreenRows;

  Tri cursor_visible_ = Tri::unknown;
  std::optional<CursorShape> cursor_shape_;
};

}  // namespace qm
