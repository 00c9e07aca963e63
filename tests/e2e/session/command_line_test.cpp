// The options of both programs: --help, -h and --version run on a terminal
// write their text on standard output and leave the terminal alone (no
// sequence sent, its modes untouched); the interpreter's, read through a
// pipe, have LF line ends; an option the installer does not know, or any
// other argument, is a usage error on standard error with status 2, and
// the terminal gets nothing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "e2e/installer_session.h"

extern char** environ;

namespace e2e {
namespace {

struct OptionCase {
  // Becomes the test's name suffix, which GoogleTest requires to be unique and made of letters,
  // digits or underscores.
  const char* name;
  const char* program;
  const char* option;
  const char* first_line;  // of what is written
};

// GoogleTest finds this by argument-dependent lookup and shows the name for a failing case.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

const OptionCase kOptionCases[] = {
    {"InstallerHelp", QM_INSTALLER_PATH, "--help", "Usage: quillmod-install [--help | --version]"},
    {"InstallerH", QM_INSTALLER_PATH, "-h", "Usage: quillmod-install [--help | --version]"},
    {"InstallerVersion", QM_INSTALLER_PATH, "--version", "quillmod-install " QM_VERSION},
    {"InterpreterHelp", QM_COMMAND_PATH, "--help", "Usage: quillmod-command /C COMMAND-LINE"},
    {"InterpreterH", QM_COMMAND_PATH, "-h", "Usage: quillmod-command /C COMMAND-LINE"},
    {"InterpreterVersion", QM_COMMAND_PATH, "--version", "quillmod-command " QM_VERSION},
};

class Options : public InstallerTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(Options, AnswerOnStandardOutputAndLeaveTheTerminalAlone) {
  const OptionCase& c = GetParam();
  Launch launch = installer_in(folder);
  launch.program = c.program;
  launch.arguments = {c.option};
  ASSERT_TRUE(term.start(launch)) << term.last_error();
  auto status = term.wait_exit();
  ASSERT_TRUE(status.has_value()) << "still running; screen:\n" << term.screen_text();
  EXPECT_TRUE(status->exited() && status->code() == 0) << status->describe();
  EXPECT_EQ(modes_difference(term.modes_before(), term.modes_now()), "");
  // The terminal turns each LF into CR LF; the program wrote none of its own.
  std::string said = term.output();
  std::erase(said, '\r');
  EXPECT_EQ(said.rfind(std::string(c.first_line) + "\n", 0), 0u) << said;
  EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
  // The first line on the terminal, pushed into its scrollback by a longer text.
  const std::vector<std::string> scrolled = term.scrollback();
  const std::string first_shown = scrolled.empty() ? term.row_text(1) : scrolled.front();
  EXPECT_EQ(first_shown.substr(0, std::string_view(c.first_line).size()), c.first_line);
  if (std::string_view(c.option) == "--version") {
    EXPECT_EQ(said, std::string(c.first_line) + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, Options, ::testing::ValuesIn(kOptionCases),
                         [](const ::testing::TestParamInfo<OptionCase>& test) {
                           return std::string(test.param.name);
                         });

struct Piped {
  int status = -1;
  std::string output;
};

// Runs the program with its standard output on a pipe and reads it whole.
Piped run_through_pipe(const char* program, const char* option) {
  Piped piped;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return piped;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(option), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
    piped.output.append(buffer, static_cast<size_t>(n));
  close(ends[0]);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    piped.status = WEXITSTATUS(status);
  return piped;
}

TEST(InterpreterOptions, ThroughAPipeTheLinuxOptionsHaveLinuxLineEnds) {
  if (access(QM_COMMAND_PATH, X_OK) != 0) GTEST_SKIP() << "no interpreter at " << QM_COMMAND_PATH;
  for (const char* option : {"--help", "-h"}) {
    const Piped help = run_through_pipe(QM_COMMAND_PATH, option);
    EXPECT_EQ(help.status, 0) << option;
    EXPECT_EQ(help.output.rfind("Usage: quillmod-command /C COMMAND-LINE\n", 0), 0u) << help.output;
    EXPECT_EQ(help.output.find('\r'), std::string::npos) << option;
  }
  EXPECT_EQ(run_through_pipe(QM_COMMAND_PATH, "--version").output,
            "quillmod-command " QM_VERSION "\n");
  const Piped old = run_through_pipe(QM_COMMAND_PATH, "/?");
  EXPECT_EQ(old.output.rfind("Runs one command and ends.\r\n", 0), 0u) << old.output;
}

struct WrongCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* message;  // the first line on standard error
};

void PrintTo(const WrongCase& c, std::ostream* os) { *os << c.name; }

const WrongCase kWrongCases[] = {
    {"UnknownLongOption", {"--bogus"}, "quillmod-install: unrecognized option '--bogus'"},
    {"UnknownLetter", {"-V"}, "quillmod-install: invalid option -- 'V'"},
    {"AWord", {"install"}, "quillmod-install: unexpected argument 'install'"},
    {"AWordBeforeHelp", {"install", "--help"}, "quillmod-install: unexpected argument 'install'"},
};

class WrongArguments : public InstallerTest, public ::testing::WithParamInterface<WrongCase> {};

TEST_P(WrongArguments, UsageErrorOnStandardErrorStatus2AndNothingOnTheTerminal) {
  const WrongCase& c = GetParam();
  Launch launch = installer_in(folder);
  launch.arguments = c.arguments;
  launch.error_file = folder.file("stderr");
  ASSERT_TRUE(term.start(launch)) << term.last_error();
  auto status = term.wait_exit();
  ASSERT_TRUE(status.has_value()) << "still running; screen:\n" << term.screen_text();
  EXPECT_TRUE(status->exited() && status->code() == 2) << status->describe();
  EXPECT_EQ(folder.read("stderr"),
            std::string(c.message) + "\nTry 'quillmod-install --help' for more information.\n");
  EXPECT_EQ(term.output(), "");
  EXPECT_EQ(modes_difference(term.modes_before(), term.modes_now()), "");
}

INSTANTIATE_TEST_SUITE_P(Installer, WrongArguments, ::testing::ValuesIn(kWrongCases),
                         [](const ::testing::TestParamInfo<WrongCase>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
}  // namespace e2e
