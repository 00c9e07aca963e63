// Start-up, interruption and the one end sequence, finish_program, that
// every way out passes through once the system version has been accepted.
#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <string_view>

#include "console/console.h"

namespace qm {

// What start_program runs: the program's routine, and the module name that
// the report of an untrapped error gives as the place of the failure.
struct ProgramDescription {
  std::string_view module_name;
  std::function<void(Console&)> routine;
};

// How a run ended.
struct ProgramEnd {
  int exit_code = 0;        // 0 for every way out
  uint16_t end_reason = 0;  // the console's end_reason as the end began
};

// The program's entry: start-up checks, takeover, the routine, normal end.
// A system version below 2 ends at once, before anything else is done.
ProgramEnd start_program(Platform& platform, const ProgramDescription& program);

[[noreturn]] void end_program(Console& console);
[[noreturn]] void interrupt_program(Console& console);
// Told to stop from outside, or left without a terminal: the program ends
// as a normal end does, with no prompt.
[[noreturn]] void end_on_stop(Console& console);
// Ends the program through end_on_stop when the platform was told to stop.
void end_if_stop_requested(Console& console);
[[noreturn]] void report_untrapped_error(Console& console, int number, const StatementPlace* where);
[[noreturn]] void finish_program(Console& console);

// The NO87 check: the variable's text and CR LF to handle 1, if set.
void check_no87(Console& console);

}  // namespace qm
