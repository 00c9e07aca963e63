// The installer's main routine and its four phases, and the install without
// the screen that takes the same checks and copies.
#pragma once

#include <string_view>

#include "console/console.h"
#include "installer/command_line.h"

namespace qm {

// The module name the installer's routine carries, which the report of an
// untrapped error names.
inline constexpr std::string_view kInstallerModuleName = "PLOVERIX";

// The full-screen run; `given` settings (in PC codes) stand in for their
// defaults on the first screen.
void run_installer(Console& console);
void run_installer_with(Console& console, const GivenSettings& given);

// Without the screen or a question: the package check, then each copy
// (`copying`) or only its folder check, one plain line for each file and
// one for the outcome. The exit status: 0 when every file was copied (or
// could be), 1 when a file is missing or a copy failed (or was refused).
int run_without_screen(Console& console, bool copying, const GivenSettings& given);

}  // namespace qm
