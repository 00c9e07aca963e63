// The installer's command line, read before anything touches the terminal:
// GNU-style options, an unknown one or any other argument a usage error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The settings given as options, as typed (in the locale's charset); unset
// ones keep their defaults.
struct GivenSettings {
  std::optional<std::string> system_name{};
  std::optional<std::string> text_path{};
  std::optional<std::string> script_path{};
  std::optional<std::string> main_path{};
};

struct CommandLine {
  // run: the full screen; install (--yes) and check (--check): without it.
  enum class Request { run, install, check, usage, version, usage_error };
  Request request = Request::run;
  std::string error;  // for usage_error: what was wrong, without the program's name
  GivenSettings settings{};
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
