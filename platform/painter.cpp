#include "platform/painter.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace qm {
namespace {

// PC colour number (0-7) -> ANSI colour number (0-7). The PC order is black,
// blue, green, cyan, red, magenta, brown, light grey; the ANSI order black,
// red, green, yellow, blue, magenta, cyan, white.
constexpr std::array<uint8_t, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// Attribute bits 0-3 -> SGR foreground: 0-7 normal (30-37), 8-15 bright
// (90-97).
constexpr std::array<uint8_t, 16> kForegroundSgr = [] {
  std::array<uint8_t, 16> t{};
  for (int i = 0; i < 16; ++i)
    t[i] = static_cast<uint8_t>((i < 8 ? 30 : 90) + kPcToAnsi[i & 7]);
  return t;
}();

// Attribute bits 4-6 -> SGR background 40-47.
constexpr std::array<uint8_t, 8> kBackgroundSgr = [] {
  std::array<uint8_t, 8> t{};
  for (int i = 0; i < 8; ++i) t[i] = static_cast<uint8_t>(40 + kPcToAnsi[i]);
  return t;
}();

static_assert(kForegroundSgr[1] == 34 && kForegroundSgr[4] == 31 && kForegroundSgr[3] == 36 &&
              kForegroundSgr[6] == 33 && kForegroundSgr[14] == 93 && kForegroundSgr[12] == 91 &&
              kForegroundSgr[15] == 97 && kForegroundSgr[8] == 90);
static_assert(kBackgroundSgr[1] == 44 && kBackgroundSgr[4] == 41 && kBackgroundSgr[7] == 47);

constexpr uint8_t kBlink = 0x80;

int foreground_of(uint8_t a) { return a & 0x0F; }
int background_of(uint8_t a) { return (a >> 4) & 0x07; }
bool blink_of(uint8_t a) { return (a & kBlink) != 0; }

void append_number(std::string& s, int n) {
  char buffer[12];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
  (void)ec;
  s.append(buffer, end);
}

void append_csi(std::string& s, int n, char final) {
  s += "\x1b[";
  if (n != 1) append_number(s, n);
  s += final;
}

// A blank cell shows the same whether its character is 00h or 20h.
Cell normal(Cell c) {
  if (c.character == 0x00) c.character = 0x20;
  return c;
}

bool is_blank(Cell c) { return c.character == 0x00 || c.character == 0x20; }

std::string absolute_move(int row, int column) {
  std::string s = "\x1b[";
  if (row != 1 || column != 1) {
    append_number(s, row);
    if (column != 1) {
      s += ';';
      append_number(s, column);
    }
  }
  s += 'H';
  return s;
}

}  // namespace

void Painter::set_terminal_size(int rows, int cols) {
  rows = std::max(rows, 1);
  cols = std::max(cols, 1);
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  invalidate();
}

void Painter::invalidate() {
  contents_known_ = false;
  cursor_known_ = false;
  sgr_known_ = false;
  region_known_ = false;
  cursor_visible_ = Tri::unknown;
  cursor_shape_.reset();
}

int Painter::painted_rows() const { return std::min(rows_, kScreenRows); }
int Painter::painted_columns() const { return std::min(cols_, kScreenColumns); }

std::string Painter::hand_back(const VideoMemory& vm) {
  std::string s = "\x1b[0m\x1b[r";
  s += absolute_move(std::clamp(vm.cursor_row, 1, kScreenRows),
                     std::clamp(vm.cursor_column, 1, kScreenColumns));
  s += "\x1b[?25h\x1b[0 q";
  return s;
}

std::string_view Painter::emergency_restore() { return "\x1b[r\x1b[0m\x1b[?25h\x1b[0 q"; }

void Painter::paint(VideoMemory& vm, std::string& out) {
  if (vm.drawn) {
    if (!vm.cursor_visible && cursor_visible_ != Tri::off) {
      out += "\x1b[?25l";  // before drawing, so that it does not run across
      cursor_visible_ = Tri::off;
    }
    if (!contents_known_) {
      clear_all(vm, out);
    } else {
      apply_scrolls(vm, out);
    }
    draw_differences(vm, out);
    show_cursor(vm, out);
  }
  vm.scrolls.clear();
  out.append(static_cast<std::size_t>(std::max(vm.pending_bells, 0)), '\a');
  vm.pending_bells = 0;
}

// Unknown contents: erase the whole terminal with the colours of the most
// common blank, then only the other cells need drawing.
void Painter::clear_all(const VideoMemory& vm, std::string& out) {
  std::array<int, 256> counts{};
  for (int r = 1; r <= painted_rows(); ++r)
    for (int c = 1; c <= painted_columns(); ++c) {
      Cell cell = vm.at(r, c);
      if (is_blank(cell)) ++counts[cell.attribute];
    }
  uint8_t blank = 0x07;
  for (int a = 0; a < 256; ++a)
    if (counts[a] > counts[blank]) blank = static_cast<uint8_t>(a);

  set_sgr(blank, out);
  out += "\x1b[r\x1b[H\x1b[2J";
  region_known_ = true;
  region_top_ = 1;
  region_bottom_ = rows_;
  cursor_known_ = true;
  cursor_row_ = 1;
  cursor_column_ = 1;
  shown_.fill(Cell{0x20, blank});
  contents_known_ = true;
}

