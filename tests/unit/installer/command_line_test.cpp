// The installer's command line: --help, -h and --version are answered
// instead of a run; every other argument leaves the run as it was.
#include "installer/command_line.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(InstallerCommandLine, HelpAndVersionAnswerEverythingElseRuns) {
  const std::optional<std::string> help = command_line_answer({"--help"}, "9.8.7");
  // The later lines read through help, so the test must end here when there is no answer.
  ASSERT_TRUE(help.has_value());
  for (std::string_view part : {"Usage: quillmod-install", "seven package files", "quilmod.s", "language.cfg",
                                "DOS_DRIVE_C", "COMSPEC", "TERM", "NO_COLOR", "NO87", "ESCDELAY", "COLORTERM",
                                "man quillmod-install"})
    EXPECT_NE(help->find(part), std::string::npos) << part;
  EXPECT_EQ(help->back(), '\n');
  // The lambda cuts the text at each '\n'. Text after the last one would be skipped, which is why
  // the final newline is checked first. It returns the list by value, and the loop keeps that list
  // alive while it runs.
  for (const std::string& line : [&] {
         std::vector<std::string> lines;
         std::size_t from = 0;
         for (std::size_t at; (at = help->find('\n', from)) != std::string::npos; from = at + 1)
           lines.push_back(help->substr(from, at - from));
         return lines;
       }())
    EXPECT_LE(line.size(), 80u) << line;

  struct Case {
    std::vector<std::string_view> arguments;
    std::optional<std::string> answer;
  };
  // Help wins over the version whichever comes first, and either is found behind other arguments.
  // Only the exact spelling counts: "--helpful" and "-H" give nullopt, which means the run goes
  // ahead.
  const Case cases[] = {
      {{"-h"}, help},
      {{"extra", "--help"}, help},
      {{"--version", "--help"}, help},
      {{"--version"}, "quillmod-install 9.8.7\n"},
      {{"x", "--version"}, "quillmod-install 9.8.7\n"},
      {{}, std::nullopt},
      {{"--helpful"}, std::nullopt},
      {{"-H"}, std::nullopt},
      {{"/?"}, std::nullopt},
      {{"version"}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Joins the arguments so that a failure names its case.
    std::string shown;
    for (std::string_view a : c.arguments) shown += std::string(a) + " ";
    EXPECT_EQ(command_line_answer(c.arguments, "9.8.7"), c.answer) << shown;
  }
}

}  // namespace
}  // namespace qm
