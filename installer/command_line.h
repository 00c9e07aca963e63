// What the installer's command line can ask for before the screen is taken:
// its usage or its version. Any other argument is ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The text to write on standard output instead of running (the usage for
// --help or -h, the version for --version), or nullopt to run.
std::optional<std::string> command_line_answer(const std::vector<std::string_view>& arguments,
                                               std::string_view version);

}  // namespace qm
