#include "platform/emulated_console/console_output.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/text/cp437.h"
#include "platform/text/pc_colours.h"
#include "platform/text/utf8.h"

namespace qm {

namespace {

constexpr int kDefaultForeground = kLightGrey;
constexpr size_t kAnswerLimit = 4096;  // nobody asking: do not grow forever

bool inside_screen(int row, int column) {
  return row >= 0 && row < kScreenRows && column >= 0 && column < kScreenColumns;
}

// The rect clipped to the screen, in 0-based half-open terms as libvterm has it.
VTermRect clipped(VTermRect rect) {
  rect.start_row = std::clamp(rect.start_row, 0, kScreenRows);
  rect.end_row = std::clamp(rect.end_row, rect.start_row, kScreenRows);
  rect.start_col = std::clamp(rect.start_col, 0, kScreenColumns);
  rect.end_col = std::clamp(rect.end_col, rect.start_col, kScreenColumns);
  return rect;
}

Cell& cell_at(VideoMemory& video, int row0, int column0) {
  return video.at(row0 + 1, column0 + 1);
}

void fill_rect(VideoMemory& video, VTermRect rect, Cell blank) {
  rect = clipped(rect);
  for (int row = rect.start_row; row < rect.end_row; ++row)
    for (int column = rect.start_col; column < rect.end_col; ++column)
      cell_at(video, row, column) = blank;
  if (rect.start_row < rect.end_row && rect.start_col < rect.end_col) video.drawn = true;
}

bool is_whole_width_scroll_up(VTermRect rect, int downward, int rightward) {
  return rect.start_col == 0 && rect.end_col == kScreenColumns && rightward == 0 &&
         downward > 0 && downward < rect.end_row - rect.start_row;
}

}  // namespace

int pc_colour_from_rgb(uint8_t red, uint8_t green, uint8_t blue) {
  int best = 0;
  long best_distance = -1;
  for (int index = 0; index < static_cast<int>(kPcPalette.size()); ++index) {
    const Rgb& c = kPcPalette[index];
    long dr = red - c.red, dg = green - c.green, db = blue - c.blue;
    long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best = index;
      best_distance = distance;
    }
  }
  return best;
}

uint8_t pen_attribute(const TerminalPen& pen) {
  int foreground = pen.foreground < 0 ? kDefaultForeground : pen.foreground;
  if (pen.bold) foreground = bright_form(foreground);
  int background = pen.background < 0 ? 0 : dim_form(pen.background);
  if (pen.reverse) {
    int shown_background = dim_form(foreground);
    foreground = background;
    background = shown_background;
  }
  return attribute_byte(foreground, background, pen.blink);
}

uint8_t pen_blank_attribute(const TerminalPen& pen) {
  int background = pen.background < 0 ? 0 : dim_form(pen.background);
  return attribute_byte(kDefaultForeground, background);
}

// The terminal state's callbacks; each finds its ConsoleOutput in `user`.
struct ConsoleOutput::Callbacks {
  static ConsoleOutput& self(void* user) { return *static_cast<ConsoleOutput*>(user); }

