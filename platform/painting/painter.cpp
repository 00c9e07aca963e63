// The diff at the painter's centre: what differs between the terminal and
// the video memory, sent cell by cell with erases where they are cheaper;
// moves, looks and scrolls are asked of their own files.

#include "platform/painting/painter.h"

#include <algorithm>
#include <vector>

#include "platform/painting/painter_internal.h"
#include "platform/text/pc_colours.h"

namespace qm {

using namespace painting;

Painter::Painter(TerminalCaps caps) { set_caps(std::move(caps)); }

void Painter::set_caps(TerminalCaps caps) {
  caps_ = std::move(caps);
  for (int a = 0; a < 256; ++a) looks_[a] = compute_look(static_cast<uint8_t>(a));
  invalidate();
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

void Painter::invalidate() {
  contents_known_ = false;
  cursor_known_ = false;
  look_known_ = false;
  region_known_ = false;
  cursor_visible_ = Visibility::unknown;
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

// Without colour erase, erased cells take the terminal's own background
// whatever the rendition: a current look whose blanks show that background
// (the default background, or in monochrome no reverse video) erases as
// well as the reset does.
bool Painter::current_look_erases_to_default() const {
  return look_known_ && !erases_with_current_look() && look_ != kUnknownLook &&
         look_ != kDefaultLook && visible_look(0x20, look_) == visible_look(0x20, kDefaultLook);
}

uint16_t Painter::erase_look(uint8_t blank_attribute) const {
  return erases_with_current_look() ? looks_[blank_attribute] : kDefaultLook;
}

void Painter::paint(VideoMemory& vm, std::string& out) {
  if (vm.drawn && caps_.addressable) {
    cursor_cell_row_ = vm.cursor_visible ? std::clamp(vm.cursor_row, 1, painted_rows()) : 0;
    cursor_cell_column_ =
        vm.cursor_visible ? std::clamp(vm.cursor_column, 1, painted_columns()) : 0;
    if (!keypad_mode_sent_) {
      out += caps_.keypad_on;
      keypad_mode_sent_ = true;
    }
    if (cursor_colour_sent_ != caps_.cursor_colour) {
      out += caps_.cursor_colour;
      cursor_colour_sent_ = caps_.cursor_colour;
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
    uint8_t blank = kDefaultAttribute;
    for (int a = 0; a < 256; ++a)
      if (counts[a] > counts[blank]) blank = static_cast<uint8_t>(a);
    look = looks_[blank];
  }
  set_look(look, out);
  caps_.append_scroll_region_reset(out);
  region_known_ = true;  // without a region capability none is ever set
  region_top_ = 1;
  region_bottom_ = rows_;
  caps_.append_cursor_address(1, 1, out);
  cursor_known_ = true;
  cursor_row_ = 1;
  cursor_column_ = 1;
  if (caps_.erase_display) {
    caps_.append_erase_display(out);
    shown_.fill(Shown{0x20, look});
  } else {
    shown_.fill(Shown{0x00, kUnknownLook});
  }
  contents_known_ = true;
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
      const Shown want = wanted(vm, r, c);
      const int count = repeat_run(vm, r, c, want);
      put_cell(r, c, want, out);
      if (count > 1) repeat_last(r, c, count, out);
      c += count;
    }
}

// The bytes that write `count` cells of one glyph: each in turn, or the
// glyph and a repeat of it where the terminal has one and that is shorter.
std::size_t Painter::run_bytes(uint8_t character, int count) const {
  const std::size_t each = glyph(character).size() * static_cast<std::size_t>(count);
  if (!caps_.repeat || count < 2) return each;
  std::string repeat;
  caps_.append_repeat(count - 1, repeat);
  return std::min(each, glyph(character).size() + repeat.size());
}

// How many cells from (row, column) on, where `want` is to be written, to
// write with one glyph and a repeat of it: those that show right in the
// look it is written with, up to the last of them that differs; 1 where
// writing them one by one costs no more.
int Painter::repeat_run(const VideoMemory& vm, int row, int column, const Shown& want) const {
  if (!caps_.repeat) return 1;
  const Shown written{want.character, look_for(row, column, want)};
  int last = column;
  for (int c = column + 1; c <= painted_columns(); ++c) {
    const Shown w = wanted(vm, row, c);
    if (w.character != want.character || !shows_as(row, c, written, w)) break;
    if (!shows_as(row, c, at(shown_, row, c), w)) last = c;
  }
  // A repeat that stops one cell short of the last column leaves some
  // terminals (libvterm) with the wrap pending, as if it had filled it: the
  // last cell of such a run is written by itself.
  if (last == cols_ - 1) --last;
  const int count = last - column + 1;
  const std::size_t each = glyph(want.character).size() * static_cast<std::size_t>(count);
  return count > 1 && run_bytes(want.character, count) < each ? count : 1;
}

// The glyph just written at (row, column) again over the next count - 1
// cells, in the same look.
void Painter::repeat_last(int row, int column, int count, std::string& out) {
  caps_.append_repeat(count - 1, out);
  const Shown written = at(shown_, row, column);
  const int last = column + count - 1;
  for (int c = column + 1; c <= last; ++c) at(shown_, row, c) = written;
  const CursorPlace after = place_after_writing(row, last);
  cursor_known_ = after.known;
  cursor_row_ = after.row;
  cursor_column_ = after.column;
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
  // set by a reset first so that no attribute of the rendition lingers,
  // unless the current look has the default background already.
  const uint16_t look = erases_with_current_look()          ? look_for(row, column, want)
                        : current_look_erases_to_default() ? look_
                                                           : kDefaultLook;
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

  const std::size_t written = plan_move(cursor_place(), row, column, true).bytes.size() +
                              look_bytes(look_for(row, column, want)).size() +
                              run_bytes(0x20, last - column + 1) +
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
  if (to_row_end && caps_.erase_line && reach + caps_.erase_line_size() < best) {
    best = reach + caps_.erase_line_size();
    choice = Erase::line;
    sequence.clear();
    caps_.append_erase_line(sequence);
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
      sequence.clear();
      caps_.append_erase_display(sequence);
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

}  // namespace qm
