// The installer's command line, read before anything touches the terminal:
// GNU-style options, an unknown one or any other argument a usage error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct CommandLine {
  enum class Request { run, usage, version, usage_error };
  Request request = Request::run;
  std::string error;  // for usage_error: what was wrong, without the program's name
};

CommandLine read_command_line(const std::vector<std::string_view>& arguments);

// What the program writes for each request: the usage and the version on
// standard output, the usage error on standard error.
std::string usage_text();
std::string version_text(std::string_view version);
std::string usage_error_text(std::string_view error);

// The exit status of a usage error, as the GNU tools have it.
inline constexpr int kUsageErrorStatus = 2;

}  // namespace qm