  static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    ConsoleOutput& out = self(user);
    if (!out.listening_ || info->chars == nullptr || info->chars[0] == 0) return 1;
    if (!inside_screen(pos.row, pos.col)) return 1;
    uint8_t byte = cp437_from_unicode(info->chars[0]).value_or(uint8_t{'?'});
    uint8_t attribute = pen_attribute(out.pen_);
    cell_at(out.video_, pos.row, pos.col) = Cell{byte, attribute};
    // A wide glyph shows in one cell; the terminal still advances two, so
    // the second cell is blanked rather than left with stale text.
    if (info->width == 2 && pos.col + 1 < kScreenColumns)
      cell_at(out.video_, pos.row, pos.col + 1) = Cell{0x20, attribute};
    out.video_.drawn = true;
    return 1;
  }

  static int movecursor(VTermPos pos, VTermPos, int, void* user) {
    ConsoleOutput& out = self(user);
    if (!out.listening_) return 1;
    out.place_video_cursor(pos.row, pos.col);
    return 1;
  }

  static int scrollrect(VTermRect rect, int downward, int rightward, void* user) {
    ConsoleOutput& out = self(user);
    if (!out.listening_) return 1;
    rect = clipped(rect);
    if (!is_whole_width_scroll_up(rect, downward, rightward)) return 0;  // moverect + erase
    uint8_t blank = pen_blank_attribute(out.pen_);
    for (int step = 0; step < downward; ++step)
      out.video_.scroll_up(rect.start_row + 1, rect.end_row, blank);
    return 1;
  }

  static int moverect(VTermRect dest, VTermRect src, void* user) {
    ConsoleOutput& out = self(user);
    if (!out.listening_) return 1;
    int rows = std::min(dest.end_row - dest.start_row, src.end_row - src.start_row);
    int columns = std::min(dest.end_col - dest.start_col, src.end_col - src.start_col);
    std::vector<Cell> moved;
    moved.reserve(static_cast<size_t>(std::max(0, rows * columns)));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c)
        moved.push_back(inside_screen(src.start_row + r, src.start_col + c)
                            ? cell_at(out.video_, src.start_row + r, src.start_col + c)
                            : Cell{0x20, kDefaultAttribute});
    size_t next = 0;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c, ++next)
        if (inside_screen(dest.start_row + r, dest.start_col + c))
          cell_at(out.video_, dest.start_row + r, dest.start_col + c) = moved[next];
    if (!moved.empty()) out.video_.drawn = true;
    return 1;
  }

  static int erase(VTermRect rect, int, void* user) {
    ConsoleOutput& out = self(user);
    if (!out.listening_) return 1;
    fill_rect(out.video_, rect, Cell{0x20, pen_blank_attribute(out.pen_)});
    return 1;
  }

  static int initpen(void* user) {
    self(user).pen_ = TerminalPen{};
    return 1;
  }

  static int pc_colour(ConsoleOutput& out, VTermColor colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
      return -1;
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16)
      return pc_from_ansi(colour.indexed.idx);
    vterm_state_convert_color_to_rgb(out.state_, &colour);
    return pc_colour_from_rgb(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
  }

  static int setpenattr(VTermAttr attr, VTermValue* value, void* user) {
    ConsoleOutput& out = self(user);
    TerminalPen& pen = out.pen_;
    switch (attr) {
      case VTERM_ATTR_BOLD: pen.bold = value->boolean != 0; break;
      case VTERM_ATTR_BLINK: pen.blink = value->boolean != 0; break;
      case VTERM_ATTR_REVERSE: pen.reverse = value->boolean != 0; break;
      case VTERM_ATTR_FOREGROUND: pen.foreground = pc_colour(out, value->color, true); break;
      case VTERM_ATTR_BACKGROUND: pen.background = pc_colour(out, value->color, false); break;
      default: break;  // underline, italic, fonts...: a PC cell cannot show them
    }
    return 1;
  }

  // Cursor visibility and the like belong to the program, not to the output.
  static int settermprop(VTermProp, VTermValue*, void*) { return 1; }

  // A program's output rings at most once until the next paint sounds the
  // bell: 200 BEL bytes from a command are one bell, not a flood.
  static int bell(void* user) {
    ConsoleOutput& out = self(user);
    if (out.listening_ && out.video_.pending_bells == 0) out.video_.ring_bell();
    return 1;
  }

  static void answer(const char* bytes, size_t length, void* user) {
    ConsoleOutput& out = self(user);
    if (out.answers_.size() + length <= kAnswerLimit) out.answers_.append(bytes, length);
  }
};

