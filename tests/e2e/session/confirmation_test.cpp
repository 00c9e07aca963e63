// The two confirmation questions, the editing of the four settings in place,
// and the ways the run ends from there: on to the package check, Ctrl-C, the
// end of redirected input, redirected output and a termination signal.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "e2e/installer_session.h"

namespace e2e {
namespace {

constexpr std::string_view kRedo = "Redo from start";

// The screen after the package check found all seven files missing (the
// scratch folder is empty), and the end of the program.
void expect_missing_files_stop(const TerminalSession& s) {
  EXPECT_TRUE(cells_are(s, 1, 1, kTitle, kBrightWhite, kBlue));
  EXPECT_TRUE(cells_are(s, 2, 1, kListingHeading, kYellow, kBlack));
  const std::string_view missing[] = {
      "QUILMOD.S      Is missing.", "QUILMOD.STR    Is missing.", "QUILMOD.V      Is missing.",
      "QUILMOD.LIT    Is missing.", "QUILMOD.COD    Is missing.", "SYSCF.ANS      Is missing.",
      "LANGUAGE.CFG   Is missing.",
  };
  for (int k = 0; k < 7; ++k) {
    EXPECT_TRUE(cells_are(s, k + 3, 1, missing[k], kLightRed, kBlack));
    EXPECT_TRUE(blanks_are(s, k + 3, 27, 80));
  }
  EXPECT_TRUE(blanks_are(s, 10, 1, 80));
  EXPECT_TRUE(cells_are(s, 11, 1, "It seems that one or more files are missing.", kLightRed, kBlack));
  EXPECT_TRUE(cells_are(s, 12, 1, "Please check your files and run again.", kLightRed, kBlack));
  for (int row = 13; row <= kRows; ++row) EXPECT_TRUE(blanks_are(s, row, 1, 80));
  EXPECT_EQ(s.cursor_row(), 13);
  EXPECT_EQ(s.cursor_col(), 1);
}

class Confirmation : public InstallerTest {
 protected:
  // Answers the first question with n and waits at the first field.
  ::testing::AssertionResult at_first_field() {
    if (auto asked = at_first_question(); !asked) return asked;
    term.send_line("n");
    return cursor_comes_to(5, 29);
  }
  // Types the four fields and waits for the second question on `row`.
  ::testing::AssertionResult enter_fields(const std::string (&values)[4], int row = 10) {
    const int rows[] = {5, 6, 7, 8};
    for (int i = 0; i < 4; ++i) {
      if (auto there = cursor_comes_to(rows[i], 29); !there) return there;
      type_line(values[i]);
    }
    return wait_for_question(row, kSecondQuestion);
  }
  bool package_check_begins() {
    return term.wait_for_text(2, kListingHeading) && term.row_text(1, 1, 32) == kTitle;
  }
};

// ------------------------------------------------------------ first question

struct Reply {
  const char* typed;
  bool edits;  // false: on to the package check
};
void PrintTo(const Reply& c, std::ostream* os) { *os << printable(c.typed); }

class FirstReply : public Confirmation, public ::testing::WithParamInterface<Reply> {};

TEST_P(FirstReply, DecidesBetweenEditingAndThePackageCheck) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(at_first_question());
  term.send_line(GetParam().typed);
  if (GetParam().edits) {
    ASSERT_TRUE(cursor_comes_to(5, 29));
    // The bar: 23 blanks in light magenta on blue over the old value, whose
    // end shows beyond it.
    EXPECT_TRUE(blanks_are(term, 5, 29, 51, kBlue));
    EXPECT_TRUE(cells_are(term, 5, 52, kDefaultSystemName.substr(23), kLightRed, kBlack));
    EXPECT_TRUE(cells_are(term, 6, 29, "C:\\VBBS\\TXT", kLightRed, kBlack));
    EXPECT_TRUE(term.cursor_visible());
  } else {
    ASSERT_TRUE(package_check_begins()) << term.screen_text();
    expect_clean_end();
    expect_missing_files_stop(term);
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, FirstReply,
                         // One reply each way; the unit tests of the installer show every other.
                         ::testing::Values(Reply{" y ", false}, Reply{"n", true}));

TEST_F(Confirmation, YesGoesStraightToThePackageCheckAndTheRunEnds) {
  int shape_at_start = term.cursor_shape();
  ASSERT_TRUE(start());
  ASSERT_TRUE(at_first_question());
  term.send_line("y");
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  expect_missing_files_stop(term);
  EXPECT_EQ(term.cursor_shape(), shape_at_start);
  EXPECT_EQ(term.bells(), 0);
}

// A line with a comma outside quotes, or something after a closing quote,
// is asked for again two rows further down.
TEST_F(Confirmation, RejectedReplyIsAskedAgainBelow) {
  for (const char* typed : {"Y,N", "a,", "\"y\" x"}) {
    SCOPED_TRACE(typed);
    ScratchFolder here;
    TerminalSession s;
    s.preload_junk();
    ASSERT_TRUE(s.start(installer_in(here)));
    ASSERT_TRUE(s.wait_for_text(10, kFirstQuestion));
    s.wait_quiet();
    s.send_line(typed);
    ASSERT_TRUE(s.wait_until([&] { return s.row_text(13, 1, 30) == kFirstQuestion; }))
        << s.screen_text();
    s.wait_quiet();
    EXPECT_TRUE(cells_are(s, 10, 1, std::string(kFirstQuestion) + typed, kLightCyan, kBlack));
    EXPECT_TRUE(blanks_are(s, 11, 1, 80));
    EXPECT_TRUE(cells_are(s, 12, 1, kRedo, kLightCyan, kBlack));
    EXPECT_TRUE(blanks_are(s, 12, 16, 80));
    EXPECT_TRUE(cells_are(s, 13, 1, kFirstQuestion, kLightCyan, kBlack));
    EXPECT_EQ(s.cursor_row(), 13);
    EXPECT_EQ(s.cursor_col(), 31);
    s.send_line("y");
    EXPECT_TRUE(s.wait_for_text(2, kListingHeading)) << s.screen_text();
    auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code(), 0);
  }
}

// Asked again down to the window's last row, an answer that an insertion
// makes fill column 80 scrolls the window as it grows: row 25 stays blank.
TEST_F(Confirmation, AnAnswerOnTheLastRowScrollsAndNeverReachesRow25) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(at_first_question());
  for (int row : {13, 16, 19, 22, 24}) {
    term.send_line("a,");
    ASSERT_TRUE(wait_for_question(row, kFirstQuestion));
  }
  ASSERT_TRUE(cursor_comes_to(24, 31));
  term.send(std::string(49, 'a'));
  term.send("\x1b[H\x1b[2~X\x1b[F");
  ASSERT_TRUE(cursor_comes_to(24, 1));
  EXPECT_TRUE(cells_are(term, 23, 1, std::string(kFirstQuestion) + "X" + std::string(49, 'a'), kLightCyan, kBlack))
      << term.screen_text();
  EXPECT_TRUE(blanks_are(term, 24, 1, 80));
  EXPECT_TRUE(blanks_are(term, 25, 1, 80)) << term.screen_text();
  term.send("\x15y\r");
  expect_clean_end();
}

