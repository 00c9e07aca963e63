// A terminal emulated by libvterm, for tests: feed it the bytes a program
// sends and read back what a terminal would show. Header-only.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "no_colour_erase.h"

namespace qm::testing {

// A terminal unlike libvterm's own: erases in the default colours, and a
// light default background (black on white).
struct EmulatedTerminal {
  bool colour_erase = true;
  bool light_background = false;
};

class VtermScreen {
 public:
  struct Cell {
    char32_t character = U' ';  // an erased cell reads as a blank
    int width = 1;
    int foreground = -1;  // the indexed colour 0-15; -1 the default
    int background = -1;
    bool blink = false;
    bool bold = false;
    bool underline = false;
    bool reverse = false;
  };

  VtermScreen(int rows = 25, int cols = 80, EmulatedTerminal kind = {})
      : rows_(rows), cols_(cols), colour_erase_(kind.colour_erase) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.movecursor = &VtermScreen::on_movecursor;
    callbacks_.settermprop = &VtermScreen::on_settermprop;
    callbacks_.bell = &VtermScreen::on_bell;
    callbacks_.sb_pushline = &VtermScreen::on_pushline;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    if (kind.light_background) {
      VTermColor black, white;
      vterm_color_rgb(&black, 0, 0, 0);
      vterm_color_rgb(&white, 255, 255, 255);
      vterm_state_set_default_colors(vterm_obtain_state(vt_), &black, &white);
    }
    vterm_screen_reset(screen_, 1);
  }
  ~VtermScreen() { vterm_free(vt_); }
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(std::string_view bytes) {
    std::string filtered;
    if (!colour_erase_) {
      filtered = without_colour_erase_.filter(bytes);
      bytes = filtered;
    }
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }

  // A new size, as a window resize gives it.
  void resize(int rows, int cols) {
    vterm_set_size(vt_, rows, cols);
    rows_ = rows;
    cols_ = cols;
  }

  int rows() const { return rows_; }
  int columns() const { return cols_; }

  // Row and column from 1.
  Cell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    Cell out;
    out.character = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
    out.width = c.width;
    out.foreground = colour_index(c.fg, true);
    out.background = colour_index(c.bg, false);
    out.blink = c.attrs.blink;
    out.bold = c.attrs.bold;
    out.underline = c.attrs.underline != 0;
    out.reverse = c.attrs.reverse;
    return out;
  }

  // The cursor, from 1.
  int cursor_row() const { return cursor_.row + 1; }
  int cursor_column() const { return cursor_.col + 1; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_*
  bool cursor_blinking() const { return cursor_blink_; }
  int bells() const { return bells_; }
  // Lines scrolled off the top of the whole screen.
  int lines_pushed() const { return lines_pushed_; }

  // The text of a row, blanks included, as UTF-32.
  std::u32string row_text(int row) const {
    std::u32string s;
    for (int c = 1; c <= cols_; ++c) s += cell(row, c).character;
    return s;
  }

 private:
  static int colour_index(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
      return -1;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    return -2;  // an RGB colour: never sent by the painter
  }

  static int on_movecursor(VTermPos pos, VTermPos, int visible, void* user) {
    auto* self = static_cast<VtermScreen*>(user);
    self->cursor_ = pos;
    (void)visible;
    return 1;
  }
  static int on_settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VtermScreen*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE: self->cursor_visible_ = value->boolean; break;
      case VTERM_PROP_CURSORSHAPE: self->cursor_shape_ = value->number; break;
      case VTERM_PROP_CURSORBLINK: self->cursor_blink_ = value->boolean; break;
      default: break;
    }
    return 1;
  }
  static int on_bell(void* user) {
    ++static_cast<VtermScreen*>(user)->bells_;
    return 1;
  }
  static int on_pushline(int, const VTermScreenCell*, void* user) {
    ++static_cast<VtermScreen*>(user)->lines_pushed_;
    return 1;
  }

  int rows_;
  int cols_;
  bool colour_erase_;
  WithoutColourErase without_colour_erase_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  VTermPos cursor_{0, 0};
  bool cursor_visible_ = true;
  int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursor_blink_ = true;
  int bells_ = 0;
  int lines_pushed_ = 0;
};

}  // namespace qm::testing
