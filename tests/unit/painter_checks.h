// What the painter's tests check a paint against: how a terminal of given
// capabilities shows each attribute, whether an emulated terminal shows the
// video memory cell for cell, where the cursor must be, which controls the
// capabilities allow, and the capability sets of the kinds of terminal the
// painter meets. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/painting/painter.h"
#include "platform/text/cp437.h"
#include "vterm_screen.h"

namespace qm::testing {

// The terminal's indexed colour that shows each PC colour.
inline constexpr int kShownAs[16] = {
    0,   // black
    4,   // blue
    2,   // green
    6,   // cyan
    1,   // red
    5,   // magenta
    3,   // brown: the terminal's dark yellow
    7,   // light grey
    8,   // dark grey
    12,  // light blue
    10,  // light green
    14,  // light cyan
    9,   // light red
    13,  // light magenta
    11,  // yellow
    15,  // bright white
};
inline int indexed_colour(int pc) { return kShownAs[pc]; }

// How a terminal with these capabilities shows an attribute: its colours
// (-1 the terminal's default, which stands for black where the terminal's
// own background is dark) and attributes.
struct Rendition {
  int foreground, background;
  bool bold, blink, reverse;
  bool operator==(const Rendition&) const = default;
};

inline Rendition rendition_of(uint8_t attribute, const TerminalCaps& caps) {
  const int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
  const bool blink = (attribute & 0x80) != 0 && !caps.blink.empty();
  const bool bold = fg >= 8 && !caps.bold.empty();
  const int background = bg == 0 && caps.default_background_black ? -1 : indexed_colour(bg);
  switch (caps.colours) {
    case ColourMode::sixteen: return {indexed_colour(fg), background, false, blink, false};
    case ColourMode::eight: return {indexed_colour(fg & 7), background, bold, blink, false};
    case ColourMode::none: break;
  }
  return {-1, -1, bold, blink, bg != 0 && !caps.reverse.empty()};
}

// What of a rendition a glyph without foreground pixels (00h, 20h, FFh)
// shows: its background; in reverse video the foreground colour that takes
// its place, which bold may brighten.
inline Rendition background_part(Rendition r) {
  constexpr int kNotShown = -3;
  if (r.reverse) return {r.foreground, r.background, r.bold, false, true};
  return {kNotShown, r.background, false, false, false};
}

inline bool shows_background_only(uint8_t character) {
  return character == 0x00 || character == 0x20 || character == 0xFF;
}

// The emulated terminal shows the video memory cell for cell, in the part of
// it that lies on the terminal, as the painter's terminal renders it, with
// the painter's size notice where it has one. A blank's foreground and
// blink do not show, except under the visible cursor on a terminal with
// colour erase (on one without, erased blanks show the terminal's own
// colours under the cursor anyway).
inline ::testing::AssertionResult shows(const VtermScreen& term, const VideoMemory& vm,
                                 const Painter& painter = Painter()) {
  int rows = std::min(term.rows(), kScreenRows);
  int cols = std::min(term.columns(), kScreenColumns);
  const int cursor_row = std::clamp(vm.cursor_row, 1, rows);
  const int cursor_col = std::clamp(vm.cursor_column, 1, cols);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      Cell want = painter.size_notice_at(r, c).value_or(vm.at(r, c));
      VtermScreen::Cell got = term.cell(r, c);
      char32_t glyph = cp437_to_unicode(want.character);
      Rendition expected = rendition_of(want.attribute, painter.caps());
      Rendition seen{got.foreground, got.background, got.bold, got.blink, got.reverse};
      const bool cursor_here = vm.cursor_visible && r == cursor_row && c == cursor_col &&
                               painter.caps().back_colour_erase;
      if (shows_background_only(want.character) && !cursor_here) {
        expected = background_part(expected);
        seen = background_part(seen);
      }
      if (got.character != glyph || got.width != 1 || seen != expected || got.underline) {
        return ::testing::AssertionFailure()
               << "cell (" << r << ", " << c << "): want U+" << std::hex
               << static_cast<uint32_t>(glyph) << std::dec << " fg " << expected.foreground
               << " bg " << expected.background << " bold " << expected.bold << " blink "
               << expected.blink << " reverse " << expected.reverse << ", got U+" << std::hex
               << static_cast<uint32_t>(got.character) << std::dec << " fg " << seen.foreground
               << " bg " << seen.background << " bold " << seen.bold << " blink " << seen.blink
               << " reverse " << seen.reverse << " width " << got.width;
      }
    }
  return ::testing::AssertionSuccess();
}