// ------------------------------------------------------------ editing

// The new values are shown in light green from column 29; a value that ends
// past the fourth print zone pushes the nine blanks onto the next row.
TEST_F(Confirmation, LongValuesSpillOntoTheNextRow) {
  const std::string name = sample_text(31, 'A');
  const std::string path = sample_text(53, 'a');
  const std::string values[4] = {name, path, "", "C:\\BBS\\TXT"};
  ASSERT_TRUE(start());
  ASSERT_TRUE(at_first_field());
  ASSERT_TRUE(enter_fields(values, 10));
  SCOPED_TRACE(term.screen_text());

  // Row 5: the 31 characters; the line ends and the nine blanks cover the
  // start of the row-6 label.
  EXPECT_TRUE(cells_are(term, 5, 29, name, kLightGreen, kBlack));
  EXPECT_TRUE(blanks_are(term, 5, 60, 80));
  EXPECT_TRUE(blanks_are(term, 6, 1, 9));
  EXPECT_TRUE(cells_are(term, 6, 10, " PATH            :", kYellow, kBlack));
  // Row 6 keeps the 52 characters as typed; the 53-character value does not
  // fit after column 28 and is shown from column 1 of row 7.
  EXPECT_TRUE(cells_are(term, 6, 29, path.substr(0, 52), kLightMagenta, kBlue));
  EXPECT_TRUE(cells_are(term, 7, 1, path.substr(0, 28), kLightGreen, kBlack));
  // ...where the empty script path then blanks columns 29 to 51.
  EXPECT_TRUE(blanks_are(term, 7, 29, 51));
  EXPECT_TRUE(cells_are(term, 7, 52, path.substr(51), kLightGreen, kBlack));
  EXPECT_TRUE(blanks_are(term, 7, 54, 80));
  EXPECT_TRUE(cells_are(term, 8, 1, "MAIN VBBS PATH            :", kYellow, kBlack));
  EXPECT_TRUE(cells_are(term, 8, 29, values[3], kLightGreen, kBlack));
  EXPECT_TRUE(blanks_are(term, 8, 39, 80));
  EXPECT_TRUE(blanks_are(term, 9, 1, 80));
  EXPECT_TRUE(cells_are(term, 10, 1, kSecondQuestion, kLightCyan, kBlack));
  EXPECT_TRUE(blanks_are(term, 10, 35, 80));
  EXPECT_EQ(term.cursor_row(), 10);
  EXPECT_EQ(term.cursor_col(), 35);
}

