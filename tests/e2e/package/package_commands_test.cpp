// The seven copy commands handed to the command interpreter end to end: the
// lines as the settings give them, the last screen for copies done, failed
// or not run, the terminal modes each command gets, and a stop from outside
// while one runs.
#include <signal.h>
#include <termios.h>

#include <array>
#include <string>
#include <vector>

#include "e2e/package_run.h"

namespace e2e {
namespace {

// ------------------------------------------------------------ the commands

TEST_F(Package, DefaultSettingsGiveTheSevenCommandsInOrder) {
  add_package();
  const Launch launch = with_fake();
  ASSERT_TRUE(run_with_defaults(launch));
  expect_clean_end();
  const auto logged = calls();
  const auto lines = command_lines(kDefaultPaths);
  ASSERT_EQ(logged.size(), lines.size()) << folder.read("calls.log");
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i + 1);
    ASSERT_EQ(logged[i].size(), 3u) << folder.read("calls.log");
    EXPECT_EQ(logged[i][0], folder.file("fake-command"));
    EXPECT_EQ(logged[i][1], "/C");
    EXPECT_EQ(logged[i][2], lines[i]);
  }
  EXPECT_EQ(lines[0], "copy quilmod.str C:\\VBBS\\TXT");
  EXPECT_EQ(lines[6], "copy language.cfg C:\\VBBS");
}

// The settings are appended exactly as typed, and the line reaches the
// interpreter as one argument: no shell splits it at blanks or expands it.
// Drive D: is not mapped, so the folder check leaves the paths to the
// interpreter.
TEST_F(Package, EditedPathsReachTheInterpreterAsTyped) {
  add_package();
  const std::string paths[3] = {"D:\\My Board\\Text", "$HOME\\*.V;ls", " D:"};
  const std::string values[4] = {"My Board", paths[0], paths[1], "\" D:\""};
  ASSERT_TRUE(run_with_settings(with_fake(), values));
  expect_clean_end();
  const auto logged = calls();
  const auto lines = command_lines(paths);
  ASSERT_EQ(logged.size(), lines.size()) << folder.read("calls.log");
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(logged[i].size(), 3u) << folder.read("calls.log");
    EXPECT_EQ(logged[i][1], "/C");
    EXPECT_EQ(logged[i][2], lines[i]);
  }
  EXPECT_TRUE(cells_are(term, 13, 1, "All Done!", kLightCyan, kBlack)) << term.screen_text();
}

// ------------------------------------------------------------ the last screen

TEST_F(Package, AllCopiedEndsWithAllDone) {
  add_package();
  ASSERT_TRUE(run_with_defaults(with_fake()));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  expect_listing_green();
  // The interpreter's lines are written over each other from row 12, column
  // 1: the last one shows, with the ends of longer earlier ones after it.
  ExpectedRow row12;
  row12.put(1, "fake: copy language.cfg C:\\VBBSVXT", -1);
  EXPECT_TRUE(row_is(term, 12, row12));
  expect_closing("All Done!", kLightCyan);
}

// Each file whose copy failed is marked on its own listing row, exactly
// that row; the commands run in another order than the listing's.
TEST_F(Package, FailedCopiesAreCountedMarkedAndNeverReportedAsDone) {
  add_package();
  folder.write("fail_on", "quilmod");  // the stand-in fails the five quilmod files
  ASSERT_TRUE(run_with_defaults(with_fake()));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  // Every command still runs, each followed by its dot.
  EXPECT_EQ(calls().size(), 7u);
  // The stand-in's one line is each row's reason.
  std::map<int, std::string> reasons;
  for (int k = 0; k < 5; ++k)
    reasons[k] = std::string("fake: copy ") + kManifest[k].probe_name +
                 (k < 2 ? " C:\\VBBS\\TXT" : " C:\\VBBS\\V");
  expect_listing(reasons);
  expect_closing("Copy failed for 5 of 7 files.", kLightRed);
}

