#include "console/console.h"

#include "console/startup.h"

namespace qm {

void handle_raised_error(Console& console, const ProgramError& error,
                         const std::source_location& where) {
  FailureTrap& trap = console.trap;
  trap.error_number = error.number;
  StatementPlace place{where.line(), where.column(), where.file_name()};
  bool trappable = error.number >= 1 && error.number <= 255;
  if (!trappable || trap.handler == nullptr || trap.handler_active)
    report_untrapped_error(console, error.number, &place);
  trap.handler_active = true;
  // The rest of the failing statement is already abandoned; the handler runs
  // now and, with resume_next, lets the installer go on with the statement
  // after the failing one (the guard returns to it).
  trap.handler(console, trap.handler_state);
}

void set_failure_trap(Console& console, TrapHandler handler, void* state) {
  console.trap.handler = handler;
  console.trap.handler_state = state;
}

void resume_next(Console& console) {
  console.trap.error_number = 0;
  console.trap.handler_active = false;
}

}  // namespace qm