TEST_F(Confirmation, TypingIsEchoedOnTheBarAndWrapsAtColumn80) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(at_first_field());
  const std::string text = sample_text(52);
  term.send(text.substr(0, 20));
  ASSERT_TRUE(cursor_comes_to(5, 49));
  EXPECT_TRUE(cells_are(term, 5, 29, text.substr(0, 20), kLightMagenta, kBlue));
  EXPECT_TRUE(blanks_are(term, 5, 49, 51, kBlue));
  term.send(text.substr(20));
  // The 52nd character fills column 80; the cursor goes on at once to column
  // 1 of row 6, which is blanked in the entry's colours.
  ASSERT_TRUE(cursor_comes_to(6, 1));
  EXPECT_TRUE(cells_are(term, 5, 29, text, kLightMagenta, kBlue));
  EXPECT_TRUE(blanks_are(term, 6, 1, 1, kBlue));
  EXPECT_TRUE(cells_are(term, 6, 2, "BBS TEXT PATH", kYellow, kBlack));
  EXPECT_TRUE(term.cursor_visible());
  term.send("Z");
  ASSERT_TRUE(cursor_comes_to(6, 2));
  EXPECT_TRUE(cells_are(term, 6, 1, "Z", kLightMagenta, kBlue));
  EXPECT_EQ(term.bells(), 0);
}

