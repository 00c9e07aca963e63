// The install phase end to end: the check of the seven package files and
// what it shows for missing ones, then the seven copy commands handed to the
// command interpreter, the progress dots, the NO87 text after each command
// and the closing lines. Most runs use a stand-in interpreter, a small shell
// script that logs how it was called; two use the bundled one.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "e2e/installer_session.h"
#include "e2e/terminal_bytes.h"
#include "latin1_locale.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 7;

struct ManifestRow {
  const char* probe_name;
  const char* listing;
  const char* missing;  // without its trailing blanks
  int missing_length;   // with them
};
constexpr ManifestRow kManifest[kFiles] = {
    {"quilmod.s", "QUILMOD.S         [VBBS 6.12 String Source file]", "QUILMOD.S      Is missing.", 51},
    {"quilmod.str", "QUILMOD.STR       [VBBS 6.12 String Object file]", "QUILMOD.STR    Is missing.", 52},
    {"quilmod.v", "QUILMOD.V         [VBBS Script Source File]", "QUILMOD.V      Is missing.", 53},
    {"quilmod.lit", "QUILMOD.LIT       [VBBS Script .LIT]", "QUILMOD.LIT    Is missing.", 40},
    {"quilmod.cod", "QUILMOD.COD       [VBBS Script Code]", "QUILMOD.COD    Is missing.", 40},
    {"syscf.ans", "SYSCF.ANS         [System Config Screen]", "SYSCF.ANS      Is missing.", 40},
    {"language.cfg", "LANGUAGE.CFG      [VBBS String Configuration File]", "LANGUAGE.CFG   Is missing.", 58},
};

constexpr std::string_view kNoticeFirst = "It seems that one or more files are missing.";
constexpr std::string_view kNoticeSecond = "Please check your files and run again.";

// The seven commands in the order they run, as a fixed part and the index of
// the setting appended to it (0 text path, 1 script path, 2 main path).
struct CopyCommand {
  const char* fixed_part;
  int setting;
};
constexpr CopyCommand kCommands[kFiles] = {
    {"copy quilmod.str ", 0}, {"copy quilmod.s ", 0},   {"copy quilmod.v ", 1},
    {"copy quilmod.lit ", 1}, {"copy quilmod.cod ", 1}, {"copy syscf.ans ", 1},
    {"copy language.cfg ", 2},
};
const std::string kDefaultPaths[3] = {"C:\\VBBS\\TXT", "C:\\VBBS\\V", "C:\\VBBS"};

std::vector<std::string> command_lines(const std::string (&paths)[3]) {
  std::vector<std::string> lines;
  for (const CopyCommand& c : kCommands) lines.push_back(c.fixed_part + paths[c.setting]);
  return lines;
}

