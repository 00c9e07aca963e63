// --help, -h and --version of both programs, run on a terminal: the text on
// standard output, status 0, and the terminal as it was: no sequence sent,
// its modes untouched.
#include <string>
#include <vector>

#include "e2e/installer_session.h"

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
    {"InterpreterHelp", QM_COMMAND_PATH, "--help", "Runs one command and ends."},
    {"InterpreterVersion", QM_COMMAND_PATH, "--version", "quillmod-command " QM_VERSION},
};

// Takes a copy, so the caller's text keeps its carriage returns; without them lines can be
// compared with a plain "\n".
std::string without_carriage_returns(std::string text) {
  std::erase(text, '\r');
  return text;
}

class Options : public InstallerTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(Options, AnswerOnStandardOutputAndLeaveTheTerminalAlone) {
  const OptionCase& c = GetParam();
  Launch launch = installer_in(folder);
  launch.program = c.program;
  launch.arguments = {c.option};
  ASSERT_TRUE(term.start(launch)) << term.last_error();
  auto status = term.wait_exit();
  // Must stop the test here, as the checks below dereference the status.
  ASSERT_TRUE(status.has_value()) << "still running; screen:\n" << term.screen_text();
  EXPECT_TRUE(status->exited() && status->code() == 0) << status->describe();
  EXPECT_EQ(modes_difference(term.modes_before(), term.modes_now()), "");
  const std::string said = without_carriage_returns(term.output());
  // Searching backwards from position 0 can match only at the start; the added "\n" also rejects a
  // first line that runs on.
  EXPECT_EQ(said.rfind(std::string(c.first_line) + "\n", 0), 0u) << said;
  EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
  // Columns count from 1, so the 26 characters of "Runs one command and ends." are read from
  // columns 1 to 26.
  EXPECT_EQ(term.row_text(1, 1, static_cast<int>(std::string_view(c.first_line).size())), c.first_line);
  // The view compares characters, where two bare pointers would compare addresses. Help may
  // continue after its first line; a version may not.
  if (std::string_view(c.option) == "--version") {
    EXPECT_EQ(said, std::string(c.first_line) + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, Options, ::testing::ValuesIn(kOptionCases),
                         [](const ::testing::TestParamInfo<OptionCase>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
}  // namespace e2e
