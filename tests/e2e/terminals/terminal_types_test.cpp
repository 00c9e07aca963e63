// The installer on the kinds of terminal the operators use, told apart by
// TERM: each screen as the terminal can show it (colours, 8 colours with
// bold, or reverse and bold), only the sequences of the terminal's terminfo
// entry, the shell's lines kept in the scrollback, and a terminal too small
// for the screen.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <vterm.h>

#include "e2e/installer_session.h"
#include "e2e/terminfo_sequences.h"
#include "vterm_screen.h"

namespace e2e {
namespace {

constexpr const char* kPackage[] = {"quilmod.s",   "quilmod.str", "quilmod.v",   "quilmod.lit",
                                    "quilmod.cod", "syscf.ans",   "language.cfg"};
constexpr std::string_view kAllDone = "All Done!";

// The package files and the board's folders, so that the copy completes.
void lay_out_package(const ScratchFolder& folder) {
  for (const char* name : kPackage) std::ofstream(folder.file(name)) << name << "\r\n";
  for (const char* dir : {"drive_c/VBBS/TXT", "drive_c/VBBS/V"})
    std::filesystem::create_directories(folder.path() / dir);
}

// One cell as the test compares it.
struct Seen {
  char32_t glyph;
  int fg, bg;  // PC colours as the harness reads them
  bool bold, blink, reverse, default_colours;
};

using Snapshot = std::vector<Seen>;

Snapshot snapshot(const TerminalSession& s) {
  Snapshot shot;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c)
      shot.push_back({s.glyph(r, c), s.fg(r, c), s.bg(r, c), s.bold(r, c), s.blink(r, c),
                      s.reverse(r, c), s.default_colours(r, c)});
  return shot;
}

enum class Rendition { sixteen, eight, monochrome };

// Each cell of `got` shows what the cell of the 16-colour reference `want`
// shows, in the terminal's rendition: the same colours; the base colour with
// bold for a bright one; or no colours, reverse video for a background that
// is not black and bold for a bright foreground. A blank's foreground does
// not show and is not compared.
::testing::AssertionResult same_screen(const Snapshot& want, const Snapshot& got, Rendition mode,
                                       const std::string& screen) {
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Seen& w = want[i];
    const Seen& g = got[i];
    const bool blank = w.glyph == U' ';
    bool same = w.glyph == g.glyph && w.blink == g.blink;
    switch (mode) {
      case Rendition::sixteen:
        same = same && w.bg == g.bg && (blank || w.fg == g.fg);
        break;
      case Rendition::eight:
        same = same && w.bg == g.bg && (blank || ((w.fg & 7) == g.fg && (w.fg >= 8) == g.bold));
        break;
      case Rendition::monochrome:
        same = same && g.default_colours && g.reverse == (w.bg != 0) &&
               (blank || (w.fg >= 8) == g.bold);
        break;
    }
    if (!same) {
      int row = static_cast<int>(i) / kColumns + 1, col = static_cast<int>(i) % kColumns + 1;
      return ::testing::AssertionFailure()
             << "cell (" << row << ", " << col << "): want U+" << std::hex
             << static_cast<uint32_t>(w.glyph) << std::dec << " " << w.fg << " on " << w.bg
             << ", got U+" << std::hex << static_cast<uint32_t>(g.glyph) << std::dec << " " << g.fg
             << " on " << g.bg << " bold " << g.bold << " reverse " << g.reverse << " default "
             << g.default_colours << "\n"
             << screen;
    }
  }
  return ::testing::AssertionSuccess();
}

// A scripted run of the installer: the settings, the first field open for
// editing, the second question, the copy to its end, with a snapshot of
// each screen.
// The installer in `folder` on a terminal of type `term_name`.
Launch launch_for(const ScratchFolder& folder, const std::string& term_name) {
  Launch launch = installer_in(folder);
  for (auto& [name, value] : launch.set_environment)
    if (name == "TERM") value = term_name;
  return launch;
}

