// The text screen: cursor, colours, text window and writing with wrapping
// and scrolling, all on the video memory. Every failing check raises error 5
// before anything changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace qm {

struct ScreenColors {
  int foreground = 7;
  int background = 0;
  int border = 0;
};

class TextScreen {
 public:
  explicit TextScreen(Platform& platform);

  // Redirected standard output (set once at start).
  void set_output_redirected(bool redirected) { output_redirected_ = redirected; }
  bool output_redirected() const { return output_redirected_; }

  void clear_window();
  void move_cursor(int row, int column);
  void set_colors(int foreground, int background, int border);
  void write_text(std::string_view text);
  void write_line(std::string_view text);
  void write_zoned(std::string_view text);
  void end_line();
  void set_text_window(int top, int bottom);
  void show_cursor(CursorShape shape);
  void take_console_cursor();
  void toggle_function_key_line();

  // Adopts the console's cursor after direct console output, without the
  // line end of take_console_cursor.
  void follow_console_cursor();
  // The report line end's bookkeeping: column 1 of the row below, or of the
  // window's bottom row from that row or from row 25; nothing scrolls.
  void report_line_end_bookkeeping();

  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  int window_top() const { return window_top_; }
  int window_bottom() const { return window_bottom_; }
  const ScreenColors& colors() const { return colors_; }
  uint8_t text_attribute() const { return text_attribute_; }
  int output_column() const { return output_column_; }
  bool function_key_line() const { return function_key_line_; }
  // True once any operation has touched the screen.
  bool used() const { return used_; }

 private:
  void write_byte(uint8_t byte);
  void write_glyph(uint8_t byte);
  void write_redirected(uint8_t byte);
  void flush_redirected();
  void scroll_window();
  void blank_row_25();
  void draw_function_key_line();
  void fit(size_t length);
  int current_column() const;
  void begin_operation();
  void sync_hardware_cursor();

  Platform& platform_;
  VideoMemory& video_;
  int cursor_row_;
  int cursor_column_;
  int window_top_ = 1;
  int window_bottom_ = 24;
  ScreenColors colors_{7, 0, 0};
  uint8_t text_attribute_ = 0x07;
  bool output_redirected_ = false;
  int output_column_ = 1;
  bool function_key_line_ = false;
  bool used_ = false;
  std::string redirected_buffer_;
};

}  // namespace qm