struct Unrunnable {
  const char* name;
  void (*make)(const ScratchFolder& folder);  // makes folder/interpreter, or not
  const char* why;                            // the system's reason
};

void PrintTo(const Unrunnable& c, std::ostream* os) { *os << c.name; }

class UnrunnableInterpreter : public Package, public ::testing::WithParamInterface<Unrunnable> {};

TEST_P(UnrunnableInterpreter, EveryCommandFailsAndIsNamed) {
  add_package();
  GetParam().make(folder);
  Launch launch = installer_in(folder);
  launch.set_environment.emplace_back("COMSPEC", folder.file("interpreter"));
  std::erase(launch.unset_environment, "COMSPEC");
  ASSERT_TRUE(run_with_defaults(launch));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  // Said on row 12 and on every row, cut at column 80.
  std::string reason = "Cannot run: " + folder.file("interpreter") + ": " + GetParam().why;
  expect_listing({0, 1, 2, 3, 4, 5, 6}, reason);
  if (reason.size() > kColumns) reason = reason.substr(0, kColumns - 3) + "...";
  ExpectedRow row12;
  row12.put(1, reason, kLightRed);
  EXPECT_TRUE(row_is(term, 12, row12));
  expect_closing("Copy failed for 7 of 7 files.", kLightRed);
}

INSTANTIATE_TEST_SUITE_P(
    Comspec, UnrunnableInterpreter,
    ::testing::Values(
        Unrunnable{"MissingFile", [](const ScratchFolder&) {}, "No such file or directory"},
        Unrunnable{"Folder",
                   [](const ScratchFolder& f) { fs::create_directory(f.path() / "interpreter"); },
                   "Permission denied"},
        Unrunnable{"NotExecutable",
                   [](const ScratchFolder& f) {
                     f.write("interpreter", "#!/bin/sh\nexit 0\n");
                     fs::permissions(f.file("interpreter"), fs::perms::owner_read | fs::perms::owner_write);
                   },
                   "Permission denied"}),
    [](const ::testing::TestParamInfo<Unrunnable>& test) { return std::string(test.param.name); });

// Every command's terminal has the operator's own modes (not those of a new
// terminal) and the screen's size, though the one before left its own raw;
// the operator's terminal keeps the program's raw modes while a command
// runs, and gets its own back at the end.
TEST_F(Package, EachCommandGetsTheOperatorsModesOnItsTerminal) {
  add_package();
  folder.write("hold", "");
  folder.write("modes", "");
  Launch launch = with_fake();
  launch.adjust_modes = [](termios& modes) {
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    modes.c_cc[VERASE] = 0x08;
  };
  ASSERT_TRUE(run_with_defaults(launch));
  // Without output flow control (a Ctrl-S never stops a command's output)
  // and without echo (what is typed never lands among its messages).
  termios expected = term.modes_before();
  expected.c_iflag &= ~static_cast<tcflag_t>(IXON);
  expected.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  const std::string operators = stty_saved_form(expected) + "\n25 80\n";
  for (int call = 1; call <= kFiles; ++call) {
    SCOPED_TRACE("command " + std::to_string(call));
    const std::string report = "modes." + std::to_string(call);
    ASSERT_TRUE(term.wait_until([&] { return fs::exists(folder.path() / report); })) << term.screen_text();
    EXPECT_EQ(folder.read(report), operators);
    const termios during = term.modes_now();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u) << "the operator's terminal left raw mode";
    folder.write("go." + std::to_string(call), "");
  }
  expect_clean_end();
  expect_closing("All Done!", kLightCyan);
}