// What a terminal says when the installer asks for its default background.
enum class Says { nothing, black, white, dark_theme };

struct TermCase {
  const char* term;
  Rendition rendition;
  bool without_colour_erase;  // and a light default background (unless dark)
  bool no_color = false;      // NO_COLOR set
  Says background = Says::nothing;
  bool dark = false;                  // its own background black, not white
  const char* colour_term = nullptr;  // COLORTERM
  bool answers_colour_9 = false;      // it answers the question for palette colour 9
  // With colour erase, on a light default background (urxvt in its
  // default colours), telling this cursor colour when asked.
  bool light_with_colour_erase = false;
  const char* cursor_colour = nullptr;
};

AnswerScript answers_of(const TermCase& c) {
  AnswerScript script;
  switch (c.background) {
    case Says::nothing: break;
    case Says::black: script.background = "rgb:0000/0000/0000"; break;
    case Says::white: script.background = "rgb:ffff/ffff/ffff"; break;
    case Says::dark_theme: script.background = "rgb:1e1e/1e1e/1e1e"; break;
  }
  if (c.answers_colour_9) script.palette_colour_9 = "rgb:ffff/5555/5555";
  if (c.cursor_colour) script.cursor_colour = c.cursor_colour;
  return script;
}

struct ScriptedRun {
  explicit ScriptedRun(const std::string& term_name)
      : ScriptedRun(TermCase{term_name.c_str(), Rendition::sixteen, false}) {}
  explicit ScriptedRun(const TermCase& c) {
    if (c.without_colour_erase)
      term.emulate({.colour_erase = false, .light_background = !c.dark});
    if (c.light_with_colour_erase) term.emulate({.colour_erase = true, .light_background = true});
    term.answer_with(answers_of(c));
    lay_out_package(folder);
    Launch launch = launch_for(folder, c.term);
    if (c.no_color) launch.set_environment.emplace_back("NO_COLOR", "1");
    if (c.colour_term) launch.set_environment.emplace_back("COLORTERM", c.colour_term);
    term.preload_junk();
    EXPECT_TRUE(term.start(launch)) << term.last_error();
    expect_question(kFirstQuestion);
    shots.push_back(snapshot(term));
    term.send_line("n");
    EXPECT_TRUE(term.wait_until([&] { return term.cursor_row() == 5 && term.cursor_col() == 29; }))
        << term.screen_text();
    term.wait_quiet();
    shots.push_back(snapshot(term));
    for (const char* value : {"Quiet Harbour", "C:\\VBBS\\TXT", "C:\\VBBS\\V", "C:\\VBBS"}) {
      term.send_line(value);
      term.wait_quiet();
    }
    expect_question(kSecondQuestion);
    shots.push_back(snapshot(term));
    term.send_line("y");
    EXPECT_TRUE(term.wait_for_text(13, kAllDone)) << term.screen_text();
    std::optional<ExitStatus> status = term.wait_exit();
    EXPECT_TRUE(status && status->exited() && status->code() == 0);
    EXPECT_EQ(modes_difference(term.modes_before(), term.modes_now()), "");
    shots.push_back(snapshot(term));
  }

  void expect_question(std::string_view question) {
    EXPECT_TRUE(term.wait_until([&] {
      return term.row_text(10, 1, static_cast<int>(question.size())) == question;
    })) << term.screen_text();
    term.wait_quiet();
  }

  ScratchFolder folder;
  TerminalSession term;
  std::vector<Snapshot> shots;
};

// The fields of every SGR in `output`.
std::set<std::string> sgr_fields(const std::string& output) {
  std::set<std::string> fields;
  for (std::size_t at = output.find("\x1b["); at != std::string::npos;
       at = output.find("\x1b[", at + 1)) {
    const std::size_t end = output.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || output[end] != 'm') continue;
    std::stringstream list(output.substr(at + 2, end - at - 2));
    for (std::string field; std::getline(list, field, ';');) fields.insert(field.empty() ? "0" : field);
  }
  return fields;
}

