// The cursor's visibility and shape, and the bytes that hand the terminal
// back at the end (or from a signal handler).

#include "platform/painting/painter.h"

#include <algorithm>
#include <vector>

#include "platform/painting/painter_internal.h"
#include "platform/text/pc_colours.h"

namespace qm {

using namespace painting;

std::string Painter::hand_back(const VideoMemory& vm, EndCursor where) const {
  std::string s;
  if (!caps_.addressable) return s;
  if (caps_.has_sgr()) TerminalCaps::append_sgr(caps_.reset, s);
  caps_.append_scroll_region_reset(s);
  s += caps_.keypad_off;
  s += caps_.cursor_colour_back;
  if (where == EndCursor::at_cursor) append_rows_given_back(vm, s);
  if (where == EndCursor::below_screen) {
    append_cursor_below_screen(vm, s);
  } else {
    caps_.append_cursor_address(std::clamp(vm.cursor_row, 1, kScreenRows),
                                std::clamp(vm.cursor_column, 1, kScreenColumns), s);
  }
  s += caps_.show_cursor;
  return s;
}

std::string Painter::emergency_restore() const { return emergency_bytes(nullptr); }

std::string Painter::emergency_restore(const VideoMemory& vm) const {
  return emergency_bytes(vm.drawn ? &vm : nullptr);
}

// The scroll region is reset before the cursor is placed: the reset moves
// it home.
std::string Painter::emergency_bytes(const VideoMemory* placed_below) const {
  std::string s;
  if (!caps_.addressable) return s;
  caps_.append_scroll_region_reset(s);
  if (caps_.has_sgr()) TerminalCaps::append_sgr(caps_.reset, s);
  s += caps_.keypad_off;
  s += caps_.cursor_colour_back;
  if (placed_below != nullptr) append_cursor_below_screen(*placed_below, s);
  s += caps_.show_cursor;
  return s;
}

// From column 1 of that row, a line end: CR LF works with the output
// processing on or off, and on the last row it scrolls.
void Painter::append_cursor_below_screen(const VideoMemory& vm, std::string& out) const {
  const int row = std::min(lowest_row_in_use(vm), painted_rows());
  if (row == 0) {
    caps_.append_cursor_address(1, 1, out);
    return;
  }
  caps_.append_cursor_address(row, 1, out);
  out += "\r\n";
}

// On a light terminal the rows below the lowest row in use go back to the
// terminal's own colours (an erase after the reset takes them with or
// without colour erase): the shell's prompt and text then sit on its
// background, not among black rows. The rows in use keep their colours.
void Painter::append_rows_given_back(const VideoMemory& vm, std::string& out) const {
  if (!caps_.default_background_light || !caps_.erase_display || !caps_.has_sgr()) return;
  const int below = lowest_row_in_use(vm) + 1;
  if (below > painted_rows()) return;
  caps_.append_cursor_address(below, 1, out);
  caps_.append_erase_display(out);
}

void Painter::hide_cursor(const VideoMemory& vm, std::string& out) {
  if (vm.cursor_visible || cursor_visible_ == Visibility::off || caps_.hide_cursor.empty()) return;
  out += caps_.hide_cursor;
  cursor_visible_ = Visibility::off;
  forget_pending_wrap();
}

void Painter::show_cursor(const VideoMemory& vm, std::string& out) {
  if (!vm.cursor_visible) return;  // hidden at the start of the paint
  move_to(std::clamp(vm.cursor_row, 1, painted_rows()),
          std::clamp(vm.cursor_column, 1, painted_columns()), out);
  if (!caps_.show_cursor.empty() && cursor_visible_ != Visibility::on) {
    out += caps_.show_cursor;
    cursor_visible_ = Visibility::on;
    forget_pending_wrap();
    if (caps_.show_resets_shape) cursor_shape_.reset();
  }
  if (caps_.shape_control != CursorShapeControl::none && cursor_shape_ != vm.cursor_shape) {
    caps_.append_cursor_shape(vm.cursor_shape, out);
    cursor_shape_ = vm.cursor_shape;
    forget_pending_wrap();
  }
}

}  // namespace qm
