// The install without the screen, end to end: quillmod-install --yes and
// --check run with no terminal at all (standard input and output pipes, as
// under CI or configuration management) and with the bundled interpreter;
// each case checks the exit status, every line on standard output and on
// standard error, that standard input was left unread, and the whole drive
// tree after the run. One run on a terminal shows the terminal untouched.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/package_run.h"
#include "text_lines.h"

// Each row of kScriptCases names the arguments, extra environment and folder changes of one run,
// along with the results it must give. The parameterized test builds a fresh package and drive,
// lets the row's arrange function alter them, and hands over to run_piped, which spawns the
// installer and collects a Ran. The expected lines come from outcome_lines, which follows the
// command table shared with the other install tests, so rows list their outcomes in command order.
// The last test bypasses run_piped and uses the fixture's terminal session, because it is about
// the terminal itself.
extern char** environ;

namespace e2e {
namespace {

// The status stays -1 when a pipe or the spawn failed or a signal ended the program, and no case
// expects that value.
struct Ran {
  int status = -1;
  std::string output;
  std::string errors;
  std::string input_left;  // what the program left unread on standard input
};

// Reads until end of file or an error. On a pipe the end comes only when every write end is
// closed, so the caller must close its own copies first or this blocks forever.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  return text;
}

// Runs the installer in `folder` with pipes for its three standard handles,
// "y" and a line end waiting on its input, and `environment` in place of
// the test's variables that concern it.
Ran run_piped(const std::string& folder, const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment) {
  Ran ran;
  int input[2], output[2], errors[2];
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 ||
      pipe2(errors, O_CLOEXEC) != 0)
    return ran;
  // Two bytes fit in an empty pipe, so this cannot block although nobody reads yet.
  if (write(input[1], "y\n", 2) != 2) return ran;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // rfind with position 0 can only match at the start, so each of these is a prefix test.
    const bool concerns = entry.rfind("COMSPEC=", 0) == 0 || entry.rfind("NO87=", 0) == 0 ||
                          entry.rfind("DOS_DRIVE_", 0) == 0 || entry.rfind("LANG=", 0) == 0 ||
                          entry.rfind("LC_", 0) == 0;
    if (!concerns) env.push_back(entry);
  }
  env.insert(env.end(), environment.begin(), environment.end());
  // The pointers refer into the strings of env, so env must not grow or change from here until the
  // spawn. The list ends with a null pointer, as argv below does.
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text = {QM_INSTALLER_PATH};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe ends are close-on-exec, but the duplicates on 0, 1 and 2 are not. The child therefore
  // keeps just these three and holds no stray write end that would delay an end of file.
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, QM_INSTALLER_PATH, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Without closing these write ends the reads below would never see an end of file, not even
  // after a failed spawn. Closing input[1] also lets the final read of the leftover input finish.
  close(output[1]);
  close(errors[1]);
  close(input[1]);
  ran.output = read_all(output[0]);  // the errors are few: they wait in their pipe meanwhile
  ran.errors = read_all(errors[0]);
  close(output[0]);
  close(errors[0]);
  int status = 0;
  // The wait comes after both pipes are drained, since a child blocked on a full output pipe would
  // never exit.
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    ran.status = WEXITSTATUS(status);
  // Read only once the child has been waited for, so the two cannot compete for the bytes. The
  // full "y\n" comes back if the child took nothing.
  ran.input_left = read_all(input[0]);
  close(input[0]);
  return ran;
}

// An empty tree means that no regular file may be under drive_c afterwards; empty folders do not
// count.
struct ScriptCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> environment = {};  // besides DOS_DRIVE_C and a UTF-8 locale
  void (*arrange)(const fs::path& folder) = nullptr;
  int status;
  std::vector<std::string> lines;  // standard output
  std::string errors = "";         // standard error
  std::vector<std::string> tree;   // every file under drive_c afterwards
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kCopiedTree = {
    "VBBS/TXT/quilmod.s", "VBBS/TXT/quilmod.str", "VBBS/V/quilmod.cod", "VBBS/V/quilmod.lit",
    "VBBS/V/quilmod.v",   "VBBS/V/syscf.ans",     "VBBS/language.cfg"};

