#include "console/probe_and_command.h"

#include <string>
#include <vector>

#include "console/startup.h"
#include "platform/dos_names.h"

namespace qm {

namespace {

constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kNoMemory = 8;

// Critical errors of the device, by their code, and what they raise.
struct CriticalErrorRow {
  int code;
  int on_disk;
  int on_character_device;
};
constexpr CriticalErrorRow kCriticalErrors[] = {
    {0x00, error::permission_denied, error::permission_denied},   // write-protected
    {0x01, error::device_unavailable, error::device_unavailable}, // bad unit
    {0x02, error::disk_not_ready, error::device_timeout},         // not ready
    {0x07, error::disk_media_error, error::disk_media_error},     // media not recognised
    {0x09, error::out_of_paper, error::out_of_paper},
    {0x0A, error::device_fault, error::device_fault},             // write fault
};

int critical_error_number(const OpenOutcome& outcome) {
  if (outcome.sharing_violation) return error::permission_denied;
  for (const CriticalErrorRow& row : kCriticalErrors)
    if (row.code == outcome.critical_error)
      return outcome.character_device ? row.on_character_device : row.on_disk;
  return error::device_io_error;
}

int refusal_number(const OpenOutcome& outcome) {
  if (outcome.critical_error >= 0) return critical_error_number(outcome);
  switch (outcome.error_code) {
    case kPathNotFound: return error::path_not_found;
    case kAccessDenied:
      return outcome.sharing_violation ? error::permission_denied : error::path_file_access_error;
    default: return error::file_not_found;
  }
}

std::string interpreter_path(Console& console) {
  constexpr std::string_view kPrefix = "COMSPEC=";
  for (const std::string& entry : console.platform.environment())
    if (entry.compare(0, kPrefix.size(), kPrefix) == 0) return entry.substr(kPrefix.size());
  return console.platform.default_interpreter();
}

}  // namespace

void open_for_reading(Console& console, std::string_view name, int file_number) {
  int verdict = check_name(name);
  if (verdict == error::bad_file_name_or_number) raise_error(verdict);
  if (verdict == error::bad_file_name) raise_error(verdict);
  if (file_number < 1 || file_number > kFileNumbers) raise_error(error::bad_file_name_or_number);
  if (console.open_files[file_number] >= 0) raise_error(error::file_already_open);
  if (verdict == error::device_unavailable) raise_error(verdict);

  OpenOutcome outcome = console.platform.open_for_reading(std::string(name));
  if (outcome.handle < 0) raise_error(refusal_number(outcome));
  if (outcome.character_device && !console.platform.set_device_raw(outcome.handle)) {
    console.platform.close_handle(outcome.handle);
    raise_error(error::device_io_error);
  }
  console.open_files[file_number] = outcome.handle;
}

void close_file(Console& console, int file_number) {
  if (file_number < 1 || file_number > kFileNumbers) return;
  int& handle = console.open_files[file_number];
  if (handle < 0) return;
  console.platform.close_handle(handle);
  handle = -1;
}

void probe_file(Console& console, std::string_view name, std::source_location where) {
  statement(console, [&] { open_for_reading(console, name, 1); }, where);
  close_file(console, 1);
}

void run_command(Console& console, std::string_view command_line) {
  if (command_line.size() > kLongestCommandLine) raise_error(error::illegal_function_call);
  std::vector<std::string> arguments;
  if (!command_line.empty()) arguments = {"/C", std::string(command_line)};
  std::string path = interpreter_path(console);
  Platform& platform = console.platform;

  // The operator's own break setting is in force while the command runs.
  platform.restore_break_setting(console.saved_break_setting);
  console.screen.show_cursor(CursorShape::normal);
  ProgramOutcome outcome = platform.run_program(path, arguments);

  check_no87(console);
  console.screen.take_console_cursor();
  console.saved_break_setting = platform.read_break_setting();
  platform.switch_break_checking_off();

  if (outcome.start_error != 0) {
    console.last_command_status = -1;
    raise_error(outcome.start_error == kNoMemory ? error::out_of_memory
                                                 : error::illegal_function_call);
  }
  console.last_command_status = outcome.exit_status;
}

}  // namespace qm