// The part of a scroll that lies on the terminal; false when that is less
// than two rows (nothing a scroll region could do).
bool Painter::scroll_fits(const ScrollRecord& s, int* bottom) const {
  *bottom = std::min(s.bottom, painted_rows());
  return s.top >= 1 && s.top < *bottom;
}

// The same scroll as the terminal does it, `lines` times over. The erased
// rows take the current SGR, which is the blank attribute (terminals differ
// in how much of it an erased cell keeps beyond the background, but a blank
// shows only that).
void Painter::scroll_picture(Picture& p, const ScrollRun& run) const {
  int bottom = 0;
  if (!scroll_fits(run.scroll, &bottom)) return;
  int lines = std::min(run.lines, bottom - run.scroll.top + 1);
  auto first = p.begin() + (run.scroll.top - 1) * kScreenColumns;
  auto last = p.begin() + bottom * kScreenColumns;
  std::copy(first + lines * kScreenColumns, last, first);
  std::fill(last - lines * kScreenColumns, last, Cell{0x20, run.scroll.blank_attribute});
}

// A rough count of the bytes the diff from `shown` to the video memory takes:
// the glyphs, a cursor move per run, a colour change per change of colour.
int Painter::estimate_diff(const Picture& shown, const VideoMemory& vm) const {
  int cost = 0;
  for (int r = 1; r <= painted_rows(); ++r) {
    int gap = 1000;
    int attribute = -1;
    for (int c = 1; c <= painted_columns(); ++c) {
      Cell want = normal(vm.at(r, c));
      if (at(shown, r, c) == want) {
        ++gap;
        continue;
      }
      cost += static_cast<int>(glyph(want.character).size());
      cost += gap > 4 ? 5 : gap;
      if (want.attribute != attribute) cost += 5;
      attribute = want.attribute;
      gap = 0;
    }
  }
  return cost;
}

// Each run of equal scrolls is done by the terminal when that is cheaper than
// redrawing: the known picture with this run and all later ones applied is
// compared with the picture with only the later ones applied.
void Painter::apply_scrolls(const VideoMemory& vm, std::string& out) {
  std::vector<ScrollRun> runs;
  for (const ScrollRecord& s : vm.scrolls) {
    if (!runs.empty() && runs.back().scroll.top == s.top &&
        runs.back().scroll.bottom == s.bottom &&
        runs.back().scroll.blank_attribute == s.blank_attribute)
      ++runs.back().lines;
    else
      runs.push_back({s, 1});
  }
  // Many different runs: only the last ones are considered (the comparison
  // grows with the square of their number); the diff does the rest.
  constexpr std::size_t kMostRuns = 32;
  std::size_t first = runs.size() > kMostRuns ? runs.size() - kMostRuns : 0;
  for (std::size_t i = first; i < runs.size(); ++i) {
    int bottom = 0;
    if (!scroll_fits(runs[i].scroll, &bottom)) continue;
    Picture without = shown_;
    for (std::size_t j = i + 1; j < runs.size(); ++j) scroll_picture(without, runs[j]);
    Picture with = shown_;
    for (std::size_t j = i; j < runs.size(); ++j) scroll_picture(with, runs[j]);

    int cost = 1 + std::min(runs[i].lines, bottom - runs[i].scroll.top + 1);
    if (!sgr_known_ || sgr_ != runs[i].scroll.blank_attribute) cost += 5;
    if (!region_known_ || region_top_ != runs[i].scroll.top || region_bottom_ != bottom)
      cost += 12;
    if (estimate_diff(with, vm) + cost < estimate_diff(without, vm)) emit_scroll(runs[i], out);
  }
}

void Painter::emit_scroll(const ScrollRun& run, std::string& out) {
  int bottom = 0;
  const ScrollRecord& s = run.scroll;
  if (!scroll_fits(s, &bottom)) return;
  set_sgr(s.blank_attribute, out);  // the erased rows take it
  if (!region_known_ || region_top_ != s.top || region_bottom_ != bottom) {
    out += "\x1b[";
    if (s.top != 1 || bottom != rows_) {
      append_number(out, s.top);
      out += ';';
      append_number(out, bottom);
    }
    out += 'r';
    region_known_ = true;
    region_top_ = s.top;
    region_bottom_ = bottom;
    cursor_known_ = false;  // DECSTBM homes the cursor; not relied upon
  }
  // LF only at column 1, so that ONLCR makes no difference.
  move_to(bottom, 1, out);
  out.append(static_cast<std::size_t>(std::min(run.lines, bottom - s.top + 1)), '\n');
  scroll_picture(shown_, run);
}