// A stand-in for the command interpreter. Every call appends its arguments,
// $0 first, separated by '|', as one line of calls.log beside it; it shows
// "fake: " and its second argument on one line and ends with status 0.
// Files beside it change that:
//   fail_on     status 1 when the second argument holds this file's text
//   no_newline  the line shown has no line end
//   hold        call N waits for a file go.N before it ends
//   modes       call N writes its terminal's `stty -g` and `stty size` to
//               modes.N, and leaves its terminal raw when it ends
//   noise       written out after the line, as it is
//   ask         then a line is read from its terminal into answers.log
constexpr std::string_view kFakeInterpreter = R"sh(#!/bin/sh
here=${0%/*}
{ printf '%s' "$0"; for arg in "$@"; do printf '|%s' "$arg"; done; printf '\n'; } >> "$here/calls.log"
call=$(( $(wc -l < "$here/calls.log") ))
if [ -f "$here/modes" ]; then { stty -g; stty size; } > "$here/modes.tmp" && mv "$here/modes.tmp" "$here/modes.$call"; fi
if [ -f "$here/no_newline" ]; then printf 'fake: %s' "$2"; else printf 'fake: %s\n' "$2"; fi
if [ -f "$here/noise" ]; then cat "$here/noise"; fi
if [ -f "$here/ask" ]; then read -r answer; printf '%s\n' "$answer" >> "$here/answers.log"; fi
if [ -f "$here/hold" ]; then
  tries=0
  while [ ! -f "$here/go.$call" ] && [ $tries -lt 500 ]; do sleep 0.02; tries=$((tries + 1)); done
fi
if [ -f "$here/modes" ]; then stty raw -echo; fi
if [ -f "$here/fail_on" ]; then
  case "$2" in *"$(cat "$here/fail_on")"*) exit 1 ;; esac
fi
exit 0
)sh";

// Terminal modes as `stty -g` prints them.
std::string stty_saved_form(const termios& modes) {
  char part[64];
  std::snprintf(part, sizeof part, "%lx:%lx:%lx:%lx", static_cast<unsigned long>(modes.c_iflag),
                static_cast<unsigned long>(modes.c_oflag), static_cast<unsigned long>(modes.c_cflag),
                static_cast<unsigned long>(modes.c_lflag));
  std::string form = part;
  for (cc_t c : modes.c_cc) {
    std::snprintf(part, sizeof part, ":%lx", static_cast<unsigned long>(c));
    form += part;
  }
  return form;
}

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    size_t at = line.find(separator, from);
    parts.push_back(line.substr(from, at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The entry of `folder` whose name is `name` regardless of case, or empty.
fs::path find_regardless_of_case(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (lower(entry.path().filename().string()) == lower(std::string(name))) return entry.path();
  }
  return {};
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// What a row of the screen should hold: characters, and the foreground of
// each non-blank one; the background is black throughout.
struct ExpectedRow {
  std::string text = std::string(kColumns, ' ');
  std::vector<int> fg = std::vector<int>(kColumns, -1);
  void put(int col, std::string_view what, int colour) {
    for (size_t i = 0; i < what.size() && col - 1 + i < text.size(); ++i) {
      text[col - 1 + i] = what[i];
      fg[col - 1 + i] = colour;
    }
  }
};

::testing::AssertionResult row_is(const TerminalSession& s, int row, const ExpectedRow& want) {
  for (int col = 1; col <= kColumns; ++col) {
    char c = want.text[col - 1];
    int colour = want.fg[col - 1];
    if (s.cp437(row, col) != static_cast<uint8_t>(c) || s.bg(row, col) != kBlack ||
        (c != ' ' && colour >= 0 && s.fg(row, col) != colour)) {
      return ::testing::AssertionFailure()
             << "row " << row << " col " << col << ": want '" << c << "' " << colour
             << " on 0, got '" << static_cast<char>(s.cp437(row, col)) << "' " << s.fg(row, col)
             << " on " << s.bg(row, col) << "\nwant [" << want.text << "]\ngot  [" << s.row_text(row)
             << "]";
    }
  }
  return ::testing::AssertionSuccess();
}

class Package : public InstallerTest {
 protected:
  // The seven files, empty, under their own names.
  void add_package() {
    for (const ManifestRow& row : kManifest) folder.write(row.probe_name, "");
  }

  // The stand-in interpreter in the scratch folder, named by COMSPEC.
  Launch with_fake() {
    const std::string path = folder.file("fake-command");
    folder.write("fake-command", kFakeInterpreter);
    fs::permissions(path, fs::perms::owner_all);
    Launch launch = installer_in(folder);
    launch.set_environment.emplace_back("COMSPEC", path);
    std::erase(launch.unset_environment, "COMSPEC");
    return launch;
  }
  static Launch with_no87(Launch launch, std::string value) {
    launch.set_environment.emplace_back("NO87", std::move(value));
    std::erase(launch.unset_environment, "NO87");
    return launch;
  }

  // The calls the stand-in logged, each split into $0, $1, ...
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> result;
    std::istringstream log(folder.read("calls.log"));
    for (std::string line; std::getline(log, line);) result.push_back(split(line, '|'));
    return result;
  }
  bool nothing_run() const { return !fs::exists(folder.path() / "calls.log"); }

  // Starts the installer and answers the first question with y; the bells
  // rung up to the answer are kept in bells_before_copy.
  ::testing::AssertionResult run_with_defaults(const Launch& launch) {
    if (auto started = start(launch); !started) return started;
    if (auto asked = at_first_question(); !asked) return asked;
    bells_before_copy = term.bells();
    term.send_line("y");
    return ::testing::AssertionSuccess();
  }

  // Starts the installer, answers n, types the four settings and answers y
  // to the second question, wherever it comes.
  ::testing::AssertionResult run_with_settings(const Launch& launch, const std::string (&values)[4]) {
    if (auto started = start(launch); !started) return started;
    if (auto asked = at_first_question(); !asked) return asked;
    term.send_line("n");
    for (int i = 0; i < 4; ++i) {
      if (auto there = cursor_comes_to(5 + i, 29); !there) return there;
      type_line(values[i]);
    }
    int question_row = 0;
    term.wait_until([&] {
      for (int row = 9; row <= kRows && question_row == 0; ++row) {
        if (term.row_text(row, 1, static_cast<int>(kSecondQuestion.size())) == kSecondQuestion)
          question_row = row;
      }
      return question_row != 0;
    });
    if (question_row == 0) return ::testing::AssertionFailure() << "no second question\n" << term.screen_text();
    if (auto asked = wait_for_question(question_row, kSecondQuestion); !asked) return asked;
    bells_before_copy = term.bells();
    term.send_line("y");
    return ::testing::AssertionSuccess();
  }

  // The title, the heading and the listing, where the files of `not_copied`
  // (manifest indexes) are marked in light red as not copied.
  void expect_listing(const std::vector<int>& not_copied = {}) {
    EXPECT_TRUE(cells_are(term, 1, 1, kTitle, kBrightWhite, kBlue));
    EXPECT_TRUE(cells_are(term, 2, 1, kListingHeading, kYellow, kBlack));
    EXPECT_TRUE(blanks_are(term, 2, 57, 80));
    for (int k = 0; k < kFiles; ++k) {
      SCOPED_TRACE(kManifest[k].probe_name);
      ExpectedRow row;
      if (std::find(not_copied.begin(), not_copied.end(), k) == not_copied.end()) {
        row.put(1, kManifest[k].listing, kLightGreen);
      } else {
        std::string line = std::string(kManifest[k].missing).substr(0, 15) + "Not copied.";
        line.resize(static_cast<size_t>(kManifest[k].missing_length), ' ');
        row.put(1, line, kLightRed);
      }
      EXPECT_TRUE(row_is(term, k + 3, row));
    }
  }
  void expect_listing_green() { expect_listing(); }

  // Rows 10 to 25 after the seventh command: the dots, row 12 left to the
  // caller, the closing line on row 13 with one bell, the credit lines. The
  // rest of row 13 is blank unless the interpreter wrote there.
  void expect_closing(std::string_view closing, int colour, bool rest_of_13_blank = true) {
    EXPECT_TRUE(blanks_are(term, 10, 1, 80));
    EXPECT_TRUE(cells_are(term, 11, 1, "Copying........", kYellow, kBlack));
    EXPECT_TRUE(blanks_are(term, 11, 16, 80));
    EXPECT_TRUE(cells_are(term, 13, 1, closing, colour, kBlack));
    if (rest_of_13_blank) {
      EXPECT_TRUE(blanks_are(term, 13, static_cast<int>(closing.size()) + 1, 80));
    }
    EXPECT_EQ(term.bells(), bells_before_copy + 1);
    for (int row = 14; row <= 17; ++row) {
      EXPECT_NE(term.cp437(row, 1), ' ') << "no credit line on row " << row;
      for (int col = 1; col <= kColumns; ++col) {
        if (term.cp437(row, col) == ' ') continue;
        EXPECT_EQ(term.fg(row, col), kLightMagenta) << "row " << row << " col " << col;
        EXPECT_EQ(term.bg(row, col), kBlack) << "row " << row << " col " << col;
      }
    }
    for (int row = 18; row <= kRows; ++row) EXPECT_TRUE(blanks_are(term, row, 1, 80));
    EXPECT_EQ(term.cursor_row(), 18);
    EXPECT_EQ(term.cursor_col(), 1);
  }

  int bells_before_copy = 0;
};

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

// Four settings as typed at the fields (after the system name) and the
// paths they give.
struct Paths {
  const char* name;
  std::array<const char*, 3> typed;
  std::array<const char*, 3> paths;
};

void PrintTo(const Paths& c, std::ostream* os) { *os << c.name; }

class EditedPaths : public Package, public ::testing::WithParamInterface<Paths> {};

// The settings are appended exactly as typed, and the line reaches the
// interpreter as one argument: no shell splits it at blanks or expands it.
TEST_P(EditedPaths, AreAppendedAsTyped) {
  add_package();
  const Paths& p = GetParam();
  const std::string paths[3] = {p.paths[0], p.paths[1], p.paths[2]};
  const std::string values[4] = {"My Board", p.typed[0], p.typed[1], p.typed[2]};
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

INSTANTIATE_TEST_SUITE_P(
    Settings, EditedPaths,
    ::testing::Values(
        Paths{"OtherDrive",
              {"D:\\BOARD\\TEXT", "D:\\BOARD\\SCRIPTS", "D:\\BOARD"},
              {"D:\\BOARD\\TEXT", "D:\\BOARD\\SCRIPTS", "D:\\BOARD"}},
        // The last command then ends in the blank after its fixed part.
        Paths{"EmptyMainPath", {"e:\\t", "e:\\s", ""}, {"e:\\t", "e:\\s", ""}},
        Paths{"BlanksAndShellSigns",
              {"C:\\My Board\\Text", "$HOME\\*.V;ls", "\" \""},
              {"C:\\My Board\\Text", "$HOME\\*.V;ls", " "}},
        Paths{"QuotedTrailingBlank", {"\"C:\\T \"", "'V'", "\"\""}, {"C:\\T ", "'V'", ""}},
        Paths{"NoBackslashAdded", {"TXT", ".", "C:"}, {"TXT", ".", "C:"}}),
    [](const ::testing::TestParamInfo<Paths>& test) { return std::string(test.param.name); });

// The longest command line that can be run is 124 characters; one more and
// the command is not run at all, and the run says so.
struct LongMainPath {
  const char* name;
  size_t length;
  bool runs;
};

void PrintTo(const LongMainPath& c, std::ostream* os) { *os << c.name; }

class CommandLength : public Package, public ::testing::WithParamInterface<LongMainPath> {};

TEST_P(CommandLength, LongerThan124CannotBeRun) {
  add_package();
  const std::string main_path = sample_text(GetParam().length, 'A');
  const std::string values[4] = {"", "C:\\VBBS\\TXT", "C:\\VBBS\\V", main_path};
  ASSERT_TRUE(run_with_settings(with_fake(), values));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  const std::string line = "copy language.cfg " + main_path;
  const auto logged = calls();
  if (GetParam().runs) {
    ASSERT_EQ(logged.size(), 7u);
    EXPECT_EQ(logged[6][2], line);
    // The stand-in's line of 130 characters runs on into row 13; the closing
    // line is written over its start.
    ExpectedRow row13;
    row13.put(1, "All Done!" + ("fake: " + line).substr(kColumns + 9), -1);
    EXPECT_TRUE(row_is(term, 13, row13));
    expect_closing("All Done!", kLightCyan, false);
  } else {
    EXPECT_EQ(logged.size(), 6u);
    expect_listing({6});
    ExpectedRow row12;
    row12.put(1, ("Cannot run: " + line).substr(0, kColumns), kLightRed);
    EXPECT_TRUE(row_is(term, 12, row12));
    expect_closing("Copy failed for 1 of 7 files.", kLightRed);
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, CommandLength,
                         ::testing::Values(LongMainPath{"Line124", 106, true},
                                           LongMainPath{"Line125", 107, false}),
                         [](const ::testing::TestParamInfo<LongMainPath>& test) {
                           return std::string(test.param.name);
                         });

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

struct Failing {
  const char* name;
  const char* fail_on;  // the stand-in fails for command lines holding this
  int failed;
  std::vector<int> marked;  // manifest indexes of the files not copied
};

void PrintTo(const Failing& c, std::ostream* os) { *os << c.name; }

class FailedCopies : public Package, public ::testing::WithParamInterface<Failing> {};

// Each file whose copy failed is marked on its own listing row, exactly
// that row; the commands run in another order than the listing's.
TEST_P(FailedCopies, AreCountedMarkedAndNeverReportedAsDone) {
  add_package();
  folder.write("fail_on", GetParam().fail_on);
  ASSERT_TRUE(run_with_defaults(with_fake()));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  // Every command still runs, each followed by its dot.
  EXPECT_EQ(calls().size(), 7u);
  expect_listing(GetParam().marked);
  expect_closing("Copy failed for " + std::to_string(GetParam().failed) + " of 7 files.", kLightRed);
}

INSTANTIATE_TEST_SUITE_P(Copies, FailedCopies,
                         ::testing::Values(Failing{"Syscf", "syscf", 1, {5}},
                                           Failing{"First", "quilmod.str", 1, {1}},
                                           Failing{"Second", "quilmod.s C:", 1, {0}},
                                           Failing{"Last", "language", 1, {6}},
                                           Failing{"AllQuilmod", "quilmod", 5, {0, 1, 2, 3, 4}},
                                           Failing{"All", "copy", 7, {0, 1, 2, 3, 4, 5, 6}}),
                         [](const ::testing::TestParamInfo<Failing>& test) {
                           return std::string(test.param.name);
                         });

struct Unrunnable {
  const char* name;
  void (*make)(const ScratchFolder& folder);  // makes folder/interpreter, or not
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
  expect_listing({0, 1, 2, 3, 4, 5, 6});
  ExpectedRow row12;
  row12.put(1, "Cannot run: copy language.cfg C:\\VBBS", kLightRed);
  EXPECT_TRUE(row_is(term, 12, row12));
  expect_closing("Copy failed for 7 of 7 files.", kLightRed);
}

INSTANTIATE_TEST_SUITE_P(
    Comspec, UnrunnableInterpreter,
    ::testing::Values(
        Unrunnable{"MissingFile", [](const ScratchFolder&) {}},
        Unrunnable{"Folder", [](const ScratchFolder& f) { fs::create_directory(f.path() / "interpreter"); }},
        Unrunnable{"NotExecutable",
                   [](const ScratchFolder& f) {
                     f.write("interpreter", "#!/bin/sh\nexit 0\n");
                     fs::permissions(f.file("interpreter"), fs::perms::owner_read | fs::perms::owner_write);
                   }}),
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
  const std::string operators = stty_saved_form(term.modes_before()) + "\n25 80\n";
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

// 200 bells, then the alternate screen, a title, mouse reports, bracketed
// paste, a capability query, a device query, erasing the scrollback, a
// hidden cursor, line drawing, shifts, concealed text and an 8-bit CSI.
constexpr char kInterpreterNoise[] =
    "\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a"
    "\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a"
    "\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a"
    "\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a"
    "\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a"
    "\x1b[?1049h\x1b]0;owned\a\x1b[?1000h\x1b[?2004h\x1bP+q544e\x1b\\\x1b[c\x1b[3J"
    "\x1b[?25l\x1b(0lqk\x1b(B\x0e\x0f\x1b[8mhidden\x1b[0m\xc2\x9b?1049h\r\n";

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

// ------------------------------------------------------------ the check

// What is in the package folder for each of the seven files, in manifest
// order: nullptr nothing, "/name" a folder of that name, else an empty file.
struct Contents {
  const char* name;
  std::array<const char*, kFiles> entries;
};

void PrintTo(const Contents& c, std::ostream* os) { *os << c.name; }

class PackageCheck : public Package, public ::testing::WithParamInterface<Contents> {};

TEST_P(PackageCheck, MarksEachMissingFile) {
  std::vector<int> missing;  // screen rows
  for (int k = 0; k < kFiles; ++k) {
    const char* entry = GetParam().entries[k];
    if (entry == nullptr) {
      missing.push_back(k + 3);
    } else if (entry[0] == '/') {
      fs::create_directory(folder.path() / (entry + 1));
      missing.push_back(k + 3);
    } else {
      folder.write(entry, "");
    }
  }
  ASSERT_TRUE(run_with_defaults(with_fake()));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());

  // Row 1 stays; the junk on rows 2 to 20 is gone.
  EXPECT_TRUE(cells_are(term, 1, 1, kTitle, kBrightWhite, kBlue));
  std::vector<ExpectedRow> rows(21);
  rows[2].put(1, kListingHeading, kYellow);
  for (int k = 0; k < kFiles; ++k) rows[k + 3].put(1, kManifest[k].listing, kLightGreen);

  if (missing.empty()) {
    for (int row = 2; row <= 10; ++row) EXPECT_TRUE(row_is(term, row, rows[row]));
    EXPECT_EQ(calls().size(), 7u);
    expect_closing("All Done!", kLightCyan);
    return;
  }
  for (int row : missing) {
    const ManifestRow& m = kManifest[row - 3];
    std::string line = m.missing;
    line.resize(static_cast<size_t>(m.missing_length), ' ');
    rows[row].put(1, line, kLightRed);
  }
  const int notice = missing.back() + 2;
  rows[notice].put(1, kNoticeFirst, kLightRed);
  rows[notice + 1].put(1, kNoticeSecond, kLightRed);
  for (int row = 2; row <= 20; ++row) EXPECT_TRUE(row_is(term, row, rows[row]));
  for (int row = 21; row <= kRows; ++row) EXPECT_TRUE(blanks_are(term, row, 1, 80));
  EXPECT_EQ(term.cursor_row(), notice + 2);
  EXPECT_EQ(term.cursor_col(), 1);
  EXPECT_EQ(term.bells(), bells_before_copy);
  EXPECT_TRUE(nothing_run()) << folder.read("calls.log");
}

// A package file that is another terminal is opened and closed like any
// other file: that terminal keeps its modes, whatever they are.
TEST_F(Package, TerminalAsAPackageFileKeepsItsModes) {
  add_package();
  int controller = -1;
  int other_terminal = -1;
  ASSERT_EQ(openpty(&controller, &other_terminal, nullptr, nullptr, nullptr), 0);
  fs::remove(folder.path() / "quilmod.cod");
  fs::create_symlink(ttyname(other_terminal), folder.path() / "quilmod.cod");
  termios before{};
  ASSERT_EQ(tcgetattr(other_terminal, &before), 0);

  ASSERT_TRUE(run_with_defaults(with_fake()));
  expect_clean_end();
  termios after{};
  ASSERT_EQ(tcgetattr(other_terminal, &after), 0);
  EXPECT_EQ(modes_difference(before, after), "");
  EXPECT_EQ(calls().size(), 7u);  // the device counts as present
  close(other_terminal);
  close(controller);
}

constexpr std::array<const char*, kFiles> kAll = {"quilmod.s",   "quilmod.str", "quilmod.v",   "quilmod.lit",
                                                  "quilmod.cod", "syscf.ans",   "language.cfg"};
constexpr std::array<const char*, kFiles> without(std::array<const char*, kFiles> entries,
                                                  std::initializer_list<int> ks) {
  for (int k : ks) entries[k] = nullptr;
  return entries;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PackageCheck,
    ::testing::Values(
        Contents{"AllPresent", kAll},
        Contents{"Capitals", {"QUILMOD.S", "QUILMOD.STR", "QUILMOD.V", "QUILMOD.LIT", "QUILMOD.COD",
                              "SYSCF.ANS", "LANGUAGE.CFG"}},
        Contents{"MixedCase", {"Quilmod.S", "quilmod.STR", "QuilMod.v", "QUILMOD.lit", "quilmod.Cod",
                               "Syscf.Ans", "Language.CFG"}},
        Contents{"LanguageCfgAbsent", without(kAll, {6})},
        Contents{"QuilmodSAbsent", without(kAll, {0})},
        // The notice covers the first 44 characters of row 9's listing line.
        Contents{"QuilmodCodAbsent", without(kAll, {4})},
        Contents{"FirstAndLastAbsent", without(kAll, {0, 6})},
        Contents{"EverySecondAbsent", without(kAll, {1, 3, 5})},
        Contents{"AllAbsent", without(kAll, {0, 1, 2, 3, 4, 5, 6})},
        Contents{"FolderNamedQuilmodV", {"quilmod.s", "quilmod.str", "/quilmod.v", "quilmod.lit",
                                         "quilmod.cod", "syscf.ans", "language.cfg"}},
        Contents{"FolderNamedLanguageCfg", {"quilmod.s", "quilmod.str", "quilmod.v", "quilmod.lit",
                                            "quilmod.cod", "syscf.ans", "/LANGUAGE.CFG"}}),
    [](const ::testing::TestParamInfo<Contents>& test) { return std::string(test.param.name); });

// ------------------------------------------------------------ the bundled interpreter

class BundledInterpreter : public Package {
 protected:
  void SetUp() override {
    Package::SetUp();
    if (access(QM_COMMAND_PATH, X_OK) != 0) GTEST_SKIP() << "no interpreter at " << QM_COMMAND_PATH;
  }
  // The seven files, each with a content of its own.
  void add_package_with_contents() {
    for (const ManifestRow& row : kManifest) folder.write(row.probe_name, contents(row.probe_name));
  }
  static std::string contents(std::string_view name) {
    return "contents of " + std::string(name) + "\r\n" + std::string(name.size() * 37, 'q') + "\n";
  }
  fs::path drive_c() const { return folder.path() / "drive_c"; }
  // Each package file has arrived in its folder under drive C:, whole.
  void expect_every_file_copied() const {
    const char* destinations[kFiles] = {"VBBS/TXT", "VBBS/TXT", "VBBS/V", "VBBS/V", "VBBS/V", "VBBS/V", "VBBS"};
    for (int k = 0; k < kFiles; ++k) {
      const char* name = kManifest[k].probe_name;
      fs::path copy = find_regardless_of_case(drive_c() / destinations[k], name);
      ASSERT_FALSE(copy.empty()) << name << " not in " << destinations[k];
      EXPECT_EQ(read_file(copy), contents(name)) << copy;
    }
  }
};

TEST_F(BundledInterpreter, CopiesEveryFileToItsFolder) {
  add_package_with_contents();
  fs::create_directories(drive_c() / "VBBS" / "TXT");
  fs::create_directories(drive_c() / "VBBS" / "V");
  ASSERT_TRUE(run_with_defaults(installer_in(folder)));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  const char* destinations[kFiles] = {"VBBS/TXT", "VBBS/TXT", "VBBS/V", "VBBS/V", "VBBS/V", "VBBS/V", "VBBS"};
  for (int k = 0; k < kFiles; ++k) {
    const char* name = kManifest[k].probe_name;
    fs::path copy = find_regardless_of_case(drive_c() / destinations[k], name);
    ASSERT_FALSE(copy.empty()) << name << " not in " << destinations[k];
    EXPECT_TRUE(fs::is_regular_file(copy)) << copy;
    EXPECT_EQ(read_file(copy), contents(name)) << copy;
    // The package itself is left as it was.
    EXPECT_EQ(folder.read(name), contents(name));
  }
  ExpectedRow row12;
  row12.put(1, "        1 file(s) copied", -1);
  EXPECT_TRUE(row_is(term, 12, row12));
  expect_listing_green();
  expect_closing("All Done!", kLightCyan);
}

// A standard output that stops taking data: a pipe whose reader goes after
// one byte (as with `| head -c 1`), a full disk, a closed descriptor. The
// run goes on to its normal end all the same: the seven files arrive, the
// terminal gets its modes back, and one line on standard error says, once,
// that the output was lost.
enum class LostOutput { reader_gone, disk_full, closed };

void PrintTo(LostOutput loss, std::ostream* os) { *os << static_cast<int>(loss); }

class StandardOutputLost : public BundledInterpreter, public ::testing::WithParamInterface<LostOutput> {};

TEST_P(StandardOutputLost, TheRunGoesOnToItsEnd) {
  add_package_with_contents();
  fs::create_directories(drive_c() / "VBBS" / "TXT");
  fs::create_directories(drive_c() / "VBBS" / "V");
  Launch launch = installer_in(folder);
  int reader = -1;
  switch (GetParam()) {
    case LostOutput::reader_gone: {
      const std::string pipe_path = folder.file("output");
      ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
      reader = open(pipe_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
      launch.output_file = pipe_path;
      break;
    }
    case LostOutput::disk_full:
      if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
      launch.output_file = "/dev/full";
      break;
    case LostOutput::closed:
      launch.close_output = true;
      break;
  }
  ASSERT_TRUE(start(launch));
  if (reader >= 0) {
    char first = 0;
    ASSERT_TRUE(term.wait_until([&] { return read(reader, &first, 1) == 1; })) << "nothing on standard output";
    close(reader);  // the reader goes after one byte
  }
  term.wait_quiet();
  term.send_line("y");
  expect_clean_end();
  expect_every_file_copied();
  const std::string& said = term.output();
  const std::string_view loss = "standard output was lost";
  size_t first = said.find(loss);
  ASSERT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find(loss, first + 1), std::string::npos) << "said more than once";
  size_t line_end = said.find('\n', first);
  ASSERT_NE(line_end, std::string::npos);
  EXPECT_EQ(said.find_first_of("\x1b\n", first), line_end) << "not one plain line";
  // On the terminal it starts a line of its own, not where the screen left
  // the cursor.
  const std::string start_of_line = "quillmod-install: standard output was lost";
  bool at_column_one = false;
  for (int row = 1; row <= kRows; ++row)
    at_column_one = at_column_one || term.row_text(row).rfind(start_of_line, 0) == 0;
  EXPECT_TRUE(at_column_one) << term.screen_text();
}

// Standard error elsewhere than the terminal gets the line as it is, with
// nothing before it.
TEST_F(BundledInterpreter, StandardOutputLostIsToldOnStandardErrorElsewhere) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  add_package_with_contents();
  fs::create_directories(drive_c() / "VBBS" / "TXT");
  fs::create_directories(drive_c() / "VBBS" / "V");
  Launch launch = installer_in(folder);
  launch.output_file = "/dev/full";
  launch.error_file = folder.file("errors.txt");
  ASSERT_TRUE(start(launch));
  term.wait_quiet();
  term.send_line("y");
  expect_clean_end();
  EXPECT_EQ(read_file(launch.error_file),
            "quillmod-install: standard output was lost (" + std::string(strerror(ENOSPC)) +
                "); the rest of its text is left out\n");
  EXPECT_EQ(term.output().find("standard output was lost"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Outputs, StandardOutputLost,
                         ::testing::Values(LostOutput::reader_gone, LostOutput::disk_full, LostOutput::closed),
                         [](const ::testing::TestParamInfo<LostOutput>& test) {
                           switch (test.param) {
                             case LostOutput::reader_gone: return std::string("ReaderGone");
                             case LostOutput::disk_full: return std::string("DiskFull");
                             case LostOutput::closed: return std::string("Closed");
                           }
                           return std::string("Unknown");
                         });

// No C:\VBBS: the six copies into its subfolders find no path; the seventh,
// to C:\VBBS itself, makes a file of that name.
TEST_F(BundledInterpreter, MissingFoldersFailAndAreCounted) {
  add_package_with_contents();
  ASSERT_TRUE(run_with_defaults(installer_in(folder)));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  EXPECT_TRUE(fs::is_regular_file(drive_c() / "VBBS"));
  EXPECT_EQ(read_file(drive_c() / "VBBS"), contents("language.cfg"));
  expect_listing({0, 1, 2, 3, 4, 5});
  ExpectedRow row12;
  row12.put(1, "        1 file(s) copied", -1);
  EXPECT_TRUE(row_is(term, 12, row12));
  expect_closing("Copy failed for 6 of 7 files.", kLightRed);
}

TEST_F(BundledInterpreter, NoDestinationAtAllFailsEveryCopy) {
  add_package_with_contents();
  const std::string values[4] = {"", "C:\\VBBS\\TXT", "C:\\VBBS\\V", "C:\\VBBS\\MAIN"};
  ASSERT_TRUE(run_with_settings(installer_in(folder), values));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  EXPECT_TRUE(fs::is_empty(drive_c()));
  // The interpreter's own message for the last copy.
  EXPECT_NE(term.row_text(12).find("Path not found"), std::string::npos);
  expect_listing({0, 1, 2, 3, 4, 5, 6});
  expect_closing("Copy failed for 7 of 7 files.", kLightRed);
}

// ------------------------------------------------------------ a terminal of lines

bool has_byte_in(std::string_view bytes, unsigned char low, unsigned char high) {
  return std::any_of(bytes.begin(), bytes.end(), [&](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= low && b <= high;
  });
}

size_t occurrences(std::string_view text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A terminal without cursor addressing (TERM=dumb) gets the NO87 text and
// what the interpreter writes as the text of its lines only: no escape
// sequence, no control code but CR, LF, TAB and a bell for each piece, the
// characters in the terminal's charset.
struct LinesCase {
  const char* name;
  bool bundled;        // the bundled interpreter, else the stand-in with the noise
  bool latin1;         // an ISO-8859-1 locale, else UTF-8
  std::string_view visible_noise;  // what the terminal shows of the noise
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class LinesOnly : public BundledInterpreter, public ::testing::WithParamInterface<LinesCase> {};

// The interpreter noise of the painted terminal's test, then PC bytes (é ░)
// and UTF-8 (é ♥), after its line.
const std::string kNoiseWithCharacters = std::string(kInterpreterNoise) + "caf\x82\xb0 caf\xc3\xa9\xe2\x99\xa5\r\n";
constexpr char kEscapeLadenNo87[] = "x\x1b[31mred\a\x1b]0;owned\a\x1b[?1049h\x1bP+q544e\x1b\\\xc2\x9b?25l!";

TEST_P(LinesOnly, NoSequenceOrControlFromDataReachesTheTerminal) {
  const LinesCase& c = GetParam();
  qm::testing::Latin1Locale locale;
  if (c.latin1 && !locale.made()) GTEST_SKIP() << "this machine cannot make an ISO-8859-1 locale";
  Launch launch = installer_in(folder);
  if (c.bundled) {
    add_package_with_contents();
    fs::create_directories(drive_c() / "VBBS" / "TXT");
    fs::create_directories(drive_c() / "VBBS" / "V");
  } else {
    add_package();
    folder.write("noise", kNoiseWithCharacters);
    launch = with_fake();
  }
  launch = with_no87(launch, kEscapeLadenNo87);
  for (auto& [name, value] : launch.set_environment) {
    if (name == "TERM") value = "dumb";
    if (c.latin1 && (name == "LC_ALL" || name == "LANG")) value = locale.name();
  }
  if (c.latin1) launch.set_environment.emplace_back("LOCPATH", locale.folder());
  ASSERT_TRUE(start(launch));
  ASSERT_TRUE(term.wait_until([&] { return term.output().find(kFirstQuestion) != std::string::npos; }))
      << printable(term.output());
  term.send_line("y");
  expect_clean_end();
  const std::string& out = term.output();
  SCOPED_TRACE(printable(out));

  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  for (char byte : out) {
    const auto b = static_cast<unsigned char>(byte);
    if (b < 0x20 || b == 0x7F) {
      EXPECT_TRUE(b == '\r' || b == '\n' || b == '\t' || b == '\a') << int{b};
    }
  }
  if (c.latin1) {
    EXPECT_FALSE(has_byte_in(out, 0x80, 0x9F));
  } else {
    EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos);
  }
  // The start's NO87 text, then one after each command, each ringing once;
  // each command's output once; the closing line's.
  EXPECT_EQ(occurrences(out, "xred!"), 8u);
  EXPECT_GE(term.bells(), 9);
  EXPECT_LE(term.bells(), c.bundled ? 9 : 16);
  if (c.bundled) {
    EXPECT_EQ(occurrences(out, "        1 file(s) copied\r\n"), 7u);
    expect_every_file_copied();
  } else {
    EXPECT_EQ(calls().size(), 7u);
    for (const std::string& line : command_lines(kDefaultPaths)) {
      EXPECT_NE(out.find("fake: " + line + "\r\n"), std::string::npos) << line;
    }
    EXPECT_EQ(occurrences(out, c.visible_noise), 7u);
  }
  EXPECT_NE(out.find("All Done!"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, LinesOnly,
    ::testing::Values(LinesCase{"BundledInterpreterUtf8", true, false, {}},
                      LinesCase{"NoisyInterpreterUtf8", false, false,
                                "lqkhidden\r\ncaf\xc3\xa9\xe2\x96\x91 caf\xc3\xa9\xe2\x99\xa5\r\n"},
                      LinesCase{"NoisyInterpreterLatin1", false, true,
                                "lqkhidden\r\ncaf\xe9# caf\xe9?\r\n"}),
    [](const ::testing::TestParamInfo<LinesCase>& test) { return std::string(test.param.name); });

// Standard output redirected to a file on such a terminal: the file gets
// the NO87 text and the interpreter's output byte for byte (the interpreter
// writes there itself), and the terminal none of it.
TEST_F(Package, RedirectedOutputOnATerminalOfLinesKeepsTheBytesFromData) {
  add_package();
  folder.write("noise", kNoiseWithCharacters);
  Launch launch = with_no87(with_fake(), kEscapeLadenNo87);
  for (auto& [name, value] : launch.set_environment)
    if (name == "TERM") value = "dumb";
  launch.output_file = folder.file("out.txt");
  ASSERT_TRUE(start(launch));
  ASSERT_TRUE(term.wait_until([&] { return folder.read("out.txt").find(kFirstQuestion) != std::string::npos; }))
      << printable(folder.read("out.txt"));
  term.send_line("y");
  expect_clean_end();
  const std::string file = folder.read("out.txt");
  EXPECT_EQ(occurrences(file, std::string(kEscapeLadenNo87) + "\r\n"), 8u) << printable(file);
  EXPECT_EQ(occurrences(file, kNoiseWithCharacters), 7u) << printable(file);
  EXPECT_EQ(term.output().find('\x1b'), std::string::npos) << printable(term.output());
}

// The command has a terminal of its own there too: what the operator types
// while it runs reaches it, and the echo comes back as text.
TEST_F(Package, KeysTypedDuringACommandOnATerminalOfLinesReachIt) {
  add_package();
  folder.write("ask", "");
  Launch launch = with_fake();
  for (auto& [name, value] : launch.set_environment)
    if (name == "TERM") value = "dumb";
  ASSERT_TRUE(start(launch));
  ASSERT_TRUE(term.wait_until([&] { return term.output().find(kFirstQuestion) != std::string::npos; }))
      << printable(term.output());
  term.send_line("y");
  for (int i = 1; i <= kFiles; ++i) {
    ASSERT_TRUE(term.wait_until([&] { return calls().size() == static_cast<size_t>(i); }))
        << printable(term.output());
    term.send_line("answer " + std::to_string(i));
    ASSERT_TRUE(term.wait_until([&] { return occurrences(folder.read("answers.log"), "\n") == static_cast<size_t>(i); }))
        << folder.read("answers.log");
  }
  expect_clean_end();
  std::string expected;
  for (int i = 1; i <= kFiles; ++i) expected += "answer " + std::to_string(i) + "\n";
  EXPECT_EQ(folder.read("answers.log"), expected);
  EXPECT_NE(term.output().find("answer 7\r\n"), std::string::npos) << printable(term.output());
  EXPECT_EQ(term.output().find('\x1b'), std::string::npos);
}


}  // namespace
}  // namespace e2e