// The cursor as the video memory has it, as far as the terminal can show
// it: hidden only where it can be hidden, its shape only where DECSCUSR
// sets it.
inline ::testing::AssertionResult cursor_matches(const VtermScreen& term, const VideoMemory& vm,
                                          const TerminalCaps& caps = TerminalCaps::xterm()) {
  if (!vm.cursor_visible) {
    if (term.cursor_visible() && !caps.hide_cursor.empty())
      return ::testing::AssertionFailure() << "cursor shown";
    return ::testing::AssertionSuccess();
  }
  if (caps.shape_control != CursorShapeControl::decscusr) {
    int row = std::clamp(vm.cursor_row, 1, std::min(term.rows(), kScreenRows));
    int col = std::clamp(vm.cursor_column, 1, std::min(term.columns(), kScreenColumns));
    if (!term.cursor_visible() || term.cursor_row() != row || term.cursor_column() != col)
      return ::testing::AssertionFailure()
             << "cursor: want (" << row << ", " << col << "), got (" << term.cursor_row() << ", "
             << term.cursor_column() << ") visible " << term.cursor_visible();
    return ::testing::AssertionSuccess();
  }
  int row = std::clamp(vm.cursor_row, 1, std::min(term.rows(), kScreenRows));
  int col = std::clamp(vm.cursor_column, 1, std::min(term.columns(), kScreenColumns));
  int shape = vm.cursor_shape == CursorShape::insert ? VTERM_PROP_CURSORSHAPE_BLOCK
                                                     : VTERM_PROP_CURSORSHAPE_UNDERLINE;
  if (!term.cursor_visible() || term.cursor_row() != row || term.cursor_column() != col ||
      term.cursor_shape() != shape || !term.cursor_blinking()) {
    return ::testing::AssertionFailure()
           << "cursor: want (" << row << ", " << col << ") shape " << shape << ", got ("
           << term.cursor_row() << ", " << term.cursor_column() << ") visible "
           << term.cursor_visible() << " shape " << term.cursor_shape();
  }
  return ::testing::AssertionSuccess();
}

// The terminal the painter's tests paint on for these capabilities: one
// without colour erase has a light background, so that a cell left in its
// own colours shows wrong, unless it is known to be dark.
inline EmulatedTerminal emulated_for(const TerminalCaps& caps) {
  return {caps.back_colour_erase, !caps.back_colour_erase && !caps.default_background_black};
}

// A painter and the terminal it paints on.
struct Rig {
  explicit Rig(int rows = 25, int cols = 80, const TerminalCaps& caps = TerminalCaps::xterm())
      : painter(caps), term(rows, cols, emulated_for(caps)) {
    painter.set_terminal_size(rows, cols);
  }
  std::string paint(VideoMemory& vm) {
    std::string out;
    painter.paint(vm, out);
    term.feed(out);
    total += out.size();
    return out;
  }
  Painter painter;
  VtermScreen term;
  std::size_t total = 0;
};

// Capability sets of the kinds of terminal the painter meets, built by hand
// (the terminfo entries they stand for are read in the capabilities' tests).
inline TerminalCaps eight_colour_caps() {  // the Linux console
  TerminalCaps caps;
  caps.colours = ColourMode::eight;
  for (int i = 8; i < 16; ++i) caps.foreground[i].clear();
  caps.blink_off.clear();
  caps.shape_control = CursorShapeControl::linux_console;
  return caps;
}

inline TerminalCaps without_colour_erase_caps() {  // GNU screen
  TerminalCaps caps = eight_colour_caps();
  caps.back_colour_erase = false;
  caps.erase_characters = false;
  caps.shape_control = CursorShapeControl::none;
  return caps;
}

// tmux, which said its background is black.
inline TerminalCaps dark_without_colour_erase_caps() {
  TerminalCaps caps;
  caps.back_colour_erase = false;
  caps.default_background_black = true;
  return caps;
}

inline TerminalCaps monochrome_caps() {  // a VT220
  TerminalCaps caps;
  caps.colours = ColourMode::none;
  caps.foreground.fill("");
  caps.background.fill("");
  caps.blink_off.clear();
  caps.back_colour_erase = false;
  caps.shape_control = CursorShapeControl::none;
  return caps;
}