TEST_F(Confirmation, FieldWithACommaIsAskedAgainTwoRowsDown) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(at_first_field());
  term.send_line("a,b");
  ASSERT_TRUE(cursor_comes_to(8, 1));
  EXPECT_TRUE(cells_are(term, 5, 29, "a,b", kLightMagenta, kBlue));
  // Row 6 is passed over untouched.
  EXPECT_TRUE(cells_are(term, 6, 1, "VBBS TEXT PATH            : ", kYellow, kBlack));
  EXPECT_TRUE(cells_are(term, 6, 29, "C:\\VBBS\\TXT", kLightRed, kBlack));
  EXPECT_TRUE(cells_are(term, 7, 1, kRedo, kLightMagenta, kBlue));
  EXPECT_TRUE(cells_are(term, 7, 16, " PATH      :", kYellow, kBlack));
  EXPECT_TRUE(term.cursor_visible());

  type_line("Harbour");
  ASSERT_TRUE(cursor_comes_to(6, 29));
  EXPECT_TRUE(cells_are(term, 8, 1, "Harbour", kLightMagenta, kBlue));
  const std::string rest[3] = {"", "", ""};
  for (int row = 6; row <= 8; ++row) {
    ASSERT_TRUE(cursor_comes_to(row, 29));
    type_line(rest[row - 6]);
  }
  ASSERT_TRUE(wait_for_question(10, kSecondQuestion));
  EXPECT_TRUE(cells_are(term, 5, 29, "Harbour", kLightGreen, kBlack));
  EXPECT_TRUE(blanks_are(term, 5, 36, 51));
  EXPECT_TRUE(cells_are(term, 7, 1, kRedo, kLightMagenta, kBlue));
}

struct SecondReply {
  const char* typed;
  bool edits_again;
};
void PrintTo(const SecondReply& c, std::ostream* os) { *os << printable(c.typed); }

class SecondQuestion : public Confirmation, public ::testing::WithParamInterface<SecondReply> {};

TEST_P(SecondQuestion, NoEditsAgainAnythingElseGoesOn) {
  const std::string first[4] = {"Quiet", "C:\\BBS\\TXT", "C:\\BBS\\V", "C:\\BBS"};
  ASSERT_TRUE(start());
  ASSERT_TRUE(at_first_field());
  ASSERT_TRUE(enter_fields(first));
  term.send_line(GetParam().typed);
  if (!GetParam().edits_again) {
    EXPECT_TRUE(package_check_begins()) << term.screen_text();
    expect_clean_end();
    return;
  }
  // All four bars again, one at a time, over the values shown before.
  ASSERT_TRUE(cursor_comes_to(5, 29));
  EXPECT_TRUE(blanks_are(term, 5, 29, 51, kBlue));
  EXPECT_TRUE(cells_are(term, 6, 29, first[1], kLightGreen, kBlack));
  const std::string second[4] = {"Other", "D:\\T", "D:\\S", "D:\\M"};
  ASSERT_TRUE(enter_fields(second));
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(cells_are(term, 5 + i, 29, second[i], kLightGreen, kBlack));
    EXPECT_TRUE(blanks_are(term, 5 + i, 29 + static_cast<int>(second[i].size()), 51));
  }
  EXPECT_TRUE(cells_are(term, 10, 1, kSecondQuestion, kLightCyan, kBlack));
  EXPECT_TRUE(cells_are(term, 10, 35, GetParam().typed, kLightCyan, kBlack) ||
              blanks_are(term, 10, 35, 35));
  EXPECT_EQ(term.cursor_col(), 35);
  term.send_line("x");
  EXPECT_TRUE(package_check_begins()) << term.screen_text();
  expect_clean_end();
}

INSTANTIATE_TEST_SUITE_P(Replies, SecondQuestion,
                         // One reply each way; the unit tests of the installer show every other.
                         ::testing::Values(SecondReply{"y", false}, SecondReply{"n", true}));

// ------------------------------------------------------------ a full entry

