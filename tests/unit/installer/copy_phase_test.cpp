// The copy phase, cell by cell on the fake platform: the seven command
// lines, a destination refused on row 12 before its command, a copy that
// fails, a command that cannot be run (the trap resumes with its progress
// dot), and the closing line.
#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "unit/installer/installer_run.h"

namespace qm {
namespace {

using testing::blank_row;
using testing::ExpectedRow;
using testing::FakePlatform;
using testing::InstallerRun;
using testing::kFirstListingRow;
using testing::kManifest;
using testing::kPackageFiles;
using testing::kQuestionAttribute;
using testing::on_black;

using Settings = std::array<std::string, 4>;  // system name, text, script and main path

constexpr uint8_t kInterpreterText =
    attribute_byte(kLightGrey, kBlack);  // the console output's colours
constexpr uint8_t kProgress = on_black(kYellow);
constexpr uint8_t kRefusal = on_black(kLightRed);
constexpr std::string_view kCopied = "        1 file(s) copied";
// Longer than kCopied: the interpreter's lines are written over each other.
constexpr std::string_view kDiskFull = "Cannot write the file - the disk is full";

constexpr std::string_view kCreditLines[] = {
    "Quillmod is freeware by KVR. Thank you for installing it.",
    "Compile QUILMOD.V with your VBBS script compiler before first use.",
    "Questions and bug reports: leave KVR a message on the support board.",
    "Enjoy the new Quillmod features on your board!",
};

// The seven lines as the settings give them, in the order they run.
std::vector<std::string> lines_for(const Settings& s) {
  return {"copy quilmod.str " + s[1], "copy quilmod.s " + s[1],   "copy quilmod.v " + s[2],
          "copy quilmod.lit " + s[2], "copy quilmod.cod " + s[2], "copy syscf.ans " + s[2],
          "copy language.cfg " + s[3]};
}
const Settings kDefaults = {"[Not Required, Generic Version]", "C:\\VBBS\\TXT", "C:\\VBBS\\V",
                            "C:\\VBBS"};

// A run with all seven files, the settings typed unless they are the
// defaults, and the interpreter writing one line for each copy.
void start_copying(InstallerRun& r, const Settings& settings) {
  r.fake.program_output = std::string(kCopied) + "\r\n";
  if (settings == kDefaults) {
    r.type_line("y");
  } else {
    r.type_settings(settings);
    r.type_line("y");
  }
}

TEST(CopyPhase, CommandLinesAreTheSettingsAsTyped) {
  struct Case {
    Settings typed;
    Settings settings;  // as line input reads them
  };
  const Case cases[] = {
      {kDefaults, kDefaults},
      {{"My Board", "D:\\BOARD\\TEXT", "D:\\BOARD\\SCRIPTS", "D:\\BOARD"},
       {"My Board", "D:\\BOARD\\TEXT", "D:\\BOARD\\SCRIPTS", "D:\\BOARD"}},
      // Blanks, slashes, shell signs and a trailing backslash stay as typed.
      {{"", "D:\\BOARD\\TEXT FILES\\", "C:/V\\*.*;ls", "D:"},
       {"", "D:\\BOARD\\TEXT FILES\\", "C:/V\\*.*;ls", "D:"}},
      {{"x", "c:\\vbbs\\txt", "$HOME/V", "C:\\VBBS /Y"},
       {"x", "c:\\vbbs\\txt", "$HOME/V", "C:\\VBBS /Y"}},
      // What quotes keep, and no backslash added.
      {{"", "\"D:\\T \"", "'V'", "\"D:\""}, {"", "D:\\T ", "'V'", "D:"}},
      {{"", "TXT", ".", "C:"}, {"", "TXT", ".", "C:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed[1] + " | " + c.typed[2] + " | " + c.typed[3]);
    InstallerRun r;
    start_copying(r, c.typed);
    r.run();
    EXPECT_EQ(r.commands_run(), lines_for(c.settings));
    for (const std::vector<std::string>& call : r.fake.programs_run)
      EXPECT_EQ(call[0], "/fake/quillmod-command");
  }
}

FakePlatform::ScriptedProgram failed(std::string_view message) {
  return {{DosError::none, 1}, std::string(message) + "\r\n        0 file(s) copied\r\n"};
}
FakePlatform::ScriptedProgram not_started(DosError refusal) { return {{refusal, 0}, ""}; }

// Row 12 at the end: the line the last command wrote, over the rows the
// package check cleared.
ExpectedRow last_line(std::string_view text) {
  return ExpectedRow{kQuestionAttribute}.put(1, text, kInterpreterText);
}
// The installer's own line there, over the whole row.
ExpectedRow refusal_line(std::string_view text) {
  return ExpectedRow{kRefusal}.put(1, text, kRefusal);
}

// Redirected output by its CR LF lines.
std::vector<std::string> output_lines(const std::string& output) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = output.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(output.substr(from, at - from));
  return lines;
}

struct OutcomeCase {
  const char* name;
  Settings settings = kDefaults;
  std::map<std::string, FolderState> folders = {};  // by destination as typed
  // By the order the commands run, 1 to 7; the others copy.
  std::map<int, FakePlatform::ScriptedProgram> scripts = {};
  std::map<int, std::string> not_copied = {};  // manifest index: the reason on its row
  ExpectedRow row_12 = last_line(kCopied);
  std::string closing = "All Done!";
  int commands_run = 7;
};

// Each command's outcome as the screen tells it: the listing row of every
// file not copied in light red with its reason (the installer's refusal, or
// the failed command's last line but its count), row 12 with the last
// message, the dots, and a closing line that says "All Done!" only when all
// seven arrived.
TEST(CopyPhase, EachFileNotCopiedIsMarkedAndCounted) {
  const std::string long_path(107, 'M');  // "copy language.cfg " and this: 125 characters
  // A refusal blanks row 12 before the next command writes there.
  const ExpectedRow refusal_blanked = ExpectedRow{kProgress}.put(1, kCopied, kInterpreterText);
  const FakePlatform::ScriptedProgram cannot_start = {{DosError::file_not_found, 0, ENOENT}, ""};
  const std::string missing_interpreter =
      "Cannot run: /fake/quillmod-command: No such file or directory";
  const std::string long_reason(80, 'R');
  const OutcomeCase cases[] = {
      {.name = "AllCopied"},
      {.name = "TheLongestLineRuns", .settings = {"", "T", "S", std::string(106, 'M')}},
      // A failure shows what the interpreter said and nothing of the
      // installer's but the mark.
      {.name = "OneFails",
       .scripts = {{6, failed("Access denied")}},
       .not_copied = {{5, "Access denied"}},
       .closing = "Copy failed for 1 of 7 files."},
      // The commands run in another order than the listing's.
      {.name = "FailuresMarkTheirOwnRows",
       .scripts = {{1, failed(kDiskFull)}, {2, failed(kDiskFull)}, {7, failed(kDiskFull)}},
       .not_copied = {{0, std::string(kDiskFull)},
                      {1, std::string(kDiskFull)},
                      {6, std::string(kDiskFull)}},
       .row_12 = last_line(kDiskFull),
       .closing = "Copy failed for 3 of 7 files."},
      {.name = "AllFail",
       .scripts = {{1, failed(kDiskFull)},
                   {2, failed(kDiskFull)},
                   {3, failed(kDiskFull)},
                   {4, failed(kDiskFull)},
                   {5, failed(kDiskFull)},
                   {6, failed(kDiskFull)},
                   {7, failed(kDiskFull)}},
       .not_copied = {{0, std::string(kDiskFull)},
                      {1, std::string(kDiskFull)},
                      {2, std::string(kDiskFull)},
                      {3, std::string(kDiskFull)},
                      {4, std::string(kDiskFull)},
                      {5, std::string(kDiskFull)},
                      {6, std::string(kDiskFull)}},
       .row_12 = last_line(kDiskFull),
       .closing = "Copy failed for 7 of 7 files."},
      // A destination the drives tell is no folder: said on row 12 in light
      // red over the whole row, its command not run.
      {.name = "TextFolderNotFound",
       .folders = {{"C:\\VBBS\\TXT", FolderState::not_found}},
       .not_copied = {{0, "Folder not found: C:\\VBBS\\TXT"},
                      {1, "Folder not found: C:\\VBBS\\TXT"}},
       .row_12 = refusal_blanked,
       .closing = "Copy failed for 2 of 7 files.",
       .commands_run = 5},
      {.name = "MainPathIsAFile",
       .folders = {{"C:\\VBBS", FolderState::not_a_folder}},
       .not_copied = {{6, "Not a folder: C:\\VBBS"}},
       .row_12 = refusal_line("Not a folder: C:\\VBBS"),
       .closing = "Copy failed for 1 of 7 files.",
       .commands_run = 6},
      {.name = "NoFolderName",
       .settings = {"", "C:\\VBBS\\TXT", "C:\\VBBS\\V", "C:\\VBBS /?"},
       .folders = {{"C:\\VBBS /?", FolderState::not_a_folder_name}},
       .not_copied = {{6, "Not a folder name: C:\\VBBS /?"}},
       .row_12 = refusal_line("Not a folder name: C:\\VBBS /?"),
       .closing = "Copy failed for 1 of 7 files.",
       .commands_run = 6},
      {.name = "FoldersEqualButForCase",
       .folders = {{"C:\\VBBS\\V", FolderState::ambiguous}},
       .not_copied = {{2, "More than one folder matches C:\\VBBS\\V"},
                      {3, "More than one folder matches C:\\VBBS\\V"},
                      {4, "More than one folder matches C:\\VBBS\\V"},
                      {5, "More than one folder matches C:\\VBBS\\V"}},
       .row_12 = refusal_blanked,
       .closing = "Copy failed for 4 of 7 files.",
       .commands_run = 3},
      {.name = "FolderStatesThatRun",
       .folders = {{"C:\\VBBS\\TXT", FolderState::folder}, {"C:\\VBBS", FolderState::not_judged}}},
      // A command that cannot be run raises an error: the trap says so on
      // row 12, marks the file, and the copy goes on with its dot and the
      // next command.
      {.name = "InterpreterMissing",
       .scripts = {{1, cannot_start},
                   {2, cannot_start},
                   {3, cannot_start},
                   {4, cannot_start},
                   {5, cannot_start},
                   {6, cannot_start},
                   {7, cannot_start}},
       .not_copied = {{0, missing_interpreter},
                      {1, missing_interpreter},
                      {2, missing_interpreter},
                      {3, missing_interpreter},
                      {4, missing_interpreter},
                      {5, missing_interpreter},
                      {6, missing_interpreter}},
       .row_12 = refusal_line(missing_interpreter),
       .closing = "Copy failed for 7 of 7 files."},
      {.name = "NoMemoryForTheInterpreter",
       .scripts = {{4, not_started(DosError::not_enough_memory)}},
       .not_copied = {{3, "Cannot run: /fake/quillmod-command: Out of memory"}},
       .row_12 = refusal_blanked,
       .closing = "Copy failed for 1 of 7 files."},
      // A line over 124 characters is not run.
      {.name = "LineTooLong",
       .settings = {"", "C:\\VBBS\\TXT", "C:\\VBBS\\V", long_path},
       .not_copied = {{6, "Cannot run: the command line is longer than 124 characters"}},
       .row_12 = refusal_line("Cannot run: the command line is longer than 124 characters"),
       .closing = "Copy failed for 1 of 7 files.",
       .commands_run = 6},
      // An empty setting, or one of blanks, names no folder: refused as a
      // missing one is, its commands not run.
      {.name = "EmptyMainPath",
       .settings = {"", "C:\\VBBS\\TXT", "C:\\VBBS\\V", ""},
       .not_copied = {{6, "No folder given"}},
       .row_12 = refusal_line("No folder given"),
       .closing = "Copy failed for 1 of 7 files.",
       .commands_run = 6},
      {.name = "BlankScriptPath",
       .settings = {"", "C:\\VBBS\\TXT", "\"  \"", "C:\\VBBS"},
       .not_copied = {{2, "No folder given"},
                      {3, "No folder given"},
                      {4, "No folder given"},
                      {5, "No folder given"}},
       .row_12 = refusal_blanked,
       .closing = "Copy failed for 4 of 7 files.",
       .commands_run = 3},
      // A reason too long for the row is cut at column 80 with "..."; row 12
      // shows the interpreter's line as the console wrapped it.
      {.name = "LongReasonCut",
       .scripts = {{7, {{DosError::none, 1}, long_reason + "\r\n"}}},
       .not_copied = {{6, long_reason}},
       .row_12 = last_line(long_reason),
       .closing = "Copy failed for 1 of 7 files."},
      // A failure that said nothing, or only its count, is marked alone.
      {.name = "SilentFailure",
       .scripts = {{1, {{DosError::none, 1}, ""}},
                   {2, {{DosError::none, 1}, "        0 file(s) copied\r\n"}}},
       .not_copied = {{0, ""}, {1, ""}},
       .closing = "Copy failed for 2 of 7 files."},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    InstallerRun r;
    start_copying(r, c.settings);
    r.fake.folder_states = c.folders;
    const std::vector<std::string> lines = lines_for(c.settings);
    for (const auto& [order, script] : c.scripts)
      r.fake.scripted_programs[lines[order - 1]] = script;
    const ProgramEnd end = r.run();

    for (int k = 0; k < kPackageFiles; ++k) {
      SCOPED_TRACE(kManifest[k].probe_name);
      const auto marked = c.not_copied.find(k);
      EXPECT_TRUE(
          r.row_is(kFirstListingRow + k,
                   marked != c.not_copied.end()
                       ? ExpectedRow{kRefusal}.put(
                             1, testing::not_copied_line(kManifest[k], marked->second), kRefusal)
                       : ExpectedRow{kQuestionAttribute}.put(1, kManifest[k].listing,
                                                             on_black(kLightGreen))));
    }
    EXPECT_TRUE(r.row_is(10, blank_row(kQuestionAttribute)));
    EXPECT_TRUE(r.row_is(11, ExpectedRow{kQuestionAttribute}
                                 .put(1, "Copying.......", kProgress)
                                 .put(15, ".", kProgress)));
    EXPECT_TRUE(r.row_is(12, c.row_12));
    const uint8_t closing = on_black(c.closing == "All Done!" ? kLightCyan : kLightRed);
    EXPECT_TRUE(r.row_is(13, ExpectedRow{closing}.put(1, c.closing, closing)));
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(r.row_is(14 + i, ExpectedRow{kQuestionAttribute}.put(1, kCreditLines[i],
                                                                       on_black(kLightMagenta))));
    for (int row = 18; row <= 20; ++row) EXPECT_TRUE(r.row_is(row, blank_row(kQuestionAttribute)));
    r.expect_cursor(18, 1);
    EXPECT_EQ(r.screen().pending_bells, 1);  // the closing line's bell, once
    EXPECT_EQ(static_cast<int>(r.fake.programs_run.size()), c.commands_run);
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(end.end_reason, 0);

    // On a line terminal each file not copied is one line with the
    // same reason, in the order the commands run; the refusal is not said
    // again on a line of its own.
    InstallerRun lines_run;
    lines_run.fake.on_line_terminal = true;
    lines_run.fake.stdout_console = false;
    start_copying(lines_run, c.settings);
    lines_run.fake.folder_states = c.folders;
    for (const auto& [order, script] : c.scripts)
      lines_run.fake.scripted_programs[lines[order - 1]] = script;
    lines_run.run();
    std::vector<std::string> expected;
    for (int order = 1; order <= kPackageFiles; ++order) {
      const int k = order == 1 ? 1 : order == 2 ? 0 : order - 1;
      if (auto marked = c.not_copied.find(k); marked != c.not_copied.end())
        expected.push_back(testing::not_copied_line(kManifest[k], marked->second));
    }
    std::vector<std::string> said;
    for (const std::string& line : output_lines(lines_run.fake.standard_output)) {
      if (line.find("Not copied.") != std::string::npos) said.push_back(line);
      // (A command's own lines pass through as they are.)
      for (const auto& [k, reason] : c.not_copied) {
        if (c.scripts.empty() || reason.rfind("Cannot run", 0) == 0) {
          EXPECT_NE(line, reason);
        }
      }
    }
    EXPECT_EQ(said, expected) << lines_run.fake.standard_output;
  }
}

// Into redirected output the installer's refusal goes once, on its file's
// line; a command's own lines reach the file straight from the command, so
// its file's line says only that it was not copied.
TEST(CopyPhase, RedirectedOutputGetsOneLineForEachFileNotCopied) {
  InstallerRun r;
  r.fake.stdout_console = false;
  start_copying(r, kDefaults);
  r.fake.folder_states = {{"C:\\VBBS\\TXT", FolderState::not_found}};
  r.fake.scripted_programs[lines_for(kDefaults)[2]] = failed("Access denied");
  r.run();
  const std::vector<std::string> said = output_lines(r.fake.standard_output);
  const auto at = [&](std::string_view line) {
    return std::find(said.begin(), said.end(), line) - said.begin();
  };
  const std::string first =
      testing::not_copied_line(kManifest[1], "Folder not found: C:\\VBBS\\TXT");
  const std::string second =
      testing::not_copied_line(kManifest[0], "Folder not found: C:\\VBBS\\TXT");
  const std::string third = testing::not_copied_line(kManifest[2]);
  EXPECT_LT(at(first), at(second)) << r.fake.standard_output;
  EXPECT_LT(at(second), at("Access denied")) << r.fake.standard_output;
  EXPECT_LT(at("Access denied"), at(third)) << r.fake.standard_output;
  EXPECT_LT(at(third), static_cast<std::ptrdiff_t>(said.size())) << r.fake.standard_output;
  EXPECT_EQ(std::count(said.begin(), said.end(), "Folder not found: C:\\VBBS\\TXT"), 0);
  EXPECT_NE(std::find(said.begin(), said.end(), "\aCopy failed for 3 of 7 files."), said.end())
      << r.fake.standard_output;
}

}  // namespace
}  // namespace qm