namespace {
const VTermStateCallbacks kStateCallbacks = {
    .putglyph = ConsoleOutput::Callbacks::putglyph,
    .movecursor = ConsoleOutput::Callbacks::movecursor,
    .scrollrect = ConsoleOutput::Callbacks::scrollrect,
    .moverect = ConsoleOutput::Callbacks::moverect,
    .erase = ConsoleOutput::Callbacks::erase,
    .initpen = ConsoleOutput::Callbacks::initpen,
    .setpenattr = ConsoleOutput::Callbacks::setpenattr,
    .settermprop = ConsoleOutput::Callbacks::settermprop,
    .bell = ConsoleOutput::Callbacks::bell,
    .resize = nullptr,
    .setlineinfo = nullptr,
};
}  // namespace

ConsoleOutput::ConsoleOutput(VideoMemory& video) : video_(video) {
  terminal_ = vterm_new(kScreenRows, kScreenColumns);
  vterm_set_utf8(terminal_, 1);
  vterm_output_set_callback(terminal_, &Callbacks::answer, this);
  state_ = vterm_obtain_state(terminal_);
  vterm_state_set_callbacks(state_, &kStateCallbacks, this);
  // The reset erases the terminal's screen; the video memory keeps what the
  // screen showed, so the callbacks stay deaf until it is done.
  vterm_state_reset(state_, 1);
  pen_ = TerminalPen{};
  listening_ = true;
}

ConsoleOutput::~ConsoleOutput() { vterm_free(terminal_); }

void ConsoleOutput::write(std::string_view bytes) { show(as_utf8(bytes, true)); }

void ConsoleOutput::write_stream(std::string_view bytes) { show(as_utf8(bytes, false)); }

void ConsoleOutput::end_stream() {
  if (stream_.holds_cut_character()) write({});
}

// The bytes with every byte that is not part of valid UTF-8 replaced by its
// PC character in UTF-8. The C1 controls written in UTF-8 are dropped: the
// emulator would take each for a glyph of width -1 and step the cursor left,
// off the row.
std::string ConsoleOutput::as_utf8(std::string_view bytes, bool last) {
  std::string out;
  out.reserve(bytes.size());
  stream_.read(
      bytes, last,
      [&](char32_t code_point, std::string_view character) {
        if (code_point < 0x80 || code_point >= 0xA0) out.append(character);
      },
      [&](uint8_t byte) { out.append(cp437_utf8(byte)); });
  return out;
}

void ConsoleOutput::show(std::string_view utf8) {
  answers_.clear();
  place_terminal_cursor_at_video_cursor();
  feed(utf8);
  adopt_terminal_cursor();
}

// Every byte the emulator reads passes the guard, ours too, so that the
// guard's idea of the parser's state stays the parser's.
void ConsoleOutput::feed(std::string_view bytes) {
  std::string guarded;
  guarded.reserve(bytes.size());
  guard_.pass(bytes, guarded);
  vterm_input_write(terminal_, guarded.data(), guarded.size());
}

std::string ConsoleOutput::take_answers() {
  std::string taken;
  taken.swap(answers_);
  return taken;
}

// The terminal's cursor is moved only when the video memory's has left it:
// where it still stands, the terminal's own state goes on (a wrap pending
// after its last column included).
void ConsoleOutput::place_terminal_cursor_at_video_cursor() {
  int row = std::clamp(video_.cursor_row, 1, kScreenRows);
  int column = std::clamp(video_.cursor_column, 1, kScreenColumns);
  VTermPos position;
  vterm_state_get_cursorpos(state_, &position);
  if (row == position.row + 1 && column == position.col + 1) return;
  feed("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void ConsoleOutput::adopt_terminal_cursor() {
  VTermPos position;
  vterm_state_get_cursorpos(state_, &position);
  place_video_cursor(position.row, position.col);
}

void ConsoleOutput::place_video_cursor(int row, int column) {
  video_.cursor_row = std::clamp(row + 1, 1, kScreenRows);
  video_.cursor_column = std::clamp(column + 1, 1, kScreenColumns);
  video_.cursor_wrap_pending = false;
}

}  // namespace qm
