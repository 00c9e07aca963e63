// The text screen: cursor, colours, text window and writing with wrapping
// and scrolling, all on the video memory, or to standard output when that is
// redirected. Its cursor is the video memory's, which direct console output
// moves too. Every failing check raises error 5 before anything changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/text/pc_colours.h"

namespace qm {

struct ScreenColors {
  int foreground = kLightGrey;
  int background = kBlack;
  int border = kBlack;
};

class TextScreen {
 public:
  explicit TextScreen(Platform& platform);

  // Whether standard output is redirected: set once at start.
  void set_output_redirected(bool redirected) { output_redirected_ = redirected; }
  bool output_redirected() const { return output_redirected_; }

  void clear_window();
  void move_cursor(int row, int column);
  void set_colors(int foreground, int background, int border);
  // The program's own text: on the cells, or to standard output as text
  // while that is redirected.
  void write_text(std::string_view text);
  void write_line(std::string_view text);
  // A line that stands alone on its row: on the screen blanks follow it to
  // the row's end, so nothing written there before is left after it;
  // redirected output gets the text alone.
  void write_line_over_row(std::string_view text);
  // On the screen, blanks from the cursor to the end of its row in the text
  // colours; the cursor stays. Redirected output gets nothing.
  void blank_rest_of_row();
  void write_zoned(std::string_view text);
  void end_line();
  void set_text_window(int top, int bottom);
  void show_cursor(CursorShape shape);
  void hide_cursor();
  // Adopts the console's cursor, hidden, after a child program wrote to the
  // console, and ends the line when that cursor stands below the window.
  void take_console_cursor();
  void toggle_function_key_line();

  // Writes on the screen's cells even while standard output is redirected:
  // the echo of what is typed at the keyboard belongs on the screen.
  void write_to_cells(std::string_view text);
  void end_line_in_cells();

  // Direct console output (the end reports, "*Break*", the end prompt): the
  // platform writes it at the console's cursor, or to standard output when
  // that is redirected; on the screen this cursor follows the console's.
  void write_to_console(std::string_view bytes);
  // The report line end: CR LF as direct console output; the cursor goes to
  // column 1 of the row below, or of the window's bottom row from that row
  // or from row 25, with nothing scrolled.
  void end_line_on_console();
  // Writes to handle 1, which is the console unless output is redirected;
  // the cursor follows the console's.
  void write_to_standard_output_handle(std::string_view bytes);

  // How many rows written text has been pushed up in all by line ends that
  // could not move down: one for each scroll of the window and, from row
  // 25, the rows up to the window's bottom as well. A writer that knows
  // where its text began reads the change over its write to follow it.
  int scrolled_rows() const { return scrolled_rows_; }

  // The cursor's column is kWrapPendingColumn after a glyph in column 80
  // while the next one goes to the next row first.
  static constexpr int kWrapPendingColumn = kScreenColumns + 1;
  int cursor_row() const { return video_.cursor_row; }
  int cursor_column() const;
  int window_top() const { return window_top_; }
  int window_bottom() const { return window_bottom_; }
  const ScreenColors& colors() const { return colors_; }
  uint8_t text_attribute() const { return text_attribute_; }
  int output_column() const { return output_column_; }
  // What the redirected output holds since its last line end.
  const std::string& redirected_line() const { return redirected_line_; }
  bool function_key_line() const { return function_key_line_; }
  // True once any operation has touched the screen.
  bool used() const { return used_; }

 private:
  void write_byte(uint8_t byte);
  void write_glyph(uint8_t byte);
  void place_cursor(int row, int column);  // kWrapPendingColumn: a wrap pending
  void drop_pending_wrap();
  void write_redirected(uint8_t byte);
  void flush_redirected();
  void scroll_window();
  void blank_row_25();
  void draw_function_key_line();
  void fit(size_t length);
  int current_column() const;
  void begin_operation();

  Platform& platform_;
  VideoMemory& video_;
  int window_top_ = 1;
  int window_bottom_ = 24;
  ScreenColors colors_{};
  uint8_t text_attribute_ = attribute_byte(kLightGrey, kBlack);
  bool output_redirected_ = false;
  int output_column_ = 1;
  bool function_key_line_ = false;
  bool used_ = false;
  int scrolled_rows_ = 0;
  std::string redirected_buffer_;
  std::string redirected_line_;
};

}  // namespace qm
