#include "platform/script_platform.h"

#include <unistd.h>

#include <utility>

#include "platform/dos/host_files.h"
#include "platform/posix/environment.h"
#include "platform/posix/posix_io.h"
#include "platform/text/last_line.h"

namespace qm {

ScriptPlatform::ScriptPlatform(std::string interpreter_file_name)
    : interpreter_file_name_(std::move(interpreter_file_name)),
      charset_(
          TerminalCharset::for_codeset(locale_codeset(locale_name_among(start_environment())))) {}

// Nothing of the start-up runs in this mode; these answer as the checks
// would have them.
SystemVersion ScriptPlatform::system_version() { return {7, 10}; }

DosError ScriptPlatform::resize_memory(uint32_t, uint32_t* largest) {
  *largest = 0;
  return DosError::none;
}

void ScriptPlatform::write_text_to_standard_output(std::string_view bytes) {
  write_all(STDOUT_FILENO, charset_.stream_text(bytes));
}

OpenOutcome ScriptPlatform::open_for_reading(const std::string& name) {
  return open_dos_file(name);
}

FolderState ScriptPlatform::folder_state(const std::string& name) { return dos_folder_state(name); }

void ScriptPlatform::close_handle(int handle) { close_fd(handle); }

// Standard input is the null device: nobody is there to answer. Its output
// and its errors go to its terminal, which only its last lines are read from.
ProgramOutcome ScriptPlatform::run_program(const std::string& path,
                                           const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ChildConsole child;
  child.terminal = &child_terminal_;
  child.console_handles = {false, true, true};
  child.discarded_handles = {true, false, false};
  LastLines last_lines;
  child.on_output = [&last_lines](std::string_view output) { last_lines.feed(output); };
  child.environment = &start_environment();
  ProgramOutcome outcome = run_program_on_console(path, argv, child);
  outcome.last_lines = last_lines.finish();
  return outcome;
}

std::string ScriptPlatform::default_interpreter() {
  return folder_of_own_executable() + "/" + interpreter_file_name_;
}

}  // namespace qm