// Builds one line per command, in the order of kCommands, then the closing line. The name is cut
// out of the fixed part by dropping "copy " (5 characters) and the trailing blank: "copy
// quilmod.str " has 17, so substr(5, 11) gives "quilmod.str" and the line reads "quilmod.str ->
// C:\VBBS\TXT: copied".
std::vector<std::string> outcome_lines(const std::string (&outcomes)[7], const std::string& last,
                                       const std::string (&paths)[3] = kDefaultPaths) {
  std::vector<std::string> lines;
  for (int i = 0; i < kFiles; ++i) {
    std::string fixed = kCommands[i].fixed_part;  // "copy NAME "
    lines.push_back(fixed.substr(5, fixed.size() - 6) + " -> " + paths[kCommands[i].setting] +
                    ": " + outcomes[i]);
  }
  lines.push_back(last);
  return lines;
}

// These strings are built at start-up in order of definition, so they must stay above
// kScriptCases, which copies them.
const std::string kCopied = "copied";
const std::string kToBe = "to be copied";
const std::string kNoTxt = "not copied: Folder not found: C:\\VBBS\\TXT";
const std::string kCannotRun = "not copied: Cannot run: /nonexistent: No such file or directory";

// Outcomes are listed by command, not by manifest row. Removing VBBS/TXT hits the first two
// commands, the ones with setting 0, hence two kNoTxt entries and "2 of 7".
const ScriptCase kScriptCases[] = {
    {"YesWithTheDefaults",
     {"--yes"},
     {},
     nullptr,
     0,
     outcome_lines({kCopied, kCopied, kCopied, kCopied, kCopied, kCopied, kCopied}, "All Done!"),
     "",
     kCopiedTree},
    {"YesWithSettingsByOption",
     {"--yes", "--text-path=C:\\BOARD\\T", "--script-path", "C:\\BOARD\\S",
      "--main-path=C:\\CAF\xc3\x89", "--system-name", "Harbour"},
     {},
     [](const fs::path& f) {
       // The folders must exist before the run. The bytes C3 89 are É in UTF-8, matching the
       // locale the test sets, so option, folder name and output line agree byte for byte.
       fs::create_directories(f / "drive_c" / "BOARD" / "T");
       fs::create_directories(f / "drive_c" / "BOARD" / "S");
       fs::create_directories(f / "drive_c" / "CAF\xc3\x89");
     },
     0,
     outcome_lines({kCopied, kCopied, kCopied, kCopied, kCopied, kCopied, kCopied}, "All Done!",
                   {"C:\\BOARD\\T", "C:\\BOARD\\S", "C:\\CAF\xc3\x89"}),
     "",
     {"BOARD/S/quilmod.cod", "BOARD/S/quilmod.lit", "BOARD/S/quilmod.v", "BOARD/S/syscf.ans",
      "BOARD/T/quilmod.s", "BOARD/T/quilmod.str", "CAF\xc3\x89/language.cfg"}},
    {"CheckCopiesNothing",
     {"--check"},
     {},
     nullptr,
     0,
     outcome_lines({kToBe, kToBe, kToBe, kToBe, kToBe, kToBe, kToBe}, "Nothing to refuse."),
     "",
     {}},
    {"CheckFindsAMissingFolder",
     {"--check"},
     {},
     [](const fs::path& f) { fs::remove(f / "drive_c" / "VBBS" / "TXT"); },
     1,
     outcome_lines({kNoTxt, kNoTxt, kToBe, kToBe, kToBe, kToBe, kToBe},
                   "Copy refused for 2 of 7 files."),
     "",
     {}},
    {"YesWithAPackageFileMissing",
     {"--yes"},
     {},
     [](const fs::path& f) { fs::remove(f / "quilmod.lit"); },
     1,
     {"quilmod.lit: missing", "It seems that one or more files are missing."},
     "",
     {}},
    {"YesWithAFailingCopy",
     {"--yes"},
     {},
     [](const fs::path& f) { fs::remove(f / "drive_c" / "VBBS" / "TXT"); },
     1,
     outcome_lines({kNoTxt, kNoTxt, kCopied, kCopied, kCopied, kCopied, kCopied},
                   "Copy failed for 2 of 7 files."),
     "",
     {"VBBS/V/quilmod.cod", "VBBS/V/quilmod.lit", "VBBS/V/quilmod.v", "VBBS/V/syscf.ans",
      "VBBS/language.cfg"}},
    {"YesWithoutAnInterpreter",
     {"--yes"},
     {"COMSPEC=/nonexistent"},
     nullptr,
     1,
     outcome_lines(
         {kCannotRun, kCannotRun, kCannotRun, kCannotRun, kCannotRun, kCannotRun, kCannotRun},
         "Copy failed for 7 of 7 files."),
     "",
     {}},
    {"UsageError",
     {"--yes", "--bogus"},
     {},
     nullptr,
     2,
     {},
     "quillmod-install: unrecognized option '--bogus'\nTry 'quillmod-install --help' for more "
     "information.\n",
     {}},
};

