// A terminal emulated by libvterm, for tests: feed it the bytes a program
// sends and read back what a terminal would show. The painter's tests feed
// it directly; the end-to-end harness feeds it what a program writes to its
// pseudo-terminal. Header-only.
#pragma once

#include <vterm.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    // The indexed colour 0-255; -1 the default; -2 an RGB colour, whose
    // components are then in foreground_rgb or background_rgb.
    int foreground = -1;
    int background = -1;
    std::array<uint8_t, 3> foreground_rgb{};
    std::array<uint8_t, 3> background_rgb{};
    bool blink = false;
    bool bold = false;
    bool underline = false;
    bool reverse = false;
  };

  VtermScreen(int rows = 25, int cols = 80, EmulatedTerminal kind = {}) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &VtermScreen::on_settermprop;
    callbacks_.bell = &VtermScreen::on_bell;
    callbacks_.sb_pushline = &VtermScreen::on_pushline;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    emulate(kind);
  }
  ~VtermScreen() { vterm_free(vt_); }
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // Another kind of terminal, from a cleared screen on.
  void emulate(EmulatedTerminal kind) {
    colour_erase_ = kind.colour_erase;
    light_background_ = kind.light_background;
    if (kind.light_background) {
      VTermColor black, white;
      vterm_color_rgb(&black, 0, 0, 0);
      vterm_color_rgb(&white, 255, 255, 255);
      vterm_state_set_default_colors(vterm_obtain_state(vt_), &black, &white);
    }
    vterm_screen_reset(screen_, 1);
  }
  bool colour_erase() const { return colour_erase_; }
  bool light_background() const { return light_background_; }

  // What the terminal answers (to a query among the bytes) is kept for
  // take_answers().
  void feed(std::string_view bytes) {
    std::string filtered;
    if (!colour_erase_) {
      filtered = without_colour_erase_.filter(bytes);
      bytes = filtered;
    }
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
    char buffer[512];
    for (std::size_t n; (n = vterm_output_read(vt_, buffer, sizeof buffer)) > 0;)
      answers_.append(buffer, n);
  }
  std::string take_answers() { return std::exchange(answers_, {}); }

  // A new size, as a window resize gives it.
  void resize(int rows, int cols) { vterm_set_size(vt_, rows, cols); }

  int rows() const {
    int rows = 0, cols = 0;
    vterm_get_size(vt_, &rows, &cols);
    return rows;
  }
  int columns() const {
    int rows = 0, cols = 0;
    vterm_get_size(vt_, &rows, &cols);
    return cols;
  }

  // Row and column from 1.
  Cell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    Cell out;
    out.character = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
    out.width = c.width;
    out.foreground = colour_index(c.fg, true, out.foreground_rgb);
    out.background = colour_index(c.bg, false, out.background_rgb);
    out.blink = c.attrs.blink;
    out.bold = c.attrs.bold;
    out.underline = c.attrs.underline != 0;
    out.reverse = c.attrs.reverse;
    return out;
  }

  // The RGB components the terminal's palette gives an indexed colour.
  std::array<uint8_t, 3> palette_rgb(uint8_t index) const {
    VTermColor colour;
    vterm_color_indexed(&colour, index);
    vterm_state_convert_color_to_rgb(vterm_obtain_state(vt_), &colour);
    return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
  }

  // The cursor, from 1.
  int cursor_row() const { return cursor().row + 1; }
  int cursor_column() const { return cursor().col + 1; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_*
  bool cursor_blinking() const { return cursor_blink_; }
  int bells() const { return bells_; }
  // The lines scrolled off the top of the whole screen, oldest first.
  const std::vector<std::u32string>& scrollback() const { return scrollback_; }
  int lines_pushed() const { return static_cast<int>(scrollback_.size()); }

  // The text of a row, blanks included, as UTF-32.
  std::u32string row_text(int row) const {
    std::u32string s;
    for (int c = 1, cols = columns(); c <= cols; ++c) s += cell(row, c).character;
    return s;
  }

 private:
  static int colour_index(const VTermColor& colour, bool foreground, std::array<uint8_t, 3>& rgb) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
      return -1;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    rgb = {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
    return -2;
  }

  VTermPos cursor() const {
    VTermPos pos{0, 0};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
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
  static int on_pushline(int cols, const VTermScreenCell* cells, void* user) {
    std::u32string line;
    for (int col = 0; col < cols; ++col)
      line += cells[col].chars[0] == 0 ? U' ' : static_cast<char32_t>(cells[col].chars[0]);
    static_cast<VtermScreen*>(user)->scrollback_.push_back(std::move(line));
    return 1;
  }

  bool colour_erase_ = true;
  bool light_background_ = false;
  WithoutColourErase without_colour_erase_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  std::string answers_;
  bool cursor_visible_ = true;
  int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursor_blink_ = true;
  int bells_ = 0;
  std::vector<std::u32string> scrollback_;
};

}  // namespace qm::testing
