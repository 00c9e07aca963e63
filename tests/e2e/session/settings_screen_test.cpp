// The title and settings screen as the installer draws it over whatever the
// terminal showed before, and the first question under it.
#include "e2e/installer_session.h"

namespace e2e {
namespace {

// Rows 1 to 8 with the default settings, exactly.
void expect_settings_screen(const TerminalSession& s) {
  // Row 1: the title, bright white on blue over the whole row.
  EXPECT_TRUE(cells_are(s, 1, 1, kTitle, kBrightWhite, kBlue));
  EXPECT_TRUE(blanks_are(s, 1, 33, 65, kBlue));
  for (int col = 1; col <= kColumns; ++col) {
    EXPECT_EQ(s.bg(1, col), kBlue) << "row 1 col " << col;
    if (s.glyph(1, col) != U' ') {
      EXPECT_EQ(s.fg(1, col), kBrightWhite) << "row 1 col " << col;
    }
  }
  EXPECT_TRUE(blanks_are(s, 2, 1, 80));
  EXPECT_TRUE(cells_are(s, 3, 1, "Note: This version is a GENERIC INSTALLATION", kCyan, kBlack));
  EXPECT_TRUE(blanks_are(s, 3, 45, 80));
  EXPECT_TRUE(cells_are(s, 4, 1, "VBBS Version to install to: ", kYellow, kBlack));
  EXPECT_TRUE(cells_are(s, 4, 29, "6.14A", kLightRed, kBlack));
  EXPECT_TRUE(blanks_are(s, 4, 34, 80));

  struct Field {
    int row;
    std::string_view label;  // 27 characters up to the colon
    std::string_view value;
  };
  const Field fields[] = {
      {5, "System Name               :", kDefaultSystemName},
      {6, "VBBS TEXT PATH            :", "C:\\VBBS\\TXT"},
      {7, "VBBS SCRIPT (V) PATH      :", "C:\\VBBS\\V"},
      {8, "MAIN VBBS PATH            :", "C:\\VBBS"},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE("row " + std::to_string(f.row));
    EXPECT_TRUE(cells_are(s, f.row, 1, f.label, kYellow, kBlack));
    EXPECT_TRUE(blanks_are(s, f.row, 28, 28));
    EXPECT_TRUE(cells_are(s, f.row, 29, f.value, kLightRed, kBlack));
    EXPECT_TRUE(blanks_are(s, f.row, 29 + static_cast<int>(f.value.size()), 80));
  }
}

void expect_no_blinking(const TerminalSession& s) {
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      if (s.blink(row, col)) {
        ADD_FAILURE() << "blinking cell at " << row << "," << col;
        return;
      }
    }
  }
}

// Where the terminal's cursor stood before the program started.
struct StartPlace {
  int row, col;
};
void PrintTo(const StartPlace& p, std::ostream* os) { *os << p.row << "," << p.col; }

class SettingsScreen : public InstallerTest, public ::testing::WithParamInterface<StartPlace> {};

// Whatever was on the screen and wherever the cursor stood, the screen shows
// the settings and nothing else; the first question follows on row 10. A
// program that does not ask yet ends with the cursor under the settings.
TEST_P(SettingsScreen, ReplacesWhateverWasOnTheScreen) {
  ASSERT_TRUE(start(installer_in(folder), GetParam().row, GetParam().col));
  bool asked = term.wait_until([&] {
    return term.row_text(10, 1, 30) == kFirstQuestion || !term.running();
  });
  ASSERT_TRUE(asked) << term.screen_text();
  term.wait_quiet();
  SCOPED_TRACE(term.screen_text());

  expect_settings_screen(term);
  EXPECT_TRUE(blanks_are(term, 9, 1, 80));
  for (int row = 11; row <= kRows; ++row) EXPECT_TRUE(blanks_are(term, row, 1, 80));
  expect_no_blinking(term);
  EXPECT_EQ(term.bells(), 0);

  if (term.running()) {
    EXPECT_TRUE(cells_are(term, 10, 1, kFirstQuestion, kLightCyan, kBlack));
    EXPECT_TRUE(blanks_are(term, 10, 31, 80));
    EXPECT_EQ(term.cursor_row(), 10);
    EXPECT_EQ(term.cursor_col(), 31);
    EXPECT_TRUE(term.cursor_visible());
  } else {
    EXPECT_TRUE(blanks_are(term, 10, 1, 80));
    EXPECT_EQ(term.cursor_row(), 9);
    EXPECT_EQ(term.cursor_col(), 1);
    expect_clean_end();
  }
}

