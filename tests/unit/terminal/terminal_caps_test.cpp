#include "platform/terminal/terminal_caps.h"

#include <gtest/gtest.h>

#include <string>

#include "painter_fixtures.h"
#include "platform/painting/painter.h"

namespace qm {
namespace {

// What the terminfo entries of the terminals the operators use give.
struct EntryCase {
  // Also names the test instance, with '-' turned into '_', so no two rows may share a term.
  const char* term;
  ColourMode colours;
  bool colour_erase;
  CursorShapeControl shape;
  // The exact bytes expected, empty where the entry has none.
  const char* hide;
};

class TerminfoEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(TerminfoEntry, GivesItsCapabilities) {
  const EntryCase& c = GetParam();
  TerminalCaps caps = read_terminal_caps(c.term, false);
  EXPECT_TRUE(caps.addressable);
  EXPECT_EQ(caps.colours, c.colours);
  EXPECT_EQ(caps.back_colour_erase, c.colour_erase);
  EXPECT_EQ(caps.shape_control, c.shape);
  EXPECT_EQ(caps.hide_cursor, c.hide);
  EXPECT_TRUE(caps.scroll_region);
  EXPECT_TRUE(caps.erase_line);
  EXPECT_TRUE(caps.erase_display);
  // Each wraps after the last column only when the next glyph comes.
  EXPECT_TRUE(caps.auto_margins);
  EXPECT_TRUE(caps.deferred_wrap);
  // Attributes are held as bare SGR parameters, without introducer or final m; append_sgr adds
  // both.
  EXPECT_EQ(caps.reset, "0");
  EXPECT_EQ(caps.bold, "1");
  EXPECT_EQ(caps.reverse, "7");
  EXPECT_TRUE(caps.blink_off.empty());  // no entry has one
  // Without colour every foreground must be empty. A colour entry is sampled: index 1 gives 31,
  // background 4 gives 44, and index 9 gives 91 (90 + 9 - 8) with sixteen colours but is empty
  // with eight.
  if (caps.colours == ColourMode::none) {
    for (const std::string& p : caps.foreground) EXPECT_EQ(p, "");
  } else {
    EXPECT_EQ(caps.foreground[1], "31");
    EXPECT_EQ(caps.background[4], "44");
    EXPECT_EQ(caps.foreground[9], caps.colours == ColourMode::sixteen ? "91" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminfoEntry,
    ::testing::Values(
        EntryCase{"xterm-256color", ColourMode::sixteen, true, CursorShapeControl::decscusr, "\x1b[?25l"},
        EntryCase{"linux", ColourMode::eight, true, CursorShapeControl::linux_console, "\x1b[?25l"},
        EntryCase{"screen", ColourMode::eight, false, CursorShapeControl::none, "\x1b[?25l"},
        EntryCase{"vt220", ColourMode::none, false, CursorShapeControl::none, "\x1b[?25l"},
        // Its strings carry padding, which is not sent; no cursor hiding.
        EntryCase{"vt100", ColourMode::none, false, CursorShapeControl::none, ""}),
    [](const auto& entry) {
      // gtest takes only letters, digits and underscores in these names, so xterm-256color becomes
      // xterm_256color.
      std::string name = entry.param.term;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

TEST(TerminalCaps, UnsetOrUnknownTermIsTheBuiltInSet) {
  // The cast gives the list one element type; a bare nullptr beside string literals would not
  // compile here.
  for (const char* term : {static_cast<const char*>(nullptr), "", "no-such-terminal-here"}) {
    EXPECT_EQ(read_terminal_caps(term, false), TerminalCaps::xterm()) << (term ? term : "(unset)");
  }
}

// No cursor addressing: a stream of text, nothing else.
TEST(TerminalCaps, DumbTerminalGetsAStream) {
  TerminalCaps caps = read_terminal_caps("dumb", false);
  EXPECT_FALSE(caps.addressable);
  EXPECT_EQ(caps, TerminalCaps::line_terminal());
  VideoMemory vm = testing::settings_screen();
  Painter painter(caps);
  std::string out;
  painter.paint(vm, out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(painter.hand_back(vm), "");
  EXPECT_EQ(painter.emergency_restore(), "");
}

TEST(TerminalCaps, NoColorMeansMonochrome) {
  // Three starting points: sixteen colours, eight colours and the built-in set. The flag clears
  // the colours in each but keeps reverse, which is an attribute and not a colour.
  for (const char* term : {"xterm-256color", "linux", "no-such-terminal-here"}) {
    TerminalCaps caps = read_terminal_caps(term, true);
    EXPECT_EQ(caps.colours, ColourMode::none) << term;
    EXPECT_EQ(caps.reverse, "7") << term;
    for (const std::string& p : caps.background) EXPECT_EQ(p, "") << term;
  }
}

// On xterm-256color the bytes are those of the built-in set, with the
// entry's keypad-transmit switches, which the built-in set leaves out (its
// keys are known in both modes).
// The repeat of a glyph (REP): where the entry has it as CSI n b, and on
// tmux by its name; never on GNU screen, nor on an unknown terminal.
TEST(TerminalCaps, RepeatWhereTheEntryHasItAndOnTmux) {
  const std::pair<const char*, bool> cases[] = {
      {"xterm-256color", true}, {"putty", true},   {"tmux-256color", true},
      {"tmux", true},           {"screen", false}, {"screen-256color", false},
      {"vt220", false},         {"linux", false},  {"no-such-terminal", false},
  };
  for (const auto& [term, repeat] : cases)
    EXPECT_EQ(read_terminal_caps(term, false).repeat, repeat) << term;
  EXPECT_TRUE(is_tmux("tmux-256color"));
  EXPECT_FALSE(is_tmux("tmuxish"));
  EXPECT_FALSE(is_tmux("screen"));
  TerminalCaps caps;
  std::string out;
  caps.append_repeat(5, out);
  EXPECT_EQ(out, "");
  caps.repeat = true;
  caps.append_repeat(1, out);
  caps.append_repeat(79, out);
  EXPECT_EQ(out, "\x1b[b\x1b[79b");
}

TEST(TerminalCaps, Xterm256ColorPaintsAsTheBuiltInSet) {
  VideoMemory screen = testing::settings_screen();
  const TerminalCaps entry = read_terminal_caps("xterm-256color", false);
  EXPECT_EQ(entry.keypad_on, "\x1b[?1h\x1b=");
  EXPECT_EQ(entry.keypad_off, "\x1b[?1l\x1b>");
  TerminalCaps built_in_caps = TerminalCaps::xterm();
  EXPECT_EQ(built_in_caps.keypad_on, "");
  built_in_caps.keypad_on = entry.keypad_on;
  built_in_caps.keypad_off = entry.keypad_off;
  EXPECT_FALSE(built_in_caps.repeat);
  built_in_caps.repeat = entry.repeat;
  Painter built_in(built_in_caps);
  Painter from_entry(entry);
  VideoMemory a = screen, b = screen;
  std::string bytes_a, bytes_b;
  built_in.paint(a, bytes_a);
  from_entry.paint(b, bytes_b);
  EXPECT_EQ(bytes_a, bytes_b);
  a.cursor_visible = b.cursor_visible = true;
  testing::put_text(a, 10, 1, "Does this look correct? (Y/N): y", 0x0B);
  testing::put_text(b, 10, 1, "Does this look correct? (Y/N): y", 0x0B);
  a.cursor_row = b.cursor_row = 10;
  a.cursor_column = b.cursor_column = 33;
  bytes_a.clear();
  bytes_b.clear();
  built_in.paint(a, bytes_a);
  from_entry.paint(b, bytes_b);
  EXPECT_EQ(bytes_a, bytes_b);
  EXPECT_EQ(built_in.hand_back(a), from_entry.hand_back(b));
}

// An entry of eight ANSI colours can take the bright ones as SGR 90-97
// where the terminal shows it has them; COLORTERM says so for the direct
// colour terminals.
TEST(TerminalCaps, BrightColoursOnAnEightColourAnsiEntry) {
  // The three refusals have different causes: sixteen colours already, colours switched off by the
  // flag, and an entry without colour.
  EXPECT_TRUE(read_terminal_caps("xterm", false).ansi_eight_colours());
  EXPECT_TRUE(read_terminal_caps("screen", false).ansi_eight_colours());
  EXPECT_FALSE(read_terminal_caps("xterm-256color", false).ansi_eight_colours());
  EXPECT_FALSE(read_terminal_caps("xterm", true).ansi_eight_colours());
  EXPECT_FALSE(read_terminal_caps("vt220", false).ansi_eight_colours());
  TerminalCaps caps = read_terminal_caps("xterm", false);
  // Index 8 becomes 90 and index 14 becomes 96, that is 90 + index - 8; background 7 is still 47.
  caps.use_bright_ansi_foregrounds();
  EXPECT_EQ(caps.colours, ColourMode::sixteen);
  EXPECT_EQ(caps.foreground[8], "90");
  EXPECT_EQ(caps.foreground[14], "96");
  EXPECT_EQ(caps.background[7], "47");
  for (const char* value : {"truecolor", "24bit"})
    EXPECT_TRUE(colour_term_has_bright_colours(value)) << value;
  // The match is exact and minds the case, so TRUECOLOR is refused although truecolor is accepted.
  for (const char* value : {"", "yes", "256color", "TRUECOLOR"})
    EXPECT_FALSE(colour_term_has_bright_colours(value)) << value;
}

TEST(TerminalCaps, SequenceBytes) {
  TerminalCaps caps;
  std::string out;
  // A 1 is left out where the sequence allows it: (5, 1) needs only the row, while (1, 7) must
  // write the row 1 to reach the column.
  caps.append_cursor_address(1, 1, out);
  caps.append_cursor_address(5, 1, out);
  caps.append_cursor_address(1, 7, out);
  caps.append_cursor_address(12, 40, out);
  EXPECT_EQ(out, "\x1b[H\x1b[5H\x1b[1;7H\x1b[12;40H");
  out.clear();
  caps.append_scroll_region(2, 20, 25, out);
  // A region of all 25 rows is written without numbers, as a reset; 2 to 20 is written out. A
  // count of 1 is dropped in the same way, so one row up is Esc [ A, while 12 columns right keeps
  // its number.
  caps.append_scroll_region(1, 25, 25, out);
  TerminalCaps::append_csi(1, 'A', out);
  TerminalCaps::append_csi(12, 'C', out);
  TerminalCaps::append_sgr("0;97;44", out);
  EXPECT_EQ(out, "\x1b[2;20r\x1b[r\x1b[A\x1b[12C\x1b[0;97;44m");
}

// The fixed sequences come only where the terminal has them.
TEST(TerminalCaps, FixedSequencesOnlyWhereTheTerminalHasThem) {
  TerminalCaps caps;
  std::string out;
  caps.append_scroll_region_reset(out);
  caps.append_erase_line(out);
  caps.append_erase_display(out);
  EXPECT_EQ(out, "\x1b[r\x1b[K\x1b[J");
  EXPECT_EQ(caps.erase_line_size(), 3u);
  caps.scroll_region = caps.erase_line = caps.erase_display = false;
  out.clear();
  caps.append_scroll_region_reset(out);
  caps.append_erase_line(out);
  caps.append_erase_display(out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(caps.erase_line_size(), 0u);
}

}  // namespace
}  // namespace qm