// Ctrl-S typed while a command runs reaches it as a byte and does not stop
// its output: the message it writes afterwards goes out, it ends, and so
// does the run, with every copy made.
TEST_F(Package, CtrlSDuringACommandNeverStopsTheRun) {
  add_package();
  folder.write("hold", "");
  folder.write("after_hold", "a message after the key\n");
  ASSERT_TRUE(run_with_defaults(with_fake()));
  const std::string shown = "fake: " + command_lines(kDefaultPaths)[0];
  ASSERT_TRUE(term.wait_until([&] {
    return term.row_text(12, 1, static_cast<int>(shown.size())) == shown;
  })) << term.screen_text();
  term.send("\x13");
  term.wait_quiet();
  for (int call = 1; call <= kFiles; ++call) folder.write("go." + std::to_string(call), "");
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  EXPECT_EQ(calls().size(), static_cast<size_t>(kFiles));
  expect_listing_green();
  expect_closing("All Done!", kLightCyan);
}

// Ctrl-S, Ctrl-Q and letters typed while each command runs are not echoed
// by the command's terminal: row 12 holds only what the commands wrote,
// each from column 1 over what the one before left, and every other row
// of the copy phase is as in a run where nothing was typed.
TEST_F(Package, KeysTypedDuringTheCopiesLeaveEveryRowAsTheCommandsWroteIt) {
  add_package();
  folder.write("hold", "");
  folder.write("no_newline", "");
  const std::string copied = "        1 file(s) copied";
  folder.write("after_hold", copied + "\r\n");
  ASSERT_TRUE(run_with_defaults(with_fake()));
  const std::vector<std::string> lines = command_lines(kDefaultPaths);
  ExpectedRow row_12;
  for (int call = 1; call <= kFiles; ++call) {
    SCOPED_TRACE("command " + std::to_string(call));
    const std::string shown = "fake: " + lines[static_cast<size_t>(call - 1)];
    ASSERT_TRUE(term.wait_until([&] {
      return term.row_text(12, 1, static_cast<int>(shown.size())) == shown &&
             term.cursor_row() == 12 && term.cursor_col() == static_cast<int>(shown.size()) + 1;
    })) << term.screen_text();
    term.send("\023ab\021yn\r");  // Ctrl-S, letters, Ctrl-Q, letters, Enter
    term.wait_quiet();
    EXPECT_EQ(term.row_text(12, 1, static_cast<int>(shown.size())), shown);
    folder.write("go." + std::to_string(call), "");
    row_12.put(1, shown + copied, -1);
  }
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  EXPECT_EQ(calls().size(), static_cast<size_t>(kFiles));
  expect_listing_green();
  EXPECT_TRUE(row_is(term, 12, row_12));
  expect_closing("All Done!", kLightCyan);
}

// ------------------------------------------------------------ a stop from outside

// A termination signal or a hang-up while a command runs ends the command
// and the run: no other command follows, nothing is written after it (not
// even the NO87 text), and the screen keeps what it showed.
class StopWhileACommandRuns : public Package, public ::testing::WithParamInterface<int> {};

TEST_P(StopWhileACommandRuns, EndsTheRunAndRestoresTheTerminal) {
  add_package();
  folder.write("hold", "");
  ASSERT_TRUE(run_with_defaults(with_no87(with_fake(), "  x")));
  const std::string shown = "fake: " + command_lines(kDefaultPaths)[0];
  ASSERT_TRUE(term.wait_until([&] {
    return term.row_text(12, 1, static_cast<int>(shown.size())) == shown;
  })) << term.screen_text();
  term.wait_quiet();
  term.signal(GetParam());
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  EXPECT_EQ(calls().size(), 1u);
  expect_listing_green();
  EXPECT_TRUE(cells_are(term, 11, 1, "Copying.", kYellow, kBlack));
  EXPECT_TRUE(blanks_are(term, 11, 9, 80));
  EXPECT_EQ(term.row_text(12, 1, static_cast<int>(shown.size())), shown);
  for (int row = 13; row <= kRows; ++row) EXPECT_TRUE(blanks_are(term, row, 1, 80));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopWhileACommandRuns, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& test) {
                           return std::string(test.param == SIGTERM ? "Termination" : "HangUp");
                         });

}  // namespace
}  // namespace e2e
