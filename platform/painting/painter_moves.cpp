// Cursor moves: the cheapest bytes from where the cursor is to a cell.

#include "platform/painting/painter.h"

#include <algorithm>
#include <vector>

#include "platform/painting/painter_internal.h"
#include "platform/text/pc_colours.h"

namespace qm {

using namespace painting;

// Where the cursor stands after a glyph is written at (row, column).
Painter::CursorPlace Painter::place_after_writing(int row, int column) const {
  if (column < cols_) return {true, row, column + 1};
  if (!caps_.auto_margins) return {true, row, cols_};
  if (!caps_.deferred_wrap) return {};  // wrapped, or scrolled on the last row
  return {true, row, cols_ + 1};
}

// Cursor from column `from` to `to` on `row`, where it stands; false when
// the terminal has no way to make that move.
bool Painter::append_horizontal(int row, int from, int to, Move& move) const {
  std::string& s = move.bytes;
  if (to > from) {
    int k = to - from;
    std::string forward;
    if (caps_.cursor_forward) TerminalCaps::append_csi(k, 'C', forward);
    // Writing the cells in between again is shorter where they show the
    // same in the current rendition.
    if (look_known_ && row <= kScreenRows && to <= kScreenColumns + 1) {
      std::size_t length = 0;
      bool usable = true;
      for (int c = from; c < to && usable; ++c) {
        const Shown& cell = at(shown_, row, c);
        length += glyph(cell.character).size();
        usable = shows_as(row, c, Shown{cell.character, look_}, cell) &&
                 (forward.empty() || length < forward.size());
      }
      if (usable) {
        for (int c = from; c < to; ++c) s += glyph(at(shown_, row, c).character);
        move.rewritten_from = from;
        move.rewritten_to = to;
        return true;
      }
    }
    if (forward.empty()) return false;
    s += forward;
  } else if (to < from) {
    int k = from - to;
    std::string back;
    if (caps_.cursor_back) TerminalCaps::append_csi(k, 'D', back);
    if (caps_.backspace_moves_left && (back.empty() || static_cast<std::size_t>(k) <= back.size()))
      s.append(static_cast<std::size_t>(k), '\b');
    else if (!back.empty())
      s += back;
    else
      return false;
  }
  return true;
}

// Line feeds from `from_row` down to `to_row` move the cursor only: none is
// sent on the scroll region's bottom row or the terminal's last row.
bool Painter::line_feeds_stay_in_region(int from_row, int to_row) const {
  for (int r = from_row; r < to_row; ++r)
    if (r >= rows_ || r == region_bottom_) return false;
  return true;
}

Painter::Move Painter::plan_move(const CursorPlace& from, int row, int column,
                                 bool writing) const {
  if (from.known && from.row == row && from.column == column) return {};
  Move best;
  caps_.append_cursor_address(row, column, best.bytes);
  if (!from.known || !region_known_) return best;
  // After the last column the wrap is pending, and relative moves differ
  // between terminals there: only a carriage return, or a glyph that wraps.
  const bool pending = from.column > cols_;
  auto consider = [&](std::string prefix, int from_column) {
    if (prefix.size() >= best.bytes.size()) return;
    Move move;
    move.bytes = std::move(prefix);
    if (!append_horizontal(row, from_column, column, move)) return;
    if (move.bytes.size() < best.bytes.size()) best = std::move(move);
  };
  if (row == from.row) {
    if (!pending) consider("", from.column);
    consider("\r", 1);
    return best;
  }
  const bool downwards = row > from.row;
  if (downwards && line_feeds_stay_in_region(from.row, row)) {
    // A glyph written after the last column wraps to the next row (also
    // with its SGR sent first, see forget_pending_wrap); only where the
    // painter set the scroll region itself, as that wrap scrolls at the
    // region's bottom.
    if (writing && pending && row == from.row + 1 && column == 1 && caps_.auto_margins &&
        caps_.deferred_wrap && caps_.scroll_region)
      return {};
    if (caps_.line_feed_moves_down) {
      // LF only at column 1, so that ONLCR makes no difference.
      std::string feeds(static_cast<std::size_t>(row - from.row), '\n');
      if (from.column == 1) consider(feeds, 1);
      consider("\r" + feeds, 1);
    }
  }
  // CUD and CUU stop at the region's margins.
  const int r0 = from.row;
  const bool vertical = (downwards ? caps_.cursor_down : caps_.cursor_up) &&
                        (downwards ? !(r0 <= region_bottom_ && row > region_bottom_)
                                   : !(r0 >= region_top_ && row < region_top_));
  if (vertical) {
    std::string v;
    TerminalCaps::append_csi(downwards ? row - r0 : r0 - row, downwards ? 'B' : 'A', v);
    if (!pending) consider(v, from.column);
    consider("\r" + v, 1);
  }
  return best;
}

void Painter::move_to(int row, int column, std::string& out, bool writing) {
  Move move = plan_move(cursor_place(), row, column, writing);
  out += move.bytes;
  // The cells written again now carry the current look.
  for (int c = move.rewritten_from; c < move.rewritten_to; ++c) at(shown_, row, c).look = look_;
  cursor_known_ = true;
  cursor_row_ = row;
  cursor_column_ = column;
}

}  // namespace qm
