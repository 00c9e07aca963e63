// The installer's main routine and its four phases.
#pragma once

#include "console/console.h"

namespace qm {

void run_installer(Console& console);

}  // namespace qm
