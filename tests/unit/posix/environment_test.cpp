/*
 * Checks lookups in lists of NAME=value strings, the choice of a locale name from such a list, and
 * the process-wide copy of the environment. The two lookup tests work on plain vectors; the test
 * between them changes a real variable, retakes the copy, and leaves both without it at the end.
 */
#include "platform/posix/environment.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "unit/temp_tree.h"

namespace qm {
namespace {

TEST(VariableAmong, FindsTheFirstEntryOfExactlyThatName) {
  // TERM has to pass over "TERMINAL=no" and the bare "TERM" without an '=', then stop at "xterm"
  // before "vt100".
  const std::vector<std::string> entries = {"TERMINAL=no", "TERM", "TERM=xterm", "TERM=vt100",
                                            "EMPTY=",      "=odd", "A=b=c"};
  struct Case {
    const char* name;
    std::optional<std::string_view> value;
  };
  const Case cases[] = {
      {"TERM", "xterm"}, {"TERMINAL", "no"},   {"EMPTY", ""},          {"A", "b=c"},
      {"TER", std::nullopt}, {"MISSING", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(variable_among(entries, c.name), c.value) << c.name;
}

// Every reader sees the environment as the program found it: a variable
// set later is not in the copy until it is taken again.
TEST(StartEnvironment, IsTheCopyTakenAtTheStart) {
  // The copy has to exist before setenv; one first taken afterwards would already hold the
  // variable.
  start_environment();
  ::setenv("QM_ENVIRONMENT_TEST", "later", 1);
  EXPECT_EQ(start_variable("QM_ENVIRONMENT_TEST"), std::nullopt);
  take_start_environment_again();
  EXPECT_EQ(start_variable("QM_ENVIRONMENT_TEST"), "later");
  EXPECT_EQ(variable_among(start_environment(), "QM_ENVIRONMENT_TEST"), "later");
  ::unsetenv("QM_ENVIRONMENT_TEST");
  EXPECT_EQ(start_variable("QM_ENVIRONMENT_TEST"), "later");
  take_start_environment_again();
  EXPECT_EQ(start_variable("QM_ENVIRONMENT_TEST"), std::nullopt);
}

TEST(LocaleNameAmong, TheFirstOfLcAllLcCtypeAndLangThatIsNotEmpty) {
  struct Case {
    std::vector<std::string> entries;
    std::string_view name;
  };
  // An empty LC_ALL counts as unset, so the second case goes on to LC_CTYPE and gives "fr_FR".
  const Case cases[] = {
      {{"LANG=de_DE.UTF-8", "LC_CTYPE=fr_FR", "LC_ALL=C"}, "C"},
      {{"LANG=de_DE.UTF-8", "LC_CTYPE=fr_FR", "LC_ALL="}, "fr_FR"},
      {{"LANG=de_DE.UTF-8", "LC_CTYPE="}, "de_DE.UTF-8"},
      {{"LC_MESSAGES=fr_FR", "LANGUAGE=fr"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(locale_name_among(c.entries), c.name) << c.name;
}

}  // namespace
}  // namespace qm