// The cells of the rows down to the lowest one that shows something (a
// glyph, or a background other than black).
std::size_t cells_in_use(const Snapshot& shot) {
  std::size_t rows = 0;
  for (std::size_t i = 0; i < shot.size(); ++i)
    if (shot[i].glyph != U' ' || shot[i].bg != 0) rows = i / kColumns + 1;
  return rows * kColumns;
}

class EveryTerminal : public ::testing::TestWithParam<TermCase> {
 protected:
  void SetUp() override {
    if (!installer_built()) GTEST_SKIP() << "no installer at " << QM_INSTALLER_PATH;
  }
};

// Each screen, cell for cell, as the 16-colour terminal the installer was
// drawn for shows it, in the terminal's rendition; and only sequences of
// the terminal's terminfo entry.
TEST_P(EveryTerminal, ShowsEachScreenAsItCan) {
  const TermCase& c = GetParam();
  ScriptedRun reference("xterm-256color");
  ScriptedRun run(c);
  ASSERT_EQ(run.shots.size(), reference.shots.size());
  for (std::size_t i = 0; i < run.shots.size(); ++i) {
    SCOPED_TRACE("screen " + std::to_string(i + 1));
    // At the end a light terminal gets the rows below the last line in use
    // back in its own colours; the rows in use are as everywhere.
    const bool given_back = c.background == Says::white && i + 1 == run.shots.size();
    const std::size_t kept = given_back ? cells_in_use(reference.shots[i]) : run.shots[i].size();
    const Snapshot want(reference.shots[i].begin(), reference.shots[i].begin() + kept);
    const Snapshot got(run.shots[i].begin(), run.shots[i].begin() + kept);
    EXPECT_TRUE(same_screen(want, got, c.rendition, run.term.screen_text()));
    for (std::size_t cell = kept; cell < run.shots[i].size(); ++cell)
      EXPECT_TRUE(run.shots[i][cell].default_colours) << "cell " << cell << " not given back";
  }
  // Bright foregrounds as SGR 90-97 with sixteen colours (urxvt's entry
  // gives its 256-colour forms), as bold and the base colour with eight.
  const std::set<std::string> fields = sgr_fields(run.term.output());
  const bool bright_forms = fields.count("93") && fields.count("91");
  if (c.rendition == Rendition::sixteen) {
    EXPECT_TRUE((bright_forms || c.light_with_colour_erase) && !fields.count("1"));
  } else if (c.rendition == Rendition::eight) {
    EXPECT_TRUE(!bright_forms && fields.count("1"));
  }
  EntrySequences entry(c.term);
  if (c.rendition == Rendition::sixteen) entry.allow_bright_foregrounds();
  // A light terminal whose cursor would not show on black gets a light grey
  // one for the run, set before the first paint, and its own back at the end.
  const std::string set_cursor = "\x1b]12;rgb:aaaa/aaaa/aaaa\x1b\\";
  const std::string put_back =
      c.cursor_colour ? "\x1b]12;" + std::string(c.cursor_colour) + "\x1b\\" : "";
  const std::string& output = run.term.output();
  if (c.cursor_colour) {
    entry.allow_string(set_cursor);
    entry.allow_string(put_back);
    const std::size_t set_at = output.find(set_cursor);
    ASSERT_NE(set_at, std::string::npos);
    EXPECT_LT(set_at, output.find("\x1b[J"));
    EXPECT_NE(output.find(put_back, set_at), std::string::npos);
    EXPECT_EQ(output.rfind(put_back) > output.rfind(set_cursor), true);
  } else {
    EXPECT_EQ(output.find(set_cursor), std::string::npos);
  }
  EXPECT_TRUE(entry.only_entry_sequences(output, kRows));
  EXPECT_TRUE(run.term.cursor_visible());
}