// 300 characters arriving at once: the entry keeps 255 of them and the bell
// rings once for the rest of the paste; a key typed after it rings again,
// and the cursor stays after the 255th character.
TEST_F(Confirmation, EntryKeeps255CharactersOfAPasteWithABell) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(at_first_field());
  const std::string text = sample_text(300);
  term.send(text);
  term.wait_until([&] { return term.bells() >= 1; }, 5000);
  term.wait_quiet(300);
  // 52 characters on row 5, 80 on each of rows 6 and 7, 43 on row 8.
  EXPECT_EQ(term.cursor_row(), 8);
  EXPECT_EQ(term.cursor_col(), 44);
  EXPECT_EQ(term.bells(), 1);
  EXPECT_TRUE(cells_are(term, 5, 29, text.substr(0, 52), kLightMagenta, kBlue));
  EXPECT_TRUE(cells_are(term, 6, 1, text.substr(52, 80), kLightMagenta, kBlue));
  EXPECT_TRUE(cells_are(term, 7, 1, text.substr(132, 80), kLightMagenta, kBlue));
  EXPECT_TRUE(cells_are(term, 8, 1, text.substr(212, 43), kLightMagenta, kBlue));
  // Nothing beyond 255 characters reached the screen.
  EXPECT_TRUE(blanks_are(term, 8, 44, 80));
  EXPECT_TRUE(blanks_are(term, 9, 1, 80));
  term.send("!");
  EXPECT_TRUE(term.wait_until([&] { return term.bells() >= 2; }, 5000));
  term.wait_quiet();
  EXPECT_EQ(term.bells(), 2);
  EXPECT_EQ(term.cursor_row(), 8);
  EXPECT_EQ(term.cursor_col(), 44);
  EXPECT_TRUE(blanks_are(term, 8, 44, 44));
}

// ------------------------------------------------------------ the ends

TEST_F(Confirmation, CtrlCBreaksWithThePromptToReturn) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(at_first_question());
  term.send("ab");
  ASSERT_TRUE(cursor_comes_to(10, 33));
  term.send("\x03");
  ASSERT_TRUE(term.wait_for_text(11, "Hit any key to return to system")) << term.screen_text();
  term.wait_quiet();
  EXPECT_EQ(term.row_text(10, 1, 39), std::string(kFirstQuestion) + "ab*Break*");
  EXPECT_TRUE(blanks_are(term, 10, 40, 80));
  EXPECT_EQ(term.row_text(11, 1, 31), "Hit any key to return to system");
  EXPECT_TRUE(blanks_are(term, 11, 32, 80));
  EXPECT_TRUE(term.running()) << "ended without waiting for a key";
  term.wait_quiet(400);  // past the pause in which typed-ahead keys are dropped
  term.send("q");
  expect_clean_end();
  EXPECT_EQ(term.cursor_row(), 12);
  EXPECT_EQ(term.cursor_col(), 1);
  EXPECT_TRUE(blanks_are(term, 12, 1, 80));
}

TEST_F(Confirmation, KeyTypedBeforeTheBreakDoesNotEndTheWait) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(at_first_question());
  term.send("ab\x03q");
  ASSERT_TRUE(term.wait_for_text(11, "Hit any key to return to system")) << term.screen_text();
  term.wait_quiet(400);
  EXPECT_TRUE(term.running()) << "the key typed ahead ended the wait";
  EXPECT_EQ(term.row_text(10, 1, 39), std::string(kFirstQuestion) + "ab*Break*");
  term.send("\r");
  expect_clean_end();
  EXPECT_EQ(term.cursor_row(), 12);
}

TEST_F(Confirmation, CtrlCAtAFieldBreaksAfterTheTypedText) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(at_first_field());
  term.send("abc\x1b[D\x1b[D");  // the break moves to the end of the entry first
  ASSERT_TRUE(cursor_comes_to(5, 30));
  term.send("\x03");
  ASSERT_TRUE(term.wait_for_text(6, "Hit any key to return to system")) << term.screen_text();
  EXPECT_EQ(term.row_text(5, 29, 39), "abc*Break* ");
  term.wait_quiet(400);
  term.send(" ");
  expect_clean_end();
  // Below the question on row 10, the lowest row in use, not on row 7 over
  // the labels: the shell's prompt comes under the screen.
  EXPECT_EQ(term.cursor_row(), 11);
  EXPECT_EQ(term.cursor_col(), 1);
}

