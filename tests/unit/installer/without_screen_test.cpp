// The install without the screen (--yes) and its check (--check) on the fake
// platform: the same probe, folder checks, refusals and command runner as
// the full-screen run, one plain line for each file and one for the
// outcome, the exit status, and nothing asked of the screen or the keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "installer/ploverix.h"
#include "text_lines.h"

namespace qm {
namespace {

using testing::FakePlatform;

// Each case starts with these seven in the fake's files and then takes some away or gives them a
// refusal. They serve only as keys there, so their order need not match the copying order, which
// begins with quilmod.str.
constexpr const char* kProbeNames[] = {"quilmod.s",   "quilmod.str", "quilmod.v",   "quilmod.lit",
                                       "quilmod.cod", "syscf.ans",   "language.cfg"};

// The error code is none and the exit status 1: the program started and then reported failure.
// Only the message before the first line end is expected as the reason, so "Access denied" gives
// "not copied: Access denied" and the count line below it must not show.
FakePlatform::ScriptedProgram failed(std::string_view message) {
  return {{DosError::none, 1}, std::string(message) + "\r\n        0 file(s) copied\r\n"};
}

// The cases name their members with designated initializers, which must keep the order declared
// here. Whatever a case leaves out takes its default, so one without commands expects that no
// program was run at all.
struct WithoutScreenCase {
  const char* name;
  bool copying = true;
  // A setting left out and one given as empty text differ: without main_path the last file goes to
  // C:\VBBS, while an empty main_path is refused with "No folder given".
  GivenSettings given = {};
  std::vector<std::string> absent = {};             // package files taken away
  std::map<std::string, OpenOutcome> refused = {};  // package files that do not open, and why
  std::map<std::string, FolderState> folders = {};  // by destination
  // The key has to equal the whole command line, folder included, or the command gets the outcome
  // in every_command instead.
  std::map<std::string, FakePlatform::ScriptedProgram> scripts = {};  // by command line
  ProgramOutcome every_command = {};  // for the lines without a script
  int status;
  std::vector<std::string> lines;          // every line written
  std::vector<std::string> commands = {};  // every command line run
};

// The order matters beyond the comparison: cases cut this list by position, dropping the first two
// for a refused text folder and the last one for an empty main path.
const std::vector<std::string> kDefaultCommands = {
    "copy quilmod.str C:\\VBBS\\TXT", "copy quilmod.s C:\\VBBS\\TXT", "copy quilmod.v C:\\VBBS\\V",
    "copy quilmod.lit C:\\VBBS\\V",   "copy quilmod.cod C:\\VBBS\\V", "copy syscf.ans C:\\VBBS\\V",
    "copy language.cfg C:\\VBBS"};

// The seven lines with one outcome each, in the order the commands run.
std::vector<std::string> file_lines(const std::string (&outcomes)[7],
                                    const std::string (&paths)[3] = {"C:\\VBBS\\TXT", "C:\\VBBS\\V",
                                                                     "C:\\VBBS"}) {
  const char* sources[7] = {"quilmod.str", "quilmod.s", "quilmod.v",   "quilmod.lit",
                            "quilmod.cod", "syscf.ans", "language.cfg"};
  // Index into paths for each source: 0 text, 1 script, 2 main. For i = 2 the source is quilmod.v
  // and the setting 1, which gives "quilmod.v -> C:\VBBS\V: copied".
  const int setting[7] = {0, 0, 1, 1, 1, 1, 2};
  std::vector<std::string> lines;
  for (int i = 0; i < 7; ++i)
    lines.push_back(std::string(sources[i]) + " -> " + paths[setting[i]] + ": " + outcomes[i]);
  return lines;
}

// The list is taken by value, so the caller's own stays as it was. The outcome line has to come
// last because the output is compared in order.
std::vector<std::string> with(std::vector<std::string> lines, const std::string& last) {
  lines.push_back(last);
  return lines;
}

TEST(WithoutScreen, EachFileALineTheOutcomeALineAndTheStatus) {
  const std::string c = "copied";
  const std::string t = "to be copied";
  const std::string missing_folder = "not copied: Folder not found: C:\\VBBS\\TXT";
  // The reason joins the path that could not be run with the system's text for ENOENT, the error
  // number that the case using this line sets in every_command.
  const std::string cannot =
      "not copied: Cannot run: /fake/quillmod-command: No such file or directory";
  // A package file that does not open ends the run before any copying: only the files at fault get
  // a line, and no command runs. Later trouble stops just its own file. A refused folder drops
  // that file's command, so two refusals leave five commands, while a copy that fails has been run
  // and still counts among the seven.
  const WithoutScreenCase cases[] = {
      {.name = "AllCopied",
       .status = 0,
       .lines = with(file_lines({c, c, c, c, c, c, c}), "All Done!"),
       .commands = kDefaultCommands},
      {.name = "SettingsGiven",
       .given = {.system_name = "Board",
                 .text_path = "D:\\T",
                 .script_path = "D:\\S",
                 .main_path = "D:\\"},
       .status = 0,
       .lines = with(file_lines({c, c, c, c, c, c, c}, {"D:\\T", "D:\\S", "D:\\"}), "All Done!"),
       .commands = {"copy quilmod.str D:\\T", "copy quilmod.s D:\\T", "copy quilmod.v D:\\S",
                    "copy quilmod.lit D:\\S", "copy quilmod.cod D:\\S", "copy syscf.ans D:\\S",
                    "copy language.cfg D:\\"}},
      {.name = "APackageFileMissing",
       .absent = {"quilmod.v", "language.cfg"},
       .status = 1,
       .lines = {"quilmod.v: missing", "language.cfg: missing",
                 "It seems that one or more files are missing."}},
      {.name = "NoDescriptorLeftForTheProbe",
       .refused = {{"syscf.ans", {-1, DosError::no_free_handle}}},
       .status = 1,
       .lines = {"syscf.ans: Too many open files.",
                 "It seems that one or more files are missing."}},
      {.name = "ACopyFails",
       .scripts = {{"copy quilmod.v C:\\VBBS\\V", failed("Access denied")}},
       .status = 1,
       .lines = with(file_lines({c, c, "not copied: Access denied", c, c, c, c}),
                     "Copy failed for 1 of 7 files."),
       .commands = kDefaultCommands},
      {.name = "ACopyFailsSilently",
       .scripts = {{"copy syscf.ans C:\\VBBS\\V", {{DosError::none, 3}, ""}}},
       .status = 1,
       .lines = with(file_lines({c, c, c, c, c, "not copied", c}), "Copy failed for 1 of 7 files."),
       .commands = kDefaultCommands},
      {.name = "AFolderRefused",
       .folders = {{"C:\\VBBS\\TXT", FolderState::not_found}},
       .status = 1,
       .lines = with(file_lines({missing_folder, missing_folder, c, c, c, c, c}),
                     "Copy failed for 2 of 7 files."),
       .commands = {kDefaultCommands.begin() + 2, kDefaultCommands.end()}},
      {.name = "NoFolderGiven",
       .given = {.main_path = ""},
       .status = 1,
       .lines = with(file_lines({c, c, c, c, c, c, "not copied: No folder given"},
                                {"C:\\VBBS\\TXT", "C:\\VBBS\\V", ""}),
                     "Copy failed for 1 of 7 files."),
       .commands = {kDefaultCommands.begin(), kDefaultCommands.end() - 1}},
      {.name = "TheInterpreterCannotBeRun",
       .every_command = {DosError::file_not_found, 0, ENOENT},
       .status = 1,
       .lines = with(file_lines({cannot, cannot, cannot, cannot, cannot, cannot, cannot}),
                     "Copy failed for 7 of 7 files."),
       .commands = kDefaultCommands},
      // The check copies nothing.
      {.name = "CheckFindsNothingToRefuse",
       .copying = false,
       .status = 0,
       .lines = with(file_lines({t, t, t, t, t, t, t}), "Nothing to refuse.")},
      {.name = "CheckFindsARefusal",
       .copying = false,
       .folders = {{"C:\\VBBS\\TXT", FolderState::not_a_folder}},
       .status = 1,
       .lines = with(file_lines({"not copied: Not a folder: C:\\VBBS\\TXT",
                                 "not copied: Not a folder: C:\\VBBS\\TXT", t, t, t, t, t}),
                     "Copy refused for 2 of 7 files.")},
      {.name = "CheckFindsAFileMissing",
       .copying = false,
       .absent = {"quilmod.s"},
       .status = 1,
       .lines = {"quilmod.s: missing", "It seems that one or more files are missing."}},
  };
  for (const WithoutScreenCase& run : cases) {
    SCOPED_TRACE(run.name);
    FakePlatform fake;
    for (const char* name : kProbeNames) fake.files[name] = {1, DosError::none};
    // Erasing the entry leads to the line "missing"; the loop after it keeps the entry but with a
    // refusal, whose cause can then be told, as in "Too many open files."
    for (const std::string& name : run.absent) fake.files.erase(name);
    for (const auto& [name, refusal] : run.refused) fake.files[name] = refusal;
    fake.folder_states = run.folders;
    fake.program_outcome = run.every_command;
    fake.program_output = "        1 file(s) copied\r\n";
    fake.scripted_programs = run.scripts;
    // One key and one input byte are left waiting so that a stray read would show as a shorter
    // queue at the end; with empty queues it would pass unnoticed.
    fake.keys.push_back(Key::character('y'));
    fake.input_bytes.push_back('y');
    Console console(fake);
    const int status = run_without_screen(console, run.copying, run.given);
    EXPECT_EQ(status, run.status);
    EXPECT_EQ(testing::lines_of(fake.standard_output), run.lines) << fake.standard_output;
    std::vector<std::string> commands;
    for (const std::vector<std::string>& call : fake.programs_run) {
      // The size is asserted, not just expected, since the lines below index the call up to 2. A
      // failure here leaves the whole test, with the remaining cases not run.
      ASSERT_EQ(call.size(), 3u);
      EXPECT_EQ(call[1], "/C");
      commands.push_back(call[2]);
    }
    // The order is compared as well as the texts, and an extra command fails the case, which is
    // how a check is held to running none.
    EXPECT_EQ(commands, run.commands);
    // Neither the screen nor the keys nor standard input were asked for.
    EXPECT_EQ(fake.keys.size(), 1u);
    EXPECT_EQ(fake.input_bytes.size(), 1u);
    EXPECT_EQ(std::count(fake.events.begin(), fake.events.end(), "takeover"), 0);
    // Holds for the runs that end at the probe too: files that did open must be closed even when
    // another one was refused.
    EXPECT_TRUE(fake.open_handles.empty());
  }
}

}  // namespace
}  // namespace qm