// The inherited SetUp skips every case when the bundled interpreter is not there, even those that
// never run it.
class WithoutScreen : public BundledInterpreter, public ::testing::WithParamInterface<ScriptCase> {
 protected:
  // Paths are relative to drive C: and sorted, because directory iteration has no defined order.
  // Letter case is kept, so a copy under a differently cased name fails the comparison.
  std::vector<std::string> drive_tree() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(drive_c()))
      if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), drive_c()).string());
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_P(WithoutScreen, StatusLinesAndTheDriveTree) {
  const ScriptCase& c = GetParam();
  add_package_with_contents();
  installer_in(folder);  // the default folders
  // Runs after the package and default folders are made, since some cases remove one of them.
  if (c.arrange) c.arrange(folder.path());
  std::vector<std::string> environment = {"DOS_DRIVE_C=" + folder.file("drive_c"), "LANG=C.UTF-8",
                                          "LC_ALL=C.UTF-8"};
  environment.insert(environment.end(), c.environment.begin(), c.environment.end());
  const Ran ran = run_piped(folder.path().string(), c.arguments, environment);
  EXPECT_EQ(ran.status, c.status);
  EXPECT_EQ(qm::testing::lines_of(ran.output), c.lines) << ran.output;
  EXPECT_EQ(ran.errors, c.errors);
  EXPECT_EQ(ran.input_left, "y\n") << "standard input was read";
  std::vector<std::string> tree = c.tree;
  std::sort(tree.begin(), tree.end());
  EXPECT_EQ(drive_tree(), tree);
  // The content depends on the file's name, so a copy stored under another file's name is caught
  // too: quilmod.v has 9 characters and gets 333 q's.
  for (const std::string& file : drive_tree())
    EXPECT_EQ(read_file(drive_c() / file), contents(fs::path(file).filename().string())) << file;
}

INSTANTIATE_TEST_SUITE_P(Scripts, WithoutScreen, ::testing::ValuesIn(kScriptCases),
                         [](const ::testing::TestParamInfo<ScriptCase>& test) {
                           // The name becomes part of the test's name, so it must be unique and
                           // hold only letters, digits and underscores.
                           return std::string(test.param.name);
                         });

// Started from a terminal, the run without the screen leaves it alone: not
// a byte is sent to it and its modes are as they were.
TEST_F(BundledInterpreter, WithoutTheScreenTheTerminalGetsNothing) {
  add_package_with_contents();
  Launch launch = installer_in(folder);
  launch.arguments = {"--yes"};
  // With standard output in a file, anything the terminal receives was sent to it some other way.
  launch.output_file = folder.file("out.txt");
  ASSERT_TRUE(term.start(launch)) << term.last_error();
  auto status = term.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited() && status->code() == 0) << status->describe();
  EXPECT_EQ(term.output(), "");
  EXPECT_EQ(modes_difference(term.modes_before(), term.modes_now()), "");
  // Picks out the last line. The search starts at size - 2 to step over the final line end: in
  // "x\nAll Done!\n", of size 12, it starts at 10, finds the line end at 1, and the text from 2 is
  // compared.
  EXPECT_EQ(folder.read("out.txt").substr(
                folder.read("out.txt").rfind('\n', folder.read("out.txt").size() - 2) + 1),
            "All Done!\n");
  expect_every_file_copied();
}

}  // namespace
}  // namespace e2e
