#include "console/text_screen.h"

#include <algorithm>

#include "console/errors.h"
#include "platform/text/control_codes.h"
#include "platform/text/pc_colours.h"

namespace qm {

namespace {
constexpr int kLastRow = kScreenRows;
constexpr int kZoneWidth = 14;
constexpr uint8_t kBlank = 0x20;

bool is_control_action(uint8_t byte) {
  return byte == kBell || (byte >= kTab && byte <= kCarriageReturn) ||
         (byte >= kCursorRight && byte <= kCursorDown);
}
}  // namespace

TextScreen::TextScreen(Platform& platform) : platform_(platform), video_(platform.video()) {}

// Hides the cursor, so a caller that wants it visible has to call show_cursor after its last
// write. The used mark lets finish_program know that the key line may need removing.
void TextScreen::begin_operation() {
  used_ = true;
  video_.cursor_visible = false;
}

int TextScreen::cursor_column() const {
  return video_.cursor_wrap_pending ? kWrapPendingColumn : video_.cursor_column;
}

// The inverse of cursor_column: the wrap-pending column is stored as the last column plus a flag.
// write_glyph passes column + 1 after filling the last column, so kWrapPendingColumn has to equal
// kScreenColumns + 1.
void TextScreen::place_cursor(int row, int column) {
  video_.cursor_row = row;
  video_.cursor_column = std::min(column, kScreenColumns);
  video_.cursor_wrap_pending = column == kWrapPendingColumn;
}

int TextScreen::current_column() const {
  return output_redirected_ ? output_column_ : cursor_column();
}

void TextScreen::clear_window() {
  begin_operation();
  video_.fill_rows(window_top_, window_bottom_, Cell{kBlank, text_attribute_});
  if (function_key_line_)
    draw_function_key_line();
  else
    blank_row_25();
  place_cursor(window_top_, 1);
}

// Row 25 can be reached from outside the window, but only while the key line is off. All checks
// come before begin_operation, so a refused move leaves the cursor as it was.
void TextScreen::move_cursor(int row, int column) {
  bool row_in_window = row >= window_top_ && row <= window_bottom_;
  bool row_25_allowed = row == kLastRow && !function_key_line_;
  if (row == kLastRow && function_key_line_) raise_error(error::illegal_function_call);
  if (!row_in_window && !row_25_allowed) raise_error(error::illegal_function_call);
  if (column < 1 || column > kScreenColumns) raise_error(error::illegal_function_call);
  begin_operation();
  place_cursor(row, column);
}

// A value out of range changes nothing. Cells already written keep their attribute; the new one
// applies to later writing, blanking and scrolling.
void TextScreen::set_colors(int foreground, int background, int border) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15 || border < 0 ||
      border > 15)
    raise_error(error::illegal_function_call);
  // A terminal counts as a VGA-class display: the border is checked and has
  // no visible effect.
  colors_ = ScreenColors{foreground, background, border};
  // Foregrounds 16-31 are those of 0-15, blinking.
  text_attribute_ = attribute_byte(foreground & 0x0F, background, foreground >= 16);
}

void TextScreen::write_text(std::string_view text) {
  if (!output_redirected_) {
    write_to_cells(text);
    return;
  }
  begin_operation();
  for (unsigned char byte : text) write_redirected(byte);
  flush_redirected();
}

