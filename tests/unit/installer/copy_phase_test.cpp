// The copy phase, cell by cell on the fake platform: the seven command
// lines, a destination refused on row 12 before its command, a copy that
// fails, a command that cannot be run (the trap resumes with its progress
// dot), and the closing line.
#include <gtest/gtest.h>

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
      // Blanks, slashes, shell signs and a trailing backslash stay as typed;
      // an empty path leaves the line ending in its blank.
      {{"", "D:\\BOARD\\TEXT FILES\\", "C:/V\\*.*;ls", ""},
       {"", "D:\\BOARD\\TEXT FILES\\", "C:/V\\*.*;ls", ""}},
      {{"x", "c:\\vbbs\\txt", "$HOME/V", "C:\\VBBS /Y"},
       {"x", "c:\\vbbs\\txt", "$HOME/V", "C:\\VBBS /Y"}},
      // What quotes keep, and no backslash added.
      {{"", "\"D:\\T \"", "'V'", "\"\""}, {"", "D:\\T ", "'V'", ""}},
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

struct OutcomeCase {
  const char* name;
  Settings settings = kDefaults;
  std::map<std::string, FolderState> folders = {};  // by destination as typed
  // By the order the commands run, 1 to 7; the others copy.
  std::map<int, FakePlatform::ScriptedProgram> scripts = {};
  std::vector<int> not_copied = {};  // manifest indexes
  ExpectedRow row_12 = last_line(kCopied);
  std::string closing = "All Done!";
  int commands_run = 7;
};

// Each command's outcome as the screen tells it: the listing row of every
// file not copied in light red, row 12 with the last message, the dots,
// and a closing line that says "All Done!" only when all seven arrived.
TEST(CopyPhase, EachFileNotCopiedIsMarkedAndCounted) {
  const std::string long_path(107, 'M');  // "copy language.cfg " and this: 125 characters
  // A refusal blanks row 12 before the next command writes there.
  const ExpectedRow refusal_blanked = ExpectedRow{kProgress}.put(1, kCopied, kInterpreterText);
  const FakePlatform::ScriptedProgram cannot_start = not_started(DosError::file_not_found);
  const OutcomeCase cases[] = {
      {.name = "AllCopied"},
      {.name = "TheLongestLineRuns", .settings = {"", "T", "S", std::string(106, 'M')}},
      // A failure shows what the interpreter said and nothing of the
      // installer's but the mark.
      {.name = "OneFails",
       .scripts = {{6, failed("Access denied")}},
       .not_copied = {5},
       .closing = "Copy failed for 1 of 7 files."},
      // The commands run in another order than the listing's.
      {.name = "FailuresMarkTheirOwnRows",
       .scripts = {{1, failed(kDiskFull)}, {2, failed(kDiskFull)}, {7, failed(kDiskFull)}},
       .not_copied = {0, 1, 6},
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
       .not_copied = {0, 1, 2, 3, 4, 5, 6},
       .row_12 = last_line(kDiskFull),
       .closing = "Copy failed for 7 of 7 files."},
      // A destination the drives tell is no folder: said on row 12 in light
      // red over the whole row, its command not run.
      {.name = "TextFolderNotFound",
       .folders = {{"C:\\VBBS\\TXT", FolderState::not_found}},
       .not_copied = {0, 1},
       .row_12 = refusal_blanked,
       .closing = "Copy failed for 2 of 7 files.",
       .commands_run = 5},
      {.name = "MainPathIsAFile",
       .folders = {{"C:\\VBBS", FolderState::not_a_folder}},
       .not_copied = {6},
       .row_12 = refusal_line("Not a folder: C:\\VBBS"),
       .closing = "Copy failed for 1 of 7 files.",
       .commands_run = 6},
      {.name = "NoFolderName",
       .settings = {"", "C:\\VBBS\\TXT", "C:\\VBBS\\V", "C:\\VBBS /?"},
       .folders = {{"C:\\VBBS /?", FolderState::not_a_folder_name}},
       .not_copied = {6},
       .row_12 = refusal_line("Not a folder name: C:\\VBBS /?"),
       .closing = "Copy failed for 1 of 7 files.",
       .commands_run = 6},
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
       .not_copied = {0, 1, 2, 3, 4, 5, 6},
       .row_12 = refusal_line("Cannot run: copy language.cfg C:\\VBBS"),
       .closing = "Copy failed for 7 of 7 files."},
      {.name = "NoMemoryForTheInterpreter",
       .scripts = {{4, not_started(DosError::not_enough_memory)}},
       .not_copied = {3},
       .row_12 = refusal_blanked,
       .closing = "Copy failed for 1 of 7 files."},
      // A line over 124 characters is not run; the message is cut to the row.
      {.name = "LineTooLong",
       .settings = {"", "C:\\VBBS\\TXT", "C:\\VBBS\\V", long_path},
       .not_copied = {6},
       .row_12 = refusal_line(("Cannot run: copy language.cfg " + long_path).substr(0, 80)),
       .closing = "Copy failed for 1 of 7 files.",
       .commands_run = 6},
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
      const bool marked =
          std::find(c.not_copied.begin(), c.not_copied.end(), k) != c.not_copied.end();
      EXPECT_TRUE(r.row_is(kFirstListingRow + k,
                           marked ? ExpectedRow{kQuestionAttribute}.put(
                                        1, testing::not_copied_line(kManifest[k]), kRefusal)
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
  }
}

}  // namespace
}  // namespace qm
