#include "platform/painter.h"

#include <algorithm>
#include <vector>

#include "platform/pc_colours.h"

namespace qm {
namespace {

constexpr uint8_t kBlink = 0x80;

// The parts of a look besides the colours.
constexpr uint16_t kLookBlink = 0x0080;
constexpr uint16_t kLookBold = 0x0100;
constexpr uint16_t kLookReverse = 0x0200;
constexpr uint16_t kLookAttributes = kLookBlink | kLookBold | kLookReverse;
// A cell whose contents are not known (no erase of the whole screen): it
// never equals what a cell must show.
constexpr uint16_t kUnknownLook = 0xFFFF;

// The size notice: bright white on red, so that it stands out in every
// rendition (reverse and bold in monochrome).
constexpr uint8_t kNoticeAttribute = 0x4F;
constexpr int kNeededRows = kScreenRows - 1;  // row 25 is the function-key line
constexpr int kNeededColumns = kScreenColumns;

// The painter's rough cost model: what a cursor move, a rendition change
// and a new scroll region cost, in bytes, and how many unchanged cells
// between two changes are cheaper to step over with a move than to write.
constexpr int kEstimatedMoveBytes = 5;
constexpr int kEstimatedLookChangeBytes = 5;
constexpr int kEstimatedRegionBytes = 12;
constexpr int kLongestRewrittenGap = 4;
// Many different scroll runs: only the last ones are weighed (the
// comparison grows with the square of their number); the diff does the rest.
constexpr std::size_t kMostWeighedScrollRuns = 32;

int foreground_of(uint16_t look) { return look & 0x0F; }
int background_of(uint16_t look) { return (look >> 4) & 0x07; }

bool is_blank(Cell c) { return c.character == 0x00 || c.character == 0x20; }

// Glyphs without foreground pixels: such a cell shows only its background.
bool shows_background_only(uint8_t character) {
  return character == 0x20 || character == 0x00 || character == 0xFF;
}

constexpr uint16_t kLookBackground = 0x0070;

void append_parameter(std::string& list, const std::string& parameter) {
  if (parameter.empty()) return;
  if (!list.empty()) list += ';';
  list += parameter;
}

// The codes that switch on each attribute of `attributes`.
void append_attributes_on(const TerminalCaps& caps, uint16_t attributes, std::string& list) {
  if (attributes & kLookBold) append_parameter(list, caps.bold);
  if (attributes & kLookBlink) append_parameter(list, caps.blink);
  if (attributes & kLookReverse) append_parameter(list, caps.reverse);
}

}  // namespace

Painter::Painter(TerminalCaps caps) : caps_(std::move(caps)) {
  for (int a = 0; a < 256; ++a) looks_[a] = compute_look(static_cast<uint8_t>(a));
}

uint16_t Painter::compute_look(uint8_t attribute) const {
  if (!caps_.has_sgr()) return kDefaultLook;
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  uint16_t look = 0;
  if ((attribute & kBlink) && !caps_.blink.empty()) look |= kLookBlink;
  switch (caps_.colours) {
    case ColourMode::sixteen:
      look |= static_cast<uint16_t>(foreground | (background << 4));
      break;
    case ColourMode::eight:
      look |= static_cast<uint16_t>((foreground & 7) | (background << 4));
      if ((foreground & 8) && !caps_.bold.empty()) look |= kLookBold;
      break;
    case ColourMode::none:
      if (background != 0 && !caps_.reverse.empty()) look |= kLookReverse;
      if ((foreground & 8) && !caps_.bold.empty()) look |= kLookBold;
      // Black background, normal foreground: the terminal's own rendition.
      if (look == 0) look = kDefaultLook;
      break;
  }
  return look;
}

void Painter::set_terminal_size(int rows, int cols) {
  rows = std::max(rows, 1);
  cols = std::max(cols, 1);
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  build_size_notice();
  invalidate();
}

void Painter::build_size_notice() {
  notice_.clear();
  if (rows_ >= kNeededRows && cols_ >= kNeededColumns) return;
  notice_ = {"Terminal too small", "needs " + std::to_string(kNeededColumns) + "x" +
                                       std::to_string(kNeededRows),
             "now " + std::to_string(cols_) + "x" + std::to_string(rows_)};
  std::size_t width = 0;
  for (const std::string& line : notice_) width = std::max(width, line.size());
  for (std::string& line : notice_) line = " " + line + std::string(width - line.size() + 1, ' ');
}

// The notice stands on the last rows the terminal has, from column 1.
std::optional<Cell> Painter::size_notice_at(int row, int column) const {
  const int first_row = std::max(1, painted_rows() - static_cast<int>(notice_.size()) + 1);
  const int index = row - first_row;
  if (index < 0 || index >= static_cast<int>(notice_.size())) return std::nullopt;
  const std::string& line = notice_[index];
  if (column < 1 || column > static_cast<int>(line.size())) return std::nullopt;
  return Cell{static_cast<uint8_t>(line[column - 1]), kNoticeAttribute};
}

void Painter::invalidate() {
  contents_known_ = false;
  cursor_known_ = false;
  look_known_ = false;
  region_known_ = false;
  cursor_visible_ = Tri::unknown;
  cursor_shape_.reset();
}

int Painter::painted_rows() const { return std::min(rows_, kScreenRows); }
int Painter::painted_columns() const { return std::min(cols_, kScreenColumns); }

Painter::Shown Painter::wanted(const VideoMemory& vm, int row, int column) const {
  if (!notice_.empty()) {
    if (std::optional<Cell> notice = size_notice_at(row, column))
      return Shown{notice->character, looks_[notice->attribute]};
  }
  const Cell cell = vm.at(row, column);
  // A blank cell shows the same whether its character is 00h or 20h.
  return Shown{cell.character == 0x00 ? uint8_t{0x20} : cell.character, looks_[cell.attribute]};
}

// What a cell with this glyph and look shows: all of the look, or for a
// glyph without foreground pixels only what makes its background.
uint16_t Painter::visible_look(uint8_t character, uint16_t look) const {
  if (!shows_background_only(character) || look == kDefaultLook || look == kUnknownLook)
    return look;
  if (caps_.colours == ColourMode::none) {
    // Reverse video shows the foreground colour, which bold may brighten;
    // without it the terminal's own background shows.
    if (!(look & kLookReverse)) return kDefaultLook;
    return static_cast<uint16_t>(look & (kLookReverse | kLookBold));
  }
  return static_cast<uint16_t>(look & kLookBackground);
}

bool Painter::shows_as(int row, int column, const Shown& shown, const Shown& want) const {
  if (shown == want) return true;
  if (shown.character != want.character || under_cursor(row, column)) return false;
  return visible_look(want.character, shown.look) == visible_look(want.character, want.look);
}

uint16_t Painter::look_for(int row, int column, const Shown& want) const {
  if (look_known_ && shows_as(row, column, Shown{want.character, look_}, want)) return look_;
  return want.look;
}

bool Painter::erases_with_current_look() const {
  return caps_.colours != ColourMode::none && caps_.back_colour_erase;
}

uint16_t Painter::erase_look(uint8_t blank_attribute) const {
  return erases_with_current_look() ? looks_[blank_attribute] : kDefaultLook;
}

std::string Painter::hand_back(const VideoMemory& vm) const {
  std::string s;
  if (!caps_.addressable) return s;
  if (caps_.has_sgr()) TerminalCaps::append_sgr(caps_.reset, s);
  if (caps_.scroll_region) s += "\x1b[r";
  caps_.append_cursor_address(std::clamp(vm.cursor_row, 1, kScreenRows),
                              std::clamp(vm.cursor_column, 1, kScreenColumns), s);
  s += caps_.show_cursor;
  caps_.append_original_cursor_shape(original_style_, s);
  return s;
}

std::string Painter::emergency_restore() const {
  std::string s;
  if (!caps_.addressable) return s;
  if (caps_.scroll_region) s += "\x1b[r";
  if (caps_.has_sgr()) TerminalCaps::append_sgr(caps_.reset, s);
  s += caps_.show_cursor;
  caps_.append_original_cursor_shape(original_style_, s);
  return s;
}

void Painter::paint(VideoMemory& vm, std::string& out) {
  if (vm.drawn && caps_.addressable) {
    cursor_cell_row_ = vm.cursor_visible ? std::clamp(vm.cursor_row, 1, painted_rows()) : 0;
    cursor_cell_column_ =
        vm.cursor_visible ? std::clamp(vm.cursor_column, 1, painted_columns()) : 0;
    // Asked before the painter sets a shape of its own.
    if (ask_cursor_style_ && !cursor_style_asked_ &&
        caps_.shape_control == CursorShapeControl::decscusr) {
      out += kCursorStyleRequest;
      cursor_style_asked_ = true;
    }
    hide_cursor(vm, out);  // before drawing, so that it does not run across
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

// Unknown contents: erase the whole terminal, with the colours of the most
// common blank where erased cells take them, then only the other cells need
// drawing.
void Painter::clear_all(const VideoMemory& vm, std::string& out) {
  if (keep_screen_lines_) {
    // From wherever the cursor stands, one line feed per row reaches the
    // bottom and then scrolls every row that had something above it. With
    // ONLCR they move the cursor to column 1 too, which does no harm: the
    // absolute move below places it.
    for (int i = 0; i < rows_; ++i) out += caps_.scroll_forward;
    keep_screen_lines_ = false;
  }
  uint16_t look = kDefaultLook;
  if (erases_with_current_look()) {
    std::array<int, 256> counts{};
    for (int r = 1; r <= painted_rows(); ++r)
      for (int c = 1; c <= painted_columns(); ++c) {
        Cell cell = vm.at(r, c);
        if (is_blank(cell)) ++counts[cell.attribute];
      }
    uint8_t blank = 0x07;
    for (int a = 0; a < 256; ++a)
      if (counts[a] > counts[blank]) blank = static_cast<uint8_t>(a);
    look = looks_[blank];
  }
  set_look(look, out);
  if (caps_.scroll_region) out += "\x1b[r";
  region_known_ = true;  // without a region capability none is ever set
  region_top_ = 1;
  region_bottom_ = rows_;
  caps_.append_cursor_address(1, 1, out);
  cursor_known_ = true;
  cursor_row_ = 1;
  cursor_column_ = 1;
  if (caps_.erase_display) {
    out += "\x1b[J";
    shown_.fill(Shown{0x20, look});
  } else {
    shown_.fill(Shown{0x00, kUnknownLook});
  }
  contents_known_ = true;
}

// The part of a scroll that lies on the terminal; false when that is less
// than two rows (nothing a scroll region could do).
bool Painter::scroll_fits(const ScrollRecord& s, int* bottom) const {
  *bottom = std::min(s.bottom, painted_rows());
  return s.top >= 1 && s.top < *bottom;
}

// The same scroll as the terminal does it, `lines` times over. The rows
// scrolled in take the erase look (terminals differ in how much of the
// rendition an erased cell keeps beyond the background, but a blank shows
// only that).
void Painter::scroll_picture(Picture& p, const ScrollRun& run, uint16_t look) const {
  int bottom = 0;
  if (!scroll_fits(run.scroll, &bottom)) return;
  int lines = std::min(run.lines, bottom - run.scroll.top + 1);
  auto first = p.begin() + (run.scroll.top - 1) * kScreenColumns;
  auto last = p.begin() + bottom * kScreenColumns;
  std::copy(first + lines * kScreenColumns, last, first);
  std::fill(last - lines * kScreenColumns, last, Shown{0x20, look});
}

// The look the rows scrolled in get: the erase look, or the current look
// where the terminal erases with it and its blanks show the same.
uint16_t Painter::scroll_look(const ScrollRun& run) const {
  const uint16_t look = erase_look(run.scroll.blank_attribute);
  if (erases_with_current_look() && look_known_ &&
      visible_look(0x20, look_) == visible_look(0x20, look))
    return look_;
  return look;
}

// A rough count of the bytes the diff from `shown` to the video memory takes:
// the glyphs, a cursor move per run, a rendition change per change of look.
int Painter::estimate_diff(const Picture& shown, const VideoMemory& vm) const {
  int cost = 0;
  for (int r = 1; r <= painted_rows(); ++r) {
    int gap = kLongestRewrittenGap + 1;  // the first change on a row needs a move
    int look = -1;
    for (int c = 1; c <= painted_columns(); ++c) {
      Shown want = wanted(vm, r, c);
      if (shows_as(r, c, at(shown, r, c), want)) {
        ++gap;
        continue;
      }
      cost += static_cast<int>(glyph(want.character).size());
      cost += gap > kLongestRewrittenGap ? kEstimatedMoveBytes : gap;
      if (want.look != look) cost += kEstimatedLookChangeBytes;
      look = want.look;
      gap = 0;
    }
  }
  return cost;
}

// Each run of equal scrolls is done by the terminal when that is cheaper than
// redrawing: the known picture with this run and all later ones applied is
// compared with the picture with only the later ones applied.
void Painter::apply_scrolls(const VideoMemory& vm, std::string& out) {
  if (!caps_.scroll_region) return;
  std::vector<ScrollRun> runs;
  for (const ScrollRecord& s : vm.scrolls) {
    if (!runs.empty() && runs.back().scroll.top == s.top &&
        runs.back().scroll.bottom == s.bottom &&
        runs.back().scroll.blank_attribute == s.blank_attribute)
      ++runs.back().lines;
    else
      runs.push_back({s, 1});
  }
  std::size_t first = runs.size() > kMostWeighedScrollRuns ? runs.size() - kMostWeighedScrollRuns : 0;
  for (std::size_t i = first; i < runs.size(); ++i) {
    int bottom = 0;
    if (!scroll_fits(runs[i].scroll, &bottom)) continue;
    Picture without = shown_;
    for (std::size_t j = i + 1; j < runs.size(); ++j)
      scroll_picture(without, runs[j], scroll_look(runs[j]));
    Picture with = shown_;
    for (std::size_t j = i; j < runs.size(); ++j)
      scroll_picture(with, runs[j], scroll_look(runs[j]));

    int cost = 1 + std::min(runs[i].lines, bottom - runs[i].scroll.top + 1);
    if (!look_known_ || look_ != scroll_look(runs[i])) cost += kEstimatedLookChangeBytes;
    if (!region_known_ || region_top_ != runs[i].scroll.top || region_bottom_ != bottom)
      cost += kEstimatedRegionBytes;
    if (estimate_diff(with, vm) + cost < estimate_diff(without, vm)) emit_scroll(runs[i], out);
  }
}

void Painter::emit_scroll(const ScrollRun& run, std::string& out) {
  int bottom = 0;
  const ScrollRecord& s = run.scroll;
  if (!scroll_fits(s, &bottom)) return;
  const uint16_t look = scroll_look(run);
  set_look(look, out);  // the rows scrolled in take it
  if (!region_known_ || region_top_ != s.top || region_bottom_ != bottom) {
    caps_.append_scroll_region(s.top, bottom, rows_, out);
    region_known_ = true;
    region_top_ = s.top;
    region_bottom_ = bottom;
    cursor_known_ = false;  // DECSTBM homes the cursor; not relied upon
  }
  // LF only at column 1, so that ONLCR makes no difference.
  move_to(bottom, 1, out);
  out.append(static_cast<std::size_t>(std::min(run.lines, bottom - s.top + 1)), '\n');
  scroll_picture(shown_, run, look);
}

void Painter::draw_differences(const VideoMemory& vm, std::string& out) {
  for (int r = 1; r <= painted_rows(); ++r)
    for (int c = 1; c <= painted_columns();) {
      if (shows_wanted(vm, r, c)) {
        ++c;
        continue;
      }
      // An erase puts this cell right and maybe more: they are looked at
      // again, the cell under the cursor may still need its foreground.
      if (erase_from(vm, r, c, out)) continue;
      move_to(r, c, out, true);
      put_cell(r, c, wanted(vm, r, c), out);
      ++c;
    }
}

// Where the cursor stands after a glyph is written at (row, column).
Painter::CursorPlace Painter::place_after_writing(int row, int column) const {
  if (column < cols_) return {true, row, column + 1};
  if (!caps_.auto_margins) return {true, row, cols_};
  if (!caps_.deferred_wrap) return {};  // wrapped, or scrolled on the last row
  return {true, row, cols_ + 1};
}

// The cell at (row, column) is to be a blank and is not yet: erases it,
// and the blanks that follow it on the row (or on the rest of the screen),
// when an erase costs fewer bytes than writing them and fills them with
// what they must show. True when it erased.
bool Painter::erase_from(const VideoMemory& vm, int row, int column, std::string& out) {
  const Shown want = wanted(vm, row, column);
  if (want.character != 0x20) return false;
  // With colour erase the erased cells take the current look (kept where
  // its blanks show the same); without it the terminal's default colours,
  // set by a reset first so that no attribute of the rendition lingers.
  const uint16_t look = erases_with_current_look() ? look_for(row, column, want) : kDefaultLook;
  if (!shows_as(row, column, Shown{0x20, look}, want)) return false;

  const uint16_t sight = visible_look(0x20, want.look);
  auto blank_like = [&](int r, int c) {
    const Shown w = wanted(vm, r, c);
    return w.character == 0x20 && visible_look(0x20, w.look) == sight;
  };
  const int columns = painted_columns();
  int end = column;  // the run of such blanks
  while (end < columns && blank_like(row, end + 1)) ++end;
  int last = column;  // its last cell that differs
  for (int c = column + 1; c <= end; ++c)
    if (!shows_wanted(vm, row, c)) last = c;
  int next = 0;  // the next cell after the run that differs
  for (int c = end + 1; c <= columns && next == 0; ++c)
    if (!shows_wanted(vm, row, c)) next = c;
  auto onward = [&](const CursorPlace& from) -> std::size_t {
    return next == 0 ? 0 : plan_move(from, row, next, true).bytes.size();
  };

  const std::size_t blank_bytes = glyph(0x20).size();
  const std::size_t written = plan_move(cursor_place(), row, column, true).bytes.size() +
                              look_bytes(look_for(row, column, want)).size() +
                              static_cast<std::size_t>(last - column + 1) * blank_bytes +
                              onward(place_after_writing(row, last));
  const std::size_t reach =
      plan_move(cursor_place(), row, column, false).bytes.size() + look_bytes(look).size();

  // Erases reach the terminal's right edge (and bottom): only where that
  // is the screen's.
  const bool to_row_end = end == columns && columns == cols_;
  enum class Erase : uint8_t { none, characters, line, display } choice = Erase::none;
  std::size_t best = written;
  std::string sequence;
  if (caps_.erase_characters) {
    std::string ech;
    TerminalCaps::append_csi(last - column + 1, 'X', ech);
    const std::size_t cost = reach + ech.size() + onward(CursorPlace{true, row, column});
    if (cost < best) {
      best = cost;
      choice = Erase::characters;
      sequence = std::move(ech);
    }
  }
  if (to_row_end && caps_.erase_line && reach + 3 < best) {
    best = reach + 3;
    choice = Erase::line;
    sequence = "\x1b[K";
  }
  // The rest of the screen too, when its rows must all be such blanks and
  // some are not yet: one erase for them all.
  if (to_row_end && caps_.erase_display && rows_ == painted_rows()) {
    bool rest_blank = true, rest_differs = false;
    for (int r = row + 1; r <= rows_ && rest_blank; ++r)
      for (int c = 1; c <= columns && rest_blank; ++c) {
        rest_blank = blank_like(r, c);
        rest_differs = rest_differs || !shows_wanted(vm, r, c);
      }
    if (rest_blank && rest_differs) {
      choice = Erase::display;
      sequence = "\x1b[J";
    }
  }
  if (choice == Erase::none) return false;

  set_look(look, out);
  move_to(row, column, out);
  out += sequence;
  const Shown erased{0x20, look};
  const int through = choice == Erase::characters ? last : columns;
  for (int c = column; c <= through; ++c) at(shown_, row, c) = erased;
  if (choice == Erase::display)
    for (int r = row + 1; r <= painted_rows(); ++r)
      for (int c = 1; c <= columns; ++c) at(shown_, r, c) = erased;
  return true;
}

void Painter::put_cell(int row, int column, Shown cell, std::string& out) {
  const uint16_t look = look_for(row, column, cell);
  set_look(look, out);
  out += glyph(cell.character);
  at(shown_, row, column) = Shown{cell.character, look};
  const CursorPlace after = place_after_writing(row, column);
  cursor_known_ = after.known;
  cursor_row_ = after.row;
  cursor_column_ = after.column;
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

// One SGR that sets the look from the reset state.
std::string Painter::full_sgr(uint16_t look) const {
  std::string parameters = caps_.reset;
  if (look == kDefaultLook) {
    std::string s;
    TerminalCaps::append_sgr(parameters == "0" ? "" : parameters, s);
    return s;
  }
  if (caps_.colours == ColourMode::sixteen) {
    append_parameter(parameters, caps_.foreground[ansi_from_pc(foreground_of(look))]);
  } else if (caps_.colours == ColourMode::eight) {
    append_parameter(parameters, caps_.foreground[ansi_from_pc(foreground_of(look) & 7)]);
  }
  if (caps_.colours != ColourMode::none)
    append_parameter(parameters, caps_.background[ansi_from_pc(background_of(look))]);
  append_attributes_on(caps_, look, parameters);
  std::string s;
  TerminalCaps::append_sgr(parameters, s);
  return s;
}

// The SGR that changes the look `from` into `to` without a reset, where
// nothing is to be switched off (the terminal's entry only has the codes
// that switch attributes on).
std::optional<std::string> Painter::sgr_changes(uint16_t from, uint16_t to) const {
  if (to == kDefaultLook) return std::nullopt;
  const uint16_t from_attributes = from == kDefaultLook ? 0 : (from & kLookAttributes);
  const uint16_t switched_off = from_attributes & ~to & kLookAttributes;
  if (switched_off & ~kLookBlink) return std::nullopt;
  if ((switched_off & kLookBlink) && caps_.blink_off.empty()) return std::nullopt;
  std::string parameters;
  if (caps_.colours != ColourMode::none) {
    const bool from_default = from == kDefaultLook;
    const int foreground = foreground_of(to) & (caps_.colours == ColourMode::eight ? 7 : 15);
    if (from_default || foreground_of(from) != foreground_of(to))
      append_parameter(parameters, caps_.foreground[ansi_from_pc(foreground)]);
    if (from_default || background_of(from) != background_of(to))
      append_parameter(parameters, caps_.background[ansi_from_pc(background_of(to))]);
  }
  const uint16_t switched_on = (to & kLookAttributes) & ~from_attributes;
  append_attributes_on(caps_, switched_on, parameters);
  if (switched_off & kLookBlink) append_parameter(parameters, caps_.blink_off);
  std::string s;
  TerminalCaps::append_sgr(parameters, s);
  return s;
}

// The SGR that makes the current look `look`; empty when it already is.
std::string Painter::look_bytes(uint16_t look) const {
  if ((look_known_ && look_ == look) || !caps_.has_sgr()) return {};
  std::string best = full_sgr(look);
  if (look_known_) {
    std::optional<std::string> changes = sgr_changes(look_, look);
    if (changes && changes->size() < best.size()) best = std::move(*changes);
  }
  return best;
}

void Painter::set_look(uint16_t look, std::string& out) {
  out += look_bytes(look);
  look_known_ = true;
  look_ = look;
}

void Painter::hide_cursor(const VideoMemory& vm, std::string& out) {
  if (vm.cursor_visible || cursor_visible_ == Tri::off || caps_.hide_cursor.empty()) return;
  out += caps_.hide_cursor;
  cursor_visible_ = Tri::off;
  forget_pending_wrap();
}

void Painter::show_cursor(const VideoMemory& vm, std::string& out) {
  if (!vm.cursor_visible) return;  // hidden at the start of the paint
  move_to(std::clamp(vm.cursor_row, 1, painted_rows()),
          std::clamp(vm.cursor_column, 1, painted_columns()), out);
  if (!caps_.show_cursor.empty() && cursor_visible_ != Tri::on) {
    out += caps_.show_cursor;
    cursor_visible_ = Tri::on;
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
