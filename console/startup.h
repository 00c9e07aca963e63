// Start-up, interruption and the one end sequence every way out goes through.
#pragma once

#include <cstdint>
#include <source_location>

#include "console/console.h"

namespace qm {

// The program's entry: start-up checks, takeover, `installer`, normal end.
// Returns the exit code (always 0 once the system version passed step 1).
int start_program(Platform& platform, void (*installer)(Console&));

[[noreturn]] void end_program(Console& console);
[[noreturn]] void interrupt_program(Console& console);
[[noreturn]] void report_untrapped_error(Console& console, int number, const ResumePoint* where);
[[noreturn]] void finish_program(Console& console);

// The NO87 check: the variable's text and CR LF to handle 1, if set.
void check_no87(Console& console);

}  // namespace qm
