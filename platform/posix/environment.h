// The program's environment, read in one place: a variable is found the same
// way in the start-up's copy of it as in the process's own.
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

// The same in the process's environment as it stands now.
std::optional<std::string_view> process_variable(std::string_view name);

// The process's environment as NAME=value entries.
std::vector<std::string> process_environment();

// The locale the environment names for the character type: the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty; "" when none is.
std::string_view locale_name_in_environment();

}  // namespace qm