const TermCase kTermCases[] = {
    TermCase{"xterm-256color", Rendition::sixteen, false},
    TermCase{"linux", Rendition::eight, false},
    TermCase{"screen", Rendition::eight, false},
    // GNU screen on a light background: no erase may be
    // left to show the terminal's own colours.
    TermCase{"screen", Rendition::eight, true},
    TermCase{"vt220", Rendition::monochrome, false},
    TermCase{"vt220", Rendition::monochrome, true},
    TermCase{"xterm-256color", Rendition::monochrome, false, true},
    // tmux and GNU screen, which have no colour erase, on a
    // black and on a white background, saying so or not:
    // black blanks black, never white.
    TermCase{.term = "tmux-256color",
             .rendition = Rendition::sixteen,
             .without_colour_erase = true,
             .background = Says::black,
             .dark = true},
    TermCase{.term = "tmux-256color",
             .rendition = Rendition::sixteen,
             .without_colour_erase = true,
             .background = Says::dark_theme,
             .dark = true},
    TermCase{.term = "tmux-256color",
             .rendition = Rendition::sixteen,
             .without_colour_erase = true,
             .dark = true},
    TermCase{.term = "tmux-256color",
             .rendition = Rendition::sixteen,
             .without_colour_erase = true,
             .background = Says::white},
    TermCase{
        .term = "tmux-256color", .rendition = Rendition::sixteen, .without_colour_erase = true},
    TermCase{.term = "screen",
             .rendition = Rendition::eight,
             .without_colour_erase = true,
             .background = Says::black,
             .dark = true},
    TermCase{.term = "screen",
             .rendition = Rendition::eight,
             .without_colour_erase = true,
             .background = Says::white},
    // TERM=xterm says eight colours: sixteen where the
    // terminal shows it has them.
    TermCase{.term = "xterm", .rendition = Rendition::eight, .without_colour_erase = false},
    TermCase{.term = "xterm",
             .rendition = Rendition::sixteen,
             .without_colour_erase = false,
             .colour_term = "truecolor"},
    TermCase{.term = "xterm",
             .rendition = Rendition::sixteen,
             .without_colour_erase = false,
             .answers_colour_9 = true},
    // urxvt in its default black on white, with colour erase, its cursor
    // drawn black: a cursor colour for the run, the rows below the last
    // line given back at the end; saying nothing, nothing changes.
    TermCase{.term = "rxvt-unicode-256color",
             .rendition = Rendition::sixteen,
             .without_colour_erase = false,
             .background = Says::white,
             .light_with_colour_erase = true,
             .cursor_colour = "rgb:0000/0000/0000"},
    TermCase{.term = "rxvt-unicode-256color",
             .rendition = Rendition::sixteen,
             .without_colour_erase = false,
             .light_with_colour_erase = true},
};

std::string term_case_name(const ::testing::TestParamInfo<TermCase>& param) {
  const TermCase& c = param.param;
  std::string name = c.term;
  for (char& ch : name)
    if (ch == '-') ch = '_';
  if (c.without_colour_erase) name += c.dark ? "_dark" : "_light";
  if (c.no_color) name += "_no_color";
  constexpr const char* kSays[] = {"", "_says_black", "_says_white", "_says_dark_theme"};
  name += kSays[static_cast<int>(c.background)];
  if (c.colour_term) name += "_colorterm";
  if (c.answers_colour_9) name += "_colour_9";
  if (c.light_with_colour_erase) name += "_light";
  if (c.cursor_colour) name += "_dark_cursor";
  return name;
}

INSTANTIATE_TEST_SUITE_P(Terms, EveryTerminal, ::testing::ValuesIn(kTermCases), term_case_name);

