// The NO87 text written after each command, and bytes from data (the NO87
// text, the interpreter's output) that must land on the emulated screen only.
#include <string>
#include <vector>

#include "e2e/package_run.h"
#include "e2e/terminal_bytes.h"

namespace e2e {
namespace {

// ------------------------------------------------------------ NO87

// The NO87 text and a line end are written where the interpreter left the
// cursor, after every command; the one written at start goes onto the
// screen like any console output and is cleared away with the first screen,
// so the terminal's first bytes are the painter's. Each call of the stand-in
// is held until the screen has been looked at.
TEST_F(Package, No87TextFollowsEveryCommand) {
  add_package();
  folder.write("hold", "");
  ASSERT_TRUE(run_with_defaults(with_no87(with_fake(), "  x")));
  // Up to the first question (no command has run yet) nothing on the
  // terminal has an x: neither the first screen nor the painter's bytes.
  EXPECT_EQ(term.output().find('x'), std::string::npos) << printable(term.output());
  const auto lines = command_lines(kDefaultPaths);
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("command " + std::to_string(i + 1));
    const std::string shown = "fake: " + lines[i];
    ASSERT_TRUE(term.wait_until([&] {
      return calls().size() == i + 1 && term.row_text(12, 1, static_cast<int>(shown.size())) == shown;
    })) << term.screen_text();
    term.wait_quiet();
    EXPECT_EQ(term.row_text(11, 1, 15), "Copying." + std::string(i, '.') + std::string(7 - i, ' '));
    // Row 13, column 1 is where the previous command's line left the cursor.
    EXPECT_EQ(term.cp437(13, 1), i == 0 ? ' ' : 'x') << term.screen_text();
    EXPECT_TRUE(blanks_are(term, 13, 2, 80));
    if (i == 0) {
      for (int row = 1; row <= kRows; ++row) {
        EXPECT_EQ(term.row_text(row).find('x'), std::string::npos) << "row " << row;
      }
    }
    folder.write("go." + std::to_string(i + 1), "");
  }
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  expect_closing("All Done!", kLightCyan);
}

// With lines that have no line end, each x lands on row 12 right after the
// line of its command, so the last row 12 shows the seventh one at column 32
// (and those of the fifth and first commands, which reached further).
TEST_F(Package, No87TextIsWrittenAtTheInterpretersCursor) {
  add_package();
  folder.write("no_newline", "");
  ASSERT_TRUE(run_with_defaults(with_no87(with_fake(), "  x")));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  ExpectedRow row12;
  row12.put(1, "fake: copy language.cfg C:\\VBBSxxTx", -1);
  EXPECT_TRUE(row_is(term, 12, row12));
  expect_closing("All Done!", kLightCyan);
}

// A terminal that cannot be painted (TERM=dumb) gets the text as lines, as
// redirected output does: the NO87 text of the start comes first.
TEST_F(Package, No87TextLeadsTheLinesOfATerminalThatCannotBePainted) {
  add_package();
  Launch launch = with_no87(with_fake(), "  x");
  for (auto& [name, value] : launch.set_environment)
    if (name == "TERM") value = "dumb";
  ASSERT_TRUE(start(launch));
  ASSERT_TRUE(term.wait_until([&] { return term.output().find(kFirstQuestion) != std::string::npos; }));
  term.send_line("y");
  expect_clean_end();
  EXPECT_EQ(term.output().substr(0, 2), "x\r") << printable(term.output().substr(0, 40));
}

TEST_F(Package, No87OfBlanksOnlyWritesNothing) {
  add_package();
  folder.write("no_newline", "");
  ASSERT_TRUE(run_with_defaults(with_no87(with_fake(), "   ")));
  expect_clean_end();
  ExpectedRow row12;
  row12.put(1, "fake: copy language.cfg C:\\VBBSVXT", -1);
  EXPECT_TRUE(row_is(term, 12, row12)) << term.screen_text();
  EXPECT_TRUE(blanks_are(term, 18, 1, 80));
}

// ------------------------------------------------------------ bytes from data

// Control sequences in the NO87 text or in what the interpreter writes land
// on the emulated screen, never on the terminal: everything the installer
// sends is the painter's own, and a run of bells rings once per paint.
struct DataBytes {
  const char* name;
  const char* no87;   // nullptr: not set
  const char* noise;  // what the interpreter writes after its line, or nullptr
  int most_bells;     // the closing line's included
};

void PrintTo(const DataBytes& c, std::ostream* os) { *os << c.name; }

class BytesFromData : public Package, public ::testing::WithParamInterface<DataBytes> {};

TEST_P(BytesFromData, OnlyThePaintersBytesReachTheTerminal) {
  const DataBytes& c = GetParam();
  add_package();
  if (c.noise != nullptr) folder.write("noise", c.noise);
  Launch launch = with_fake();
  if (c.no87 != nullptr) launch = with_no87(launch, c.no87);
  ASSERT_TRUE(run_with_defaults(launch));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  EXPECT_EQ(calls().size(), 7u);
  EXPECT_TRUE(cells_are(term, 13, 1, "All Done!", kLightCyan, kBlack));
  const std::vector<std::string> foreign = foreign_bytes(term.output());
  EXPECT_TRUE(foreign.empty()) << foreign.size() << " foreign: " << ::testing::PrintToString(foreign);
  EXPECT_GE(term.bells(), 1);
  EXPECT_LE(term.bells(), c.most_bells);
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, BytesFromData,
    ::testing::Values(
        DataBytes{"No87AlternateScreen", "\x1b[?1049h", nullptr, 1},
        DataBytes{"No87TitleClipboardAndQueries",
                  "\x1b]0;owned\a\x1b]52;c;b3duZWQ=\a\x1b[6n\x1b[c\x1bP+q544e\x1b\\", nullptr, 1},
        DataBytes{"No87ResetCharsetsAndRegion", "\x1b" "c\x1b(0\x0e\x1b[?25l\x1b[5;10r\x1b[?1000h", nullptr, 1},
        // One for the start, one after each command, the closing line's.
        DataBytes{"No87Bells", "\a\a\a x", nullptr, 9},
        // One for each command's output, the closing line's.
        DataBytes{"InterpreterBellsAndEscapes", nullptr, kInterpreterNoise, 8},
        DataBytes{"Both", "\a\x1b[?1049h\x1b]2;owned\a", kInterpreterNoise, 16}),
    [](const ::testing::TestParamInfo<DataBytes>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace e2e
