// The text display: 25 rows of 80 cells, the hardware cursor and the bell.
// This is the one truth of what the screen shows; the painter copies it onto
// the terminal. Rows and columns are counted from 1, as on the screen.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/text/pc_colours.h"

namespace qm {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

struct Cell {
  uint8_t character = 0x20;
  uint8_t attribute = kDefaultAttribute;  // laid out as pc_colours.h says
  bool operator==(const Cell&) const = default;
};

enum class CursorShape : uint8_t { normal, insert };

// A scroll of rows top..bottom up by one line, recorded so that the painter
// can let the terminal do the same scroll instead of repainting the rows.
struct ScrollRecord {
  int top;
  int bottom;
  uint8_t blank_attribute;
};

struct VideoMemory {
  std::array<Cell, kScreenRows * kScreenColumns> cells{};
  // The console's cursor, the one the screen's text and the console output
  // both write from, shown as the hardware cursor.
  int cursor_row = 24;     // 1-25
  int cursor_column = 1;   // 1-80
  // A glyph went into column 80 and the next one goes to column 1 of the
  // next row first; the cursor shows in column 80 meanwhile.
  bool cursor_wrap_pending = false;
  bool cursor_visible = true;
  CursorShape cursor_shape = CursorShape::normal;
  // True once anything has been drawn: until then the terminal keeps what
  // the prompt left on it and nothing is painted.
  bool drawn = false;

  // Since the last paint; the painter consumes them.
  std::vector<ScrollRecord> scrolls;
  int pending_bells = 0;

  Cell& at(int row, int column) { return cells[(row - 1) * kScreenColumns + (column - 1)]; }
  const Cell& at(int row, int column) const {
    return cells[(row - 1) * kScreenColumns + (column - 1)];
  }

  void fill_rows(int top, int bottom, Cell blank);
  // Rows top+1..bottom move up one row, row bottom becomes blank.
  void scroll_up(int top, int bottom, uint8_t blank_attribute);
  void ring_bell() { ++pending_bells; }
};

// The lowest row that shows anything: a glyph, or a background other than
// black. 0 when every row is blank.
int lowest_row_in_use(const VideoMemory& vm);

}  // namespace qm