void TextScreen::write_to_cells(std::string_view text) {
  begin_operation();
  // Fast path: a text that fits on the rest of the row and holds no control
  // byte goes into the cells in one pass.
  const int column = cursor_column();
  // On 80 columns, six characters from column 75 fit, as 75 + 6 - 1 = 80; the cursor then ends at
  // 81, the pending wrap. A wrap already pending takes the slow path, where write_glyph settles
  // it.
  bool fits = column != kWrapPendingColumn &&
              column + static_cast<int>(text.size()) - 1 <= kScreenColumns;
  bool plain = std::none_of(text.begin(), text.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  if (fits && plain && !text.empty()) {
    Cell* cell = &video_.at(cursor_row(), column);
    for (unsigned char byte : text) *cell++ = Cell{byte, text_attribute_};
    video_.drawn = true;
    place_cursor(cursor_row(), column + static_cast<int>(text.size()));
  } else {
    for (unsigned char byte : text) write_byte(byte);
  }
}

// A text that exactly fills the row leaves a wrap pending, which end_line settles by moving down
// once, so no empty row follows.
void TextScreen::write_line(std::string_view text) {
  fit(text.size());
  write_text(text);
  end_line();
}

void TextScreen::write_line_over_row(std::string_view text) {
  fit(text.size());
  write_text(text);
  blank_rest_of_row();
  end_line();
}

// Writing the blanks leaves a wrap pending, so the cursor is put back where it was. The count
// reaches exactly the last column, so nothing scrolls even on the bottom row.
void TextScreen::blank_rest_of_row() {
  if (output_redirected_ || cursor_column() == kWrapPendingColumn) return;
  const int row = cursor_row();
  const int column = cursor_column();
  write_to_cells(std::string(static_cast<size_t>(kScreenColumns + 1 - column), ' '));
  place_cursor(row, column);
}

// Moves on to the next 14-column zone, or to a new line when no whole zone would be left after it.
// On 80 columns, text ending with the cursor at 4 gets 11 blanks and reaches 15. With the cursor
// at 60 the step is 11 and the room 21; 11 + 14 exceeds 21, so the line ends. A cursor already at
// a zone start skips a full zone.
void TextScreen::write_zoned(std::string_view text) {
  fit(text.size());
  write_text(text);
  int column = current_column();
  int step = kZoneWidth - ((column - 1) % kZoneWidth);
  int room = kScreenColumns - (column - 1);
  if (step + kZoneWidth > room)
    end_line();
  else
    write_text(std::string(static_cast<size_t>(step), ' '));
}

// On 80 columns, 11 characters still fit from column 70 and 12 start a new line. At column 1 no
// line is ended, so a text longer than a row does not leave an empty one before it.
void TextScreen::fit(size_t length) {
  int column = current_column();
  int room = kScreenColumns - (column - 1);
  if (static_cast<int>(length) > room && column != 1) end_line();
}

void TextScreen::end_line() {
  if (!output_redirected_) {
    end_line_in_cells();
    return;
  }
  begin_operation();
  write_redirected(kCarriageReturn);
  flush_redirected();
}

void TextScreen::end_line_in_cells() {
  begin_operation();
  const int row = cursor_row();
  // The count grows by the distance between the row the text would have reached and the one it
  // gets. With the window ending at 24, leaving row 25 would lead to 26, so 2 is added although
  // the window scrolls once.
  if (row == kLastRow) {
    // From row 25 the text goes on at the window's bottom row.
    scrolled_rows_ += kLastRow + 1 - window_bottom_;
    place_cursor(window_bottom_, 1);
    scroll_window();
  } else if (row == window_bottom_) {
    ++scrolled_rows_;
    place_cursor(row, 1);
    scroll_window();
  } else {
    place_cursor(row + 1, 1);
  }
}

// While the key line is on, the window may not include row 25. With output redirected the call
// does nothing, not even the range check.
void TextScreen::set_text_window(int top, int bottom) {
  if (output_redirected_) return;
  int lowest_bottom = function_key_line_ ? kLastRow - 1 : kLastRow;
  if (top < 1 || top > bottom || bottom > lowest_bottom)
    raise_error(error::illegal_function_call);
  begin_operation();
  window_top_ = top;
  window_bottom_ = bottom;
  place_cursor(top, 1);
}

// Sets the used mark itself, because begin_operation would also hide the cursor.
void TextScreen::show_cursor(CursorShape shape) {
  used_ = true;
  video_.cursor_shape = shape;
  video_.cursor_visible = true;
}

void TextScreen::hide_cursor() { video_.cursor_visible = false; }

// Called after a command has had the screen. A cursor left below the window is brought on by a
// line end: from row 25 it goes to the window's bottom row, which scrolls.
void TextScreen::take_console_cursor() {
  drop_pending_wrap();
  hide_cursor();
  if (cursor_row() > window_bottom_) end_line();
}

void TextScreen::write_to_console(std::string_view bytes) {
  platform_.write_to_console(bytes);
  if (!output_redirected_) drop_pending_wrap();
}

void TextScreen::end_line_on_console() {
  const int row = cursor_row();
  platform_.write_to_console(kLineEnd);
  if (output_redirected_) return;
  place_cursor(row == window_bottom_ || row == kLastRow ? window_bottom_ : row + 1, 1);
}

void TextScreen::write_to_standard_output_handle(std::string_view bytes) {
  platform_.write_to_handle(1, bytes);
  if (!output_redirected_) drop_pending_wrap();
}

// The console's output goes on from where its cursor shows: a wrap the
// screen's text left pending is not the console's.
void TextScreen::drop_pending_wrap() { video_.cursor_wrap_pending = false; }

// Row 25 is overwritten or blanked either way; text that stood there is not kept.
void TextScreen::toggle_function_key_line() {
  begin_operation();
  function_key_line_ = !function_key_line_;
  if (function_key_line_)
    draw_function_key_line();
  else
    blank_row_25();
}

void TextScreen::write_byte(uint8_t byte) {
  if (!is_control_action(byte)) {
    write_glyph(byte);
    return;
  }
  const int row = cursor_row();
  const int column = cursor_column();
  bool inside = row >= window_top_ && row <= window_bottom_;
  switch (byte) {
    case kBell: video_.ring_bell(); break;
    case kTab:
      do write_glyph(kBlank);
      while ((cursor_column() - 1) % kTabWidth != 0);
      break;
    case kLineFeed:
    case kCarriageReturn: end_line_in_cells(); break;
    case kVerticalTab: place_cursor(window_top_, 1); break;
    case kFormFeed:
      video_.fill_rows(window_top_, window_bottom_, Cell{kBlank, text_attribute_});
      place_cursor(window_top_, 1);
      break;
    case kCursorRight:
      if (column < kScreenColumns)
        place_cursor(row, column + 1);
      else if (inside && row != window_bottom_)
        place_cursor(row + 1, 1);
      break;
    case kCursorLeft:
      if (column > 1)
        place_cursor(row, std::min(column - 1, kScreenColumns));
      else if (inside && row != window_top_)
        place_cursor(row - 1, kScreenColumns);
      break;
    case kCursorUp:
      if (inside && row != window_top_) place_cursor(row - 1, column);
      break;
    case kCursorDown:
      if (inside && row != window_bottom_) place_cursor(row + 1, column);
      break;
  }
}

// The wrap is settled before the glyph rather than after the one that filled the row. The bottom
// row can thus be filled to its last column without scrolling.
void TextScreen::write_glyph(uint8_t byte) {
  if (cursor_column() == kWrapPendingColumn) end_line_in_cells();
  const int row = cursor_row();
  const int column = cursor_column();
  video_.at(row, column) = Cell{byte, text_attribute_};
  video_.drawn = true;
  place_cursor(row, column + 1);
}

void TextScreen::write_redirected(uint8_t byte) {
  if (byte == kCarriageReturn || byte == kLineFeed) {
    redirected_buffer_ += kLineEnd;
    output_column_ = 1;
    redirected_line_.clear();
    return;
  }
  if (byte == kNull) return;
  redirected_buffer_ += static_cast<char>(byte);
  if (byte != kBell) redirected_line_ += static_cast<char>(byte);
  if (byte == kVerticalTab || byte == kFormFeed) {
    output_column_ = 1;
    redirected_line_.clear();
  } else if (byte == kTab) {
    // As the old screen counts a tab in redirected text: c plus the tab
    // width with its low bits cleared, then one more.
    static_assert((kTabWidth & (kTabWidth - 1)) == 0);
    output_column_ = ((output_column_ + kTabWidth) & ~(kTabWidth - 1)) + 1;
  } else {
    ++output_column_;
  }
}

void TextScreen::flush_redirected() {
  if (redirected_buffer_.empty()) return;
  platform_.write_text_to_standard_output(redirected_buffer_);
  redirected_buffer_.clear();
}

// A window of one row has nowhere to move text, so it is blanked instead.
void TextScreen::scroll_window() {
  if (window_top_ == window_bottom_)
    video_.fill_rows(window_top_, window_bottom_, Cell{kBlank, text_attribute_});
  else
    video_.scroll_up(window_top_, window_bottom_, text_attribute_);
}

void TextScreen::blank_row_25() {
  video_.fill_rows(kLastRow, kLastRow, Cell{kBlank, text_attribute_});
}

// Blanking comes first because it sets the attribute; the labels then change the character alone.
// Fields are 8 columns apart, so field 9 stands at 65 and the two digits of field 10 at 73 and 74.
void TextScreen::draw_function_key_line() {
  blank_row_25();
  for (int field = 1; field <= 10; ++field) {
    int column = 1 + (field - 1) * 8;
    if (field < 10) {
      video_.at(kLastRow, column).character = static_cast<uint8_t>('0' + field);
    } else {
      video_.at(kLastRow, column).character = '1';
      video_.at(kLastRow, column + 1).character = '0';
    }
  }
}

}  // namespace qm