INSTANTIATE_TEST_SUITE_P(StartedAnywhere, SettingsScreen,
                         ::testing::Values(StartPlace{17, 43}, StartPlace{1, 1}, StartPlace{25, 1},
                                           StartPlace{25, 80}, StartPlace{10, 31}),
                         [](const auto& place) {
                           return "row" + std::to_string(place.param.row) + "col" +
                                  std::to_string(place.param.col);
                         });

// The full program: the question waits for an answer and the screen stays
// put while it waits.
TEST_F(InstallerTest, FirstQuestionWaitsWithTheCursorShown) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(at_first_question());
  size_t received = term.bytes_received();
  EXPECT_TRUE(term.wait_quiet(400));
  EXPECT_TRUE(term.running());
  EXPECT_EQ(term.bytes_received(), received) << "output while waiting for a key";
  expect_settings_screen(term);
  EXPECT_TRUE(cells_are(term, 10, 1, kFirstQuestion, kLightCyan, kBlack));
  EXPECT_EQ(term.cursor_row(), 10);
  EXPECT_EQ(term.cursor_col(), 31);
  EXPECT_TRUE(term.cursor_visible());
  // Keys are read one by one, so the terminal is out of its line mode now;
  // the end of every run has to put the modes back.
  EXPECT_NE(modes_difference(term.modes_before(), term.modes_now()), "");
}

// A window resize repaints the whole screen from what the program holds,
// whatever the terminal lost or was scribbled over with meanwhile; a smaller
// window shows the part that fits.
TEST_F(InstallerTest, ResizeRepaintsTheScreen) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(at_first_question());
  term.resize(20, 60);
  term.wait_quiet();
  EXPECT_TRUE(cells_are(term, 3, 1, "Note: This version is a GENERIC INSTALLATION", kCyan, kBlack));
  term.preload("\x1b[0m\x1b[H\x1b[2Jscribbled over");
  term.resize(25, 80);
  term.wait_quiet();
  expect_settings_screen(term);
  EXPECT_TRUE(cells_are(term, 10, 1, kFirstQuestion, kLightCyan, kBlack));
  EXPECT_EQ(term.cursor_row(), 10);
  EXPECT_EQ(term.cursor_col(), 31);
  EXPECT_TRUE(term.running());
  term.send_line("y");
  EXPECT_TRUE(term.wait_for_text(2, kListingHeading));
  expect_clean_end();
}

// Started with no controlling terminal, as under setsid or by a launcher
// that leaves the line on the standard handles only, the program runs on
// that terminal as usual.
TEST_F(InstallerTest, WorksOnTheTerminalOfItsHandlesWithoutAControllingOne) {
  Launch launch = installer_in(folder);
  launch.no_controlling_terminal = true;
  ASSERT_TRUE(start(launch));
  ASSERT_TRUE(at_first_question());
  expect_settings_screen(term);
  EXPECT_TRUE(cells_are(term, 10, 1, kFirstQuestion, kLightCyan, kBlack));
  term.send_line("y");
  EXPECT_TRUE(term.wait_for_text(2, kListingHeading)) << term.screen_text();
  expect_clean_end();
}

// Every start shows the defaults again: nothing typed in one run survives.
TEST_F(InstallerTest, DefaultsComeBackOnEveryStart) {
  {
    TerminalSession first;
    first.preload_junk();
    ASSERT_TRUE(first.start(installer_in(folder)));
    ASSERT_TRUE(first.wait_for_text(10, kFirstQuestion)) << first.screen_text();
    first.wait_quiet();
    first.send_line("n");
    for (int i = 0; i < 4; ++i) {
      first.wait_quiet();
      first.send_line("X:\\ELSEWHERE");
    }
    ASSERT_TRUE(first.wait_for_text(10, kSecondQuestion)) << first.screen_text();
    first.wait_quiet();
    EXPECT_TRUE(cells_are(first, 6, 29, "X:\\ELSEWHERE", kLightGreen, kBlack));
  }  // the first run is ended here
  TerminalSession second;
  second.preload_junk();
  ASSERT_TRUE(second.start(installer_in(folder)));
  ASSERT_TRUE(second.wait_for_text(10, kFirstQuestion)) << second.screen_text();
  second.wait_quiet();
  expect_settings_screen(second);
}

}  // namespace
}  // namespace e2e