void Painter::draw_differences(const VideoMemory& vm, std::string& out) {
  for (int r = 1; r <= painted_rows(); ++r)
    for (int c = 1; c <= painted_columns(); ++c) {
      Cell want = normal(vm.at(r, c));
      if (at(shown_, r, c) == want) continue;
      move_to(r, c, out);
      put_cell(r, c, want, out);
    }
}

void Painter::put_cell(int row, int column, Cell cell, std::string& out) {
  set_sgr(cell.attribute, out);
  out += glyph(cell.character);
  at(shown_, row, column) = cell;
  // At the terminal's last column the wrap is pending, which terminals
  // handle differently: from there only absolute moves.
  if (column >= cols_) {
    cursor_known_ = false;
  } else {
    cursor_column_ = column + 1;
  }
}

// Cursor from `from` to `to` on the same row, the cursor's row being `row`.
void Painter::append_horizontal(int row, int from, int to, std::string& s) const {
  if (to > from) {
    int k = to - from;
    std::size_t forward = k == 1 ? 3 : 4 + (k >= 10);
    // Rewriting the cells in between is shorter when they carry the current
    // colours.
    if (sgr_known_ && row <= kScreenRows && to <= kScreenColumns + 1) {
      std::size_t length = 0;
      bool usable = true;
      for (int c = from; c < to && usable; ++c) {
        const Cell& cell = at(shown_, row, c);
        length += glyph(cell.character).size();
        usable = cell.attribute == sgr_ && length < forward;
      }
      if (usable) {
        for (int c = from; c < to; ++c) s += glyph(at(shown_, row, c).character);
        return;
      }
    }
    append_csi(s, k, 'C');
  } else if (to < from) {
    int k = from - to;
    if (k <= 3)
      s.append(static_cast<std::size_t>(k), '\b');
    else
      append_csi(s, k, 'D');
  }
}

void Painter::move_to(int row, int column, std::string& out) {
  if (cursor_known_ && cursor_row_ == row && cursor_column_ == column) return;
  std::string best = absolute_move(row, column);
  if (cursor_known_ && region_known_) {
    auto consider = [&](std::string vertical, int from_column) {
      if (vertical.size() >= best.size()) return;
      append_horizontal(row, from_column, column, vertical);
      if (vertical.size() < best.size()) best = std::move(vertical);
    };
    const int r0 = cursor_row_;
    if (row == r0) {
      consider("", cursor_column_);
      consider("\r", 1);
    } else {
      // LF at the region's bottom or the terminal's last row would scroll;
      // CUD and CUU stop at the region's margins.
      bool line_feed = row == r0 + 1 && r0 < rows_ && r0 != region_bottom_;
      bool vertical =
          row > r0 ? !(r0 <= region_bottom_ && row > region_bottom_)
                   : !(r0 >= region_top_ && row < region_top_);
      if (line_feed) consider("\r\n", 1);
      if (vertical) {
        std::string v;
        append_csi(v, row > r0 ? row - r0 : r0 - row, row > r0 ? 'B' : 'A');
        consider(v, cursor_column_);
        consider("\r" + v, 1);
      }
    }
  }
  out += best;
  cursor_known_ = true;
  cursor_row_ = row;
  cursor_column_ = column;
}

void Painter::set_sgr(uint8_t attribute, std::string& out) {
  if (sgr_known_ && sgr_ == attribute) return;
  std::string full = "\x1b[0;";
  append_number(full, kForegroundSgr[foreground_of(attribute)]);
  full += ';';
  append_number(full, kBackgroundSgr[background_of(attribute)]);
  if (blink_of(attribute)) full += ";5";
  full += 'm';

  if (sgr_known_) {
    std::string changes = "\x1b[";
    auto add = [&](int code) {
      if (changes.size() > 2) changes += ';';
      append_number(changes, code);
    };
    if (foreground_of(attribute) != foreground_of(sgr_))
      add(kForegroundSgr[foreground_of(attribute)]);
    if (background_of(attribute) != background_of(sgr_))
      add(kBackgroundSgr[background_of(attribute)]);
    if (blink_of(attribute) != blink_of(sgr_)) add(blink_of(attribute) ? 5 : 25);
    changes += 'm';
    if (changes.size() < full.size()) full = std::move(changes);
  }
  out += full;
  sgr_known_ = true;
  sgr_ = attribute;
}

void Painter::show_cursor(const VideoMemory& vm, std::string& out) {
  if (!vm.cursor_visible) return;  // hidden at the start of the paint
  move_to(std::clamp(vm.cursor_row, 1, painted_rows()),
          std::clamp(vm.cursor_column, 1, painted_columns()), out);
  if (cursor_visible_ != Tri::on) {
    out += "\x1b[?25h";
    cursor_visible_ = Tri::on;
  }
  if (cursor_shape_ != vm.cursor_shape) {
    // DECSCUSR: 3 blinking underline (normal), 1 blinking block (insert).
    out += vm.cursor_shape == CursorShape::insert ? "\x1b[1 q" : "\x1b[3 q";
    cursor_shape_ = vm.cursor_shape;
  }
}

}  // namespace qm
