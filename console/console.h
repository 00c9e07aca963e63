// The one console state of the run: the platform, the text screen, the
// start-up flags, the failure trap and the open-file table.
#pragma once

#include <array>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "console/errors.h"
#include "console/text_screen.h"
#include "platform/platform.h"

namespace qm {

class Console;
using TrapHandler = void (*)(Console&, void* installer_state);

// A place in the installer's code: the statement a failing call was made from.
struct StatementPlace {
  uint32_t line = 0;
  uint32_t column = 0;
  const char* file = "";
};

struct FailureTrap {
  TrapHandler handler = nullptr;
  void* handler_state = nullptr;
  bool handler_active = false;
  int error_number = 0;
};

// Thrown by finish_program to unwind to start_program, which returns the
// exit code. Not an std::exception, so nothing else catches it.
struct ProgramExit {
  int code;
};

constexpr int kFileNumbers = 255;

class Console {
 public:
  explicit Console(Platform& p) : platform(p), screen(p) {}

  Platform& platform;
  TextScreen screen;
  bool input_redirected = false;
  TerminalModes saved_terminal_modes{};
  uint16_t end_reason = 0;
  std::string_view module_name;  // of the running program, for error reports
  FailureTrap trap{};
  std::array<int, kFileNumbers + 1> open_files = [] {
    std::array<int, kFileNumbers + 1> a{};
    a.fill(-1);
    return a;
  }();
  int last_command_status = 0;  // exit status of the latest command, -1: not run
  // The last lines the latest command wrote, oldest first (none, or not
  // seen), and why it could not be run.
  std::vector<std::string> last_command_lines;
  std::string last_command_failure;
};

// Runs one statement of the installer. A ProgramError raised inside it goes
// to the trap's handler (then the installer goes on with the next statement)
// or, untrapped, to the report that ends the program.
template <typename Body>
void statement(Console& console, Body&& body,
               std::source_location where = std::source_location::current());

void handle_raised_error(Console& console, const ProgramError& error,
                         const std::source_location& where);

template <typename Body>
void statement(Console& console, Body&& body, std::source_location where) {
  try {
    body();
  } catch (const ProgramError& error) {
    handle_raised_error(console, error, where);
  }
}

void set_failure_trap(Console& console, TrapHandler handler, void* state);
void resume_next(Console& console);

}  // namespace qm
