// The program's environment, read in one place: the copy taken at the
// start, which every reader searches (the console's variables, the
// terminal's, the locale, the drive folders) and which the programs it runs
// get as theirs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The value of `name` among NAME=value entries (the first that names it);
// nullopt when none does.
std::optional<std::string_view> variable_among(const std::vector<std::string>& entries,
                                               std::string_view name);

// The environment as the program found it at its start, as NAME=value
// entries: a copy of the process's own taken at the first call.
const std::vector<std::string>& start_environment();
// The value of `name` in that copy.
std::optional<std::string_view> start_variable(std::string_view name);
// Takes the copy again, from the process's environment as it stands now:
// for a test that has just set or cleared a variable.
void take_start_environment_again();

// The locale `entries` name for the character type: the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty; "" when none is.
std::string_view locale_name_among(const std::vector<std::string>& entries);

// The folder the running program's file is in ("." when it cannot be told).
std::string folder_of_own_executable();

}  // namespace qm