TEST_F(Confirmation, EmptyRedirectedInputEndsWithTheReportOfError62) {
  folder.write("empty.txt", "");
  Launch launch = installer_in(folder);
  launch.input_file = folder.file("empty.txt");
  ASSERT_TRUE(start(launch));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  EXPECT_TRUE(cells_are(term, 10, 1, kFirstQuestion, kLightCyan, kBlack));
  const std::string report = term.row_text(11);
  EXPECT_TRUE(std::regex_match(report, std::regex("Input past end of file in line 0 of module PLOVERIX "
                                                  "at address [0-9A-F]{4}:[0-9A-F]{4} {8}")))
      << "[" << report << "]";
  EXPECT_EQ(term.screen_text().find("Hit any key"), std::string::npos);
  EXPECT_EQ(term.cursor_row(), 12);
  EXPECT_EQ(term.cursor_col(), 1);
}

struct AnswerFile {
  const char* content;
  bool reaches_package_check;  // else: error 62 under the question
};
void PrintTo(const AnswerFile& c, std::ostream* os) { *os << printable(c.content); }

class RedirectedAnswers : public Confirmation, public ::testing::WithParamInterface<AnswerFile> {};

TEST_P(RedirectedAnswers, AreReadByteByByte) {
  folder.write("answers.txt", GetParam().content);
  Launch launch = installer_in(folder);
  launch.input_file = folder.file("answers.txt");
  ASSERT_TRUE(start(launch));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  if (GetParam().reaches_package_check) {
    expect_missing_files_stop(term);
  } else {
    EXPECT_EQ(term.row_text(11, 1, 22), "Input past end of file");
    EXPECT_EQ(term.cursor_row(), 12);
  }
  EXPECT_EQ(term.screen_text().find("Hit any key"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RedirectedAnswers,
    ::testing::Values(AnswerFile{"y\r", true}, AnswerFile{"y\r\n", true},
                      AnswerFile{"n\r\r\r\r\rx\r", true},  // four empty fields, then on
                      AnswerFile{"y\n", false},            // a line feed alone ends no entry
                      AnswerFile{"y", false}));

TEST_F(Confirmation, RedirectedOutputGetsTheTextsWhileTheScreenIsCleared) {
  Launch launch = installer_in(folder);
  launch.output_file = folder.file("out.txt");
  ASSERT_TRUE(start(launch));
  ASSERT_TRUE(term.wait_until([&] {
    return folder.read("out.txt").find(kFirstQuestion) != std::string::npos;
  })) << "[" << folder.read("out.txt") << "]";
  term.wait_quiet();
  std::string junk_left;
  for (int row = 1; row <= kRows; ++row) {
    if (term.row_text(row).find("junk") != std::string::npos) junk_left += term.row_text(row) + "\n";
  }
  EXPECT_EQ(junk_left, "") << "the screen was not cleared";
  term.send_line("y");
  expect_clean_end();

  const std::string out = folder.read("out.txt");
  size_t at = 0;
  for (std::string_view text :
       {kTitle, std::string_view("Note: This version is a GENERIC INSTALLATION"),
        std::string_view("VBBS Version to install to: 6.14A"), std::string_view("6.14A"),
        std::string_view("System Name               : Quiet Harbour"),
        std::string_view("VBBS TEXT PATH            : "), std::string_view("VBBS SCRIPT (V) PATH      :"),
        std::string_view("MAIN VBBS PATH            :"), kDefaultSystemName,
        std::string_view("C:\\VBBS\\TXT"), std::string_view("C:\\VBBS\\V"), std::string_view("C:\\VBBS"),
        kFirstQuestion, kListingHeading, std::string_view("LANGUAGE.CFG   Is missing."),
        std::string_view("Please check your files and run again.")}) {
    size_t found = out.find(text, at);
    EXPECT_NE(found, std::string::npos) << "\"" << text << "\" not in order in [" << out << "]";
    if (found != std::string::npos) at = found + text.size();
  }
  EXPECT_EQ(out.find("\x1b"), std::string::npos) << "terminal controls in the redirected output";
}

TEST_F(Confirmation, RedirectedOutputAndCtrlCEndAtOnce) {
  Launch launch = installer_in(folder);
  launch.output_file = folder.file("out.txt");
  ASSERT_TRUE(start(launch));
  ASSERT_TRUE(term.wait_until([&] {
    return folder.read("out.txt").find(kFirstQuestion) != std::string::npos;
  }));
  term.wait_quiet();
  term.send("\x03");
  expect_clean_end();
  EXPECT_NE(folder.read("out.txt").find("*Break*"), std::string::npos) << folder.read("out.txt");
  EXPECT_EQ(term.screen_text().find("Hit any key"), std::string::npos);
  // An end that is not the normal one: the cursor at column 1, not after
  // the text on the screen, whatever is left there.
  EXPECT_EQ(term.cursor_col(), 1) << term.screen_text();
}

// After the last question no entry is read, so a Ctrl-C typed ahead with the
// answer does not stop the package check.
TEST_F(Confirmation, CtrlCAfterTheLastAnswerDoesNotEndTheRun) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(at_first_question());
  term.send("y\r\x03");
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  expect_missing_files_stop(term);
  EXPECT_EQ(term.screen_text().find("*Break*"), std::string::npos);
}

TEST_F(Confirmation, CursorHiddenBeforeTheStartIsShownAtTheEnd) {
  term.preload("\x1b[?25l");
  ASSERT_FALSE(term.cursor_visible());
  folder.write("answers.txt", "y\r");
  Launch launch = installer_in(folder);
  launch.input_file = folder.file("answers.txt");
  ASSERT_TRUE(start(launch));
  expect_clean_end();
  EXPECT_EQ(term.cursor_row(), 13);
}

// The NO87 text goes to standard output before anything else.
TEST_F(Confirmation, No87TextIsWrittenFirst) {
  struct Case {
    const char* value;
    std::string_view output_begins;
  };
  for (const Case& c : {Case{"  x", "x\r\n"}, Case{"Coprocessor not wanted", "Coprocessor not wanted\r\n"},
                        Case{"   ", " KVR"}}) {
    SCOPED_TRACE(c.value);
    ScratchFolder here;
    here.write("answers.txt", "y\r");
    Launch launch = installer_in(here);
    launch.set_environment.emplace_back("NO87", c.value);
    launch.input_file = here.file("answers.txt");
    launch.output_file = here.file("out.txt");
    TerminalSession s;
    ASSERT_TRUE(s.start(launch));
    auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code(), 0);
    std::string out = here.read("out.txt");
    EXPECT_EQ(out.substr(0, c.output_begins.size()), c.output_begins) << "[" << out << "]";
  }
}

TEST_F(Confirmation, TerminationSignalAtTheQuestionRestoresTheTerminal) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(at_first_question());
  term.signal(SIGTERM);
  expect_clean_end();
  EXPECT_TRUE(cells_are(term, 1, 1, kTitle, kBrightWhite, kBlue));
}

// Standard input from a pipe that stays open and silent: a termination
// signal ends the wait for its next byte as it ends the wait for a key,
// with no report of the input's end.
TEST_F(Confirmation, TerminationSignalWhileReadingRedirectedInputRestoresTheTerminal) {
  const std::string pipe_path = folder.file("input");
  ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
  const int writer = open(pipe_path.c_str(), O_RDWR | O_CLOEXEC);  // never writes
  ASSERT_GE(writer, 0);
  Launch launch = installer_in(folder);
  launch.input_file = pipe_path;
  ASSERT_TRUE(start(launch));
  ASSERT_TRUE(at_first_question());
  term.signal(SIGTERM);
  expect_clean_end();
  close(writer);
  EXPECT_TRUE(cells_are(term, 1, 1, kTitle, kBrightWhite, kBlue));
  EXPECT_TRUE(blanks_are(term, 11, 1, 80));
}

}  // namespace
}  // namespace e2e
