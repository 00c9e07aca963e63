// The installer's main routine and its four phases.
#pragma once

#include <string_view>

#include "console/console.h"

namespace qm {

// The module name the installer's routine carries, which the report of an
// untrapped error names.
inline constexpr std::string_view kInstallerModuleName = "PLOVERIX";

void run_installer(Console& console);

}  // namespace qm
