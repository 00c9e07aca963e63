/*
 * Checks the lookup of a variable by name, first in a fixed list of entries and then in the
 * environment of the running process.
 */
#include "platform/posix/environment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "unit/temp_tree.h"

namespace qm {
namespace {

TEST(VariableAmong, FindsTheFirstEntryOfExactlyThatName) {
  // "TERM" without an equals sign is no match, the first of the two "TERM=" entries wins, and
  // "A=b=c" is split at its first equals sign.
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

TEST(ProcessVariable, ReadsTheEnvironmentAsItStands) {
  testing::ScopedVariable set{"QM_ENVIRONMENT_TEST", "value"};
  EXPECT_EQ(process_variable("QM_ENVIRONMENT_TEST"), "value");
  EXPECT_EQ(variable_among(process_environment(), "QM_ENVIRONMENT_TEST"), "value");
  // A null value takes the variable out of the environment, which differs from an empty one.
  testing::ScopedVariable unset{"QM_ENVIRONMENT_TEST", nullptr};
  EXPECT_EQ(process_variable("QM_ENVIRONMENT_TEST"), std::nullopt);
}

}  // namespace
}  // namespace qm