// The check of the byte streams itself: what each entry has passes, what it
// lacks does not.
TEST(EntrySequencesCheck, TellsTheEntriesApart) {
  struct Case {
    const char* term;
    std::string bytes;
    bool allowed;
  } cases[] = {
      {"xterm-256color", "\x1b[0;97;44m\x1b[5H\x1b[1;7H\x1b[r\x1b[2;20r\x1b[3C\x1b[A\b\r\n", true},
      {"xterm-256color", std::string(qm::kCursorStyleRequest) + "\x1b[3 q\x1b[?25l", true},
      {"xterm-256color", "\x1b[25m", false},
      {"linux", "\x1b[0;1;33;40m\x1b[?2c\x1b[?25h", true},
      {"linux", "\x1b[93m", false},
      {"screen", "\x1b[1 q", false},
      {"screen", std::string(qm::kCursorStyleRequest), false},
      {"vt220", "\x1b[0;1;7m\x1b[m\x1b[J", true},
      {"vt220", "\x1b[31m", false},
      {"vt220", "\x1b[0;44m", false},
      {"dumb", "text\r\n\a", true},
      {"dumb", "\x1b[H", false},
  };
  for (const Case& c : cases) {
    EntrySequences entry(c.term);
    EXPECT_EQ(static_cast<bool>(entry.only_entry_sequences(c.bytes, kRows)), c.allowed)
        << c.term << ": " << printable(c.bytes);
  }
}

// TERM=dumb: the text as a stream of lines, as with standard output
// redirected; the keys still come from the terminal; no escape sequence.
TEST_F(InstallerTest, DumbTerminalGetsLinesOfText) {
  lay_out_package(folder);
  ASSERT_TRUE(term.start(launch_for(folder, "dumb"))) << term.last_error();
  ASSERT_TRUE(term.wait_until([&] {
    return term.screen_text().find(std::string(kFirstQuestion)) != std::string::npos;
  })) << term.screen_text();
  term.wait_quiet();
  EXPECT_NE(term.output().find(std::string(kTitle) + " "), std::string::npos);
  term.send_line("y");
  auto status = term.wait_exit();
  ASSERT_TRUE(status.has_value()) << term.screen_text();
  EXPECT_TRUE(status->exited() && status->code() == 0) << status->describe();
  EXPECT_EQ(modes_difference(term.modes_before(), term.modes_now()), "");
  EXPECT_NE(term.output().find("All Done!"), std::string::npos) << term.screen_text();
  EXPECT_EQ(term.output().find('\x1b'), std::string::npos);
  EntrySequences entry("dumb");
  EXPECT_TRUE(entry.only_entry_sequences(term.output(), kRows));
}

// TERM=dumb: what is typed shows as it is typed, and an edit inside the
// answer writes the whole line again from its start.
TEST_F(InstallerTest, DumbTerminalEchoesTheAnswerAsItIsTyped) {
  lay_out_package(folder);
  ASSERT_TRUE(term.start(launch_for(folder, "dumb"))) << term.last_error();
  const std::string question(kFirstQuestion);
  ASSERT_TRUE(term.wait_until([&] { return term.output().find(question) != std::string::npos; }));
  term.wait_quiet();
  struct Step {
    const char* keys;
    std::string sent;
  };
  const Step steps[] = {
      {"a", "a"},
      {"bc", "bc"},
      {"\x1b[H", "\b\b\b"},
      {"X", "\r" + question + "Xbc\b\b"},
      {"\x7f", "\r" + question + "bc \b\b\b"},
      {"\x15", "\r" + question + "  \b\b"},
      {"y", "y"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(printable(step.keys));
    const std::size_t before = term.output().size();
    term.send(step.keys);
    ASSERT_TRUE(term.wait_until([&] { return term.output().size() >= before + step.sent.size(); }));
    term.wait_quiet();
    EXPECT_EQ(term.output().substr(before), step.sent);
  }
  term.send("\r");
  auto status = term.wait_exit();
  ASSERT_TRUE(status.has_value()) << term.screen_text();
  EXPECT_EQ(modes_difference(term.modes_before(), term.modes_now()), "");
  EXPECT_NE(term.output().find("\b\by\r\n"), std::string::npos) << "only the line end at Enter";
  EXPECT_NE(term.output().find("All Done!"), std::string::npos);
}

// The shell's lines stay reachable after the program: those that were on
// the screen are pushed into the scrollback before the first clearing, and
// the scrollback is never cleared.
TEST_F(InstallerTest, ShellLinesStayInTheScrollback) {
  std::string shell;
  for (int line = 1; line <= 40; ++line) {
    char text[16];
    std::snprintf(text, sizeof text, "line %02d", line);
    shell += std::string(text) + "\r\n";
  }
  term.preload(shell);
  ASSERT_TRUE(term.start(installer_in(folder))) << term.last_error();
  ASSERT_TRUE(at_first_question());
  term.send_line("y");
  expect_clean_end();
  std::vector<std::string> lines = term.scrollback();
  for (int line = 1; line <= 40; ++line) {
    char text[16];
    std::snprintf(text, sizeof text, "line %02d", line);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.rfind(text, 0) == 0; }),
              1)
        << text;
  }
  EXPECT_EQ(term.output().find("\x1b[3J"), std::string::npos);
}

