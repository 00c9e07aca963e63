// The installer's command line, read in order as the GNU tools read theirs:
// --help, -h and --version answer; an unknown option or any other argument
// is a usage error with the GNU tools' message; none at all runs.
#include "installer/command_line.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using Request = CommandLine::Request;

// Checks the texts by their content and shape, not word for word, so the help can be reworded as
// long as the listed parts remain and no line grows too wide.
TEST(InstallerCommandLine, UsageNamesWhatTheInstallerReadsInLinesOfTheScreen) {
  const std::string help = usage_text();
  for (std::string_view part :
       {"Usage: quillmod-install", "seven package files", "quilmod.s", "language.cfg",
        "DOS_DRIVE_C", "COMSPEC", "TERM", "NO_COLOR", "NO87", "ESCDELAY", "COLORTERM", "--help",
        "--version", "man quillmod-install"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
  // The loop below measures only lines that end in a newline, so this check is what makes it cover
  // the last line too.
  EXPECT_EQ(help.back(), '\n');
  size_t from = 0;
  // Here "at" is the newline and "from" the start of its line, so the difference is the length
  // without the newline. A line of exactly 80 characters passes, one of 81 fails.
  for (size_t at; (at = help.find('\n', from)) != std::string::npos; from = at + 1)
    EXPECT_LE(at - from, 80u) << help.substr(from, at - from);
  EXPECT_EQ(version_text("9.8.7"), "quillmod-install 9.8.7\n");
  // The message goes in bare: the program's name, the newline and the hint line are added around
  // it. The cases below expect their errors in that same bare form.
  EXPECT_EQ(usage_error_text("unrecognized option '--bogus'"),
            "quillmod-install: unrecognized option '--bogus'\n"
            "Try 'quillmod-install --help' for more information.\n");
}

TEST(InstallerCommandLine, ReadInOrderTheFirstAnswerOrErrorCounts) {
  struct Case {
    std::vector<std::string_view> arguments;
    Request request;
    std::string error;
  };
  // Reading stops at the first answer or error, so "--help --bogus" is usage but "--bogus --help"
  // an error. Letters after one dash are read as a group: "-hh" is usage, yet "-hV" fails on the V
  // although h came first. After "--" even "--help" is a plain argument.
  const Case cases[] = {
      {{}, Request::run, ""},
      {{"--help"}, Request::usage, ""},
      {{"-h"}, Request::usage, ""},
      {{"-hh"}, Request::usage, ""},
      {{"--version"}, Request::version, ""},
      {{"--version", "--help"}, Request::version, ""},
      {{"--help", "--bogus"}, Request::usage, ""},
      {{"--", "--help"}, Request::usage_error, "unexpected argument '--help'"},
      {{"--bogus"}, Request::usage_error, "unrecognized option '--bogus'"},
      {{"--bogus", "--help"}, Request::usage_error, "unrecognized option '--bogus'"},
      {{"--helpful"}, Request::usage_error, "unrecognized option '--helpful'"},
      {{"--help=me"}, Request::usage_error, "option '--help' doesn't allow an argument"},
      {{"-V"}, Request::usage_error, "invalid option -- 'V'"},
      {{"-hV"}, Request::usage_error, "invalid option -- 'V'"},
      {{"-H"}, Request::usage_error, "invalid option -- 'H'"},
      {{"extra", "--help"}, Request::usage_error, "unexpected argument 'extra'"},
      {{"version"}, Request::usage_error, "unexpected argument 'version'"},
      {{"/?"}, Request::usage_error, "unexpected argument '/?'"},
      {{"-"}, Request::usage_error, "unexpected argument '-'"},
      {{""}, Request::usage_error, "unexpected argument ''"},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets make an empty argument visible in a failure: {""} prints as "[] ", while no
    // arguments print nothing.
    for (std::string_view a : c.arguments) shown += "[" + std::string(a) + "] ";
    const CommandLine line = read_command_line(c.arguments);
    EXPECT_EQ(line.request, c.request) << shown;
    // Compared for requests that succeed as well, so those must leave the error empty.
    EXPECT_EQ(line.error, c.error) << shown;
  }
}

// --yes and --check ask for the run without the screen; the four settings
// take a value after "=" or as the next argument, whatever it holds.
TEST(InstallerCommandLine, ModesAndSettingsWithTheirValues) {
  struct Case {
    std::vector<std::string_view> arguments;
    Request request;
    GivenSettings settings;
    // The default lets the cases that expect no error leave this out.
    std::string error = "";
  };
  // A setting's value is taken before it could be read as an option: in "--system-name --yes" the
  // "--yes" is the name, so the mode stays check and no conflict arises. A setting given twice
  // keeps the later value, "b" after "a" here. A mode doesn't end the reading, so "--yes --help"
  // still answers with usage.
  const Case cases[] = {
      {{"--yes"}, Request::install, {}},
      {{"--check"}, Request::check, {}},
      {{"--yes", "--yes"}, Request::install, {}},
      {{"--yes", "--text-path=C:\\TXT", "--main-path", "D:\\"},
       Request::install,
       {.text_path = "C:\\TXT", .main_path = "D:\\"}},
      {{"--check", "--system-name", "--yes", "--script-path="},
       Request::check,
       {.system_name = "--yes", .script_path = ""}},
      {{"--text-path=a", "--text-path=b", "--yes"}, Request::install, {.text_path = "b"}},
      // Given without a mode, they stand on the settings screen.
      {{"--main-path=E:\\BBS"}, Request::run, {.main_path = "E:\\BBS"}},
      {{"--yes", "--check"},
       Request::usage_error,
       {},
       "options '--yes' and '--check' exclude each other"},
      {{"--yes", "--main-path"},
       Request::usage_error,
       {},
       "option '--main-path' requires an argument"},
      {{"--yes=1"}, Request::usage_error, {}, "option '--yes' doesn't allow an argument"},
      {{"--yes", "C:\\VBBS"}, Request::usage_error, {}, "unexpected argument 'C:\\VBBS'"},
      {{"--yes", "--help"}, Request::usage, {}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view a : c.arguments) shown += "[" + std::string(a) + "] ";
    const CommandLine line = read_command_line(c.arguments);
    EXPECT_EQ(line.request, c.request) << shown;
    EXPECT_EQ(line.error, c.error) << shown;
    // The settings are compared only where a run, install or check would use them. For usage and
    // errors the request and message above are the whole result.
    if (c.request == Request::usage_error || c.request == Request::usage) continue;
    // All four are compared in each remaining case, so a value stored under the wrong setting
    // shows up twice: once where it is missing and once where the case left the default.
    EXPECT_EQ(line.settings.system_name, c.settings.system_name) << shown;
    EXPECT_EQ(line.settings.text_path, c.settings.text_path) << shown;
    EXPECT_EQ(line.settings.script_path, c.settings.script_path) << shown;
    EXPECT_EQ(line.settings.main_path, c.settings.main_path) << shown;
  }
}

}  // namespace
}  // namespace qm