// Cursor addressing and a reset, nothing else: no relative moves, no
// region, no erases, no attributes, no cursor controls.
inline TerminalCaps bare_caps() {
  TerminalCaps caps = monochrome_caps();
  caps.cursor_up = caps.cursor_down = caps.cursor_forward = caps.cursor_back = false;
  caps.backspace_moves_left = caps.line_feed_moves_down = caps.scroll_region = false;
  caps.erase_line = caps.erase_characters = caps.erase_display = false;
  caps.bold.clear();
  caps.blink.clear();
  caps.reverse = "7";
  caps.hide_cursor.clear();
  caps.show_cursor.clear();
  return caps;
}

// Every control the bytes hold is one the capabilities have: a test of the
// painter's side of "only sequences the terminal knows".
inline ::testing::AssertionResult only_controls_of(const TerminalCaps& caps, std::string_view bytes) {
  auto fail = [&](std::size_t at, const char* why) {
    std::string shown;
    for (char c : bytes.substr(at, 16)) shown += c == '\x1b' ? std::string("\\e") : std::string(1, c);
    return ::testing::AssertionFailure() << why << " at " << at << ": " << shown;
  };
  std::vector<std::string> parameters;
  for (const std::string* p : {&caps.reset, &caps.bold, &caps.blink, &caps.reverse, &caps.blink_off})
    parameters.push_back(*p);
  for (const std::string& p : caps.foreground) parameters.push_back(p);
  for (const std::string& p : caps.background) parameters.push_back(p);
  if (caps.default_background_black) parameters.push_back("49");
  auto known_parameter = [&](std::string_view p) {
    return !p.empty() && std::find(parameters.begin(), parameters.end(), p) != parameters.end();
  };
  for (std::size_t at = 0; at < bytes.size();) {
    const char c = bytes[at];
    if (c == '\b' && !caps.backspace_moves_left) return fail(at, "BS");
    if (c == '\n' && !caps.line_feed_moves_down && caps.scroll_forward != "\n")
      return fail(at, "LF");
    if (c != '\x1b') {
      ++at;
      continue;
    }
    if (at + 1 >= bytes.size() || bytes[at + 1] != '[') return fail(at, "escape");
    std::size_t end = at + 2;
    while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
    if (end >= bytes.size()) return fail(at, "unfinished");
    std::string_view body = bytes.substr(at + 2, end - at - 2);
    std::string_view whole = bytes.substr(at, end - at + 1);
    bool allowed = false;
    switch (bytes[end]) {
      case 'H': allowed = caps.addressable; break;
      case 'A': allowed = caps.cursor_up; break;
      case 'B': allowed = caps.cursor_down; break;
      case 'C': allowed = caps.cursor_forward; break;
      case 'D': allowed = caps.cursor_back; break;
      case 'r': allowed = caps.scroll_region; break;
      case 'J': allowed = caps.erase_display && body.empty(); break;
      case 'K': allowed = caps.erase_line; break;
      case 'X': allowed = caps.erase_characters; break;
      case 'b': allowed = caps.repeat && at > 0 && bytes[at - 1] != '\x1b'; break;
      case 'q': allowed = caps.shape_control == CursorShapeControl::decscusr; break;
      case 'c': allowed = caps.shape_control == CursorShapeControl::linux_console; break;
      case 'l': allowed = whole == caps.hide_cursor; break;
      case 'h': allowed = whole == caps.show_cursor; break;
      case 'm': {
        allowed = true;
        std::size_t from = 0;
        if (body.empty()) allowed = caps.has_sgr();
        while (allowed && from < body.size()) {
          std::size_t to = body.find(';', from);
          if (to == std::string_view::npos) to = body.size();
          // 38;5;n and the like stay together: try the longest known run.
          std::size_t best = 0;
          for (std::size_t stop = to; stop <= body.size();) {
            if (known_parameter(body.substr(from, stop - from))) best = stop;
            if (stop == body.size()) break;
            std::size_t next = body.find(';', stop + 1);
            stop = next == std::string_view::npos ? body.size() : next;
          }
          allowed = best != 0;
          from = best + 1;
        }
        break;
      }
      default: break;
    }
    if (!allowed) return fail(at, "control");
    at = end + 1;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qm::testing