// The cursor's shape as the terminal had it before the program (a steady
// bar here) is what the terminal answered to the first paint's request, and
// what the end puts back.
TEST_F(InstallerTest, CursorShapeIsPutBackAsTheTerminalHadIt) {
  term.preload("\x1b[6 q");
  ASSERT_EQ(term.cursor_shape(), VTERM_PROP_CURSORSHAPE_BAR_LEFT);
  ASSERT_TRUE(start());
  ASSERT_TRUE(at_first_question());
  EXPECT_EQ(term.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_EQ(term.output().find(qm::kCursorStyleRequest), 0u);
  term.send_line("y");
  expect_clean_end();
  EXPECT_EQ(term.cursor_shape(), VTERM_PROP_CURSORSHAPE_BAR_LEFT);
  EXPECT_TRUE(std::string_view(term.output()).ends_with("\x1b[6 q"));
}

// A terminal smaller than the screen shows a notice of the size needed over
// its last rows; the program goes on working, and once the terminal is large
// enough again the whole screen is repainted.
TEST_F(InstallerTest, SmallTerminalShowsANoticeAndGoesOn) {
  ScriptedRun reference("xterm-256color");
  lay_out_package(folder);
  term.resize(20, 60);
  ASSERT_TRUE(start(installer_in(folder)));
  ASSERT_TRUE(at_first_question());
  EXPECT_EQ(term.row_text(18, 1, 20), " Terminal too small ");
  EXPECT_EQ(term.row_text(19, 1, 20), " needs 80x24        ");
  EXPECT_EQ(term.row_text(20, 1, 20), " now 60x20          ");
  EXPECT_TRUE(cells_are(term, 3, 1, "Note: This version is a GENERIC INSTALLATION", kCyan, kBlack));
  term.send_line("n");
  for (const char* value : {"Quiet Harbour", "C:\\VBBS\\TXT", "C:\\VBBS\\V", "C:\\VBBS"})
    type_line(value);
  ASSERT_TRUE(wait_for_question(10, kSecondQuestion));

  term.resize(25, 80);
  term.wait_quiet();
  EXPECT_TRUE(same_screen(reference.shots[2], snapshot(term), Rendition::sixteen, term.screen_text()));

  term.resize(20, 60);
  term.wait_quiet();
  EXPECT_EQ(term.row_text(20, 1, 20), " now 60x20          ");
  term.send_line("y");
  EXPECT_TRUE(term.wait_for_text(13, kAllDone)) << term.screen_text();
  expect_clean_end();
  // The program's last screen is left, in the part the terminal shows,
  // without the notice.
  const Snapshot& last = reference.shots[3];
  for (int r = 1; r <= 20; ++r)
    for (int c = 1; c <= 60; ++c) {
      const Seen& want = last[static_cast<std::size_t>((r - 1) * kColumns + (c - 1))];
      ASSERT_EQ(term.glyph(r, c), want.glyph) << r << "," << c << "\n" << term.screen_text();
      ASSERT_EQ(term.bg(r, c), want.bg) << r << "," << c;
    }
}

}  // namespace
}  // namespace e2e
