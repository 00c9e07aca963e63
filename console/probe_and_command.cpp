#include "console/probe_and_command.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/startup.h"
#include "platform/dos/dos_names.h"

namespace qm {

namespace {

// How the platform's verdicts and codes read as this program's error
// numbers: every translation is in these three tables.
struct VerdictRow {
  NameVerdict verdict;
  int number;
};
constexpr VerdictRow kVerdictNumbers[] = {
    {NameVerdict::acceptable, 0},
    {NameVerdict::empty, error::bad_file_name_or_number},
    {NameVerdict::bad_name, error::bad_file_name},
    {NameVerdict::device, error::device_unavailable},
};

// A refused open or start, by its code; a code without a row of its own
// reads as kOtherRefusal. A sharing or lock refusal (access denied) is
// permission_denied.
struct CodeRow {
  DosError code;
  int on_open;
  int on_start;
};
constexpr CodeRow kOtherRefusal = {DosError::none, error::file_not_found, error::illegal_function_call};
constexpr CodeRow kCodeNumbers[] = {
    {DosError::path_not_found, error::path_not_found, kOtherRefusal.on_start},
    {DosError::access_denied, error::path_file_access_error, kOtherRefusal.on_start},
    {DosError::not_enough_memory, kOtherRefusal.on_open, error::out_of_memory},
    // No descriptor left to open it with: the file may well be there.
    {DosError::no_free_handle, error::too_many_files, kOtherRefusal.on_start},
};
constexpr int kSharingRefusal = error::permission_denied;

// Device faults, and what they raise on a disk and on a character device;
// a fault without a row is a device I/O error, one with a sharing refusal
// permission_denied.
struct CriticalErrorRow {
  CriticalError fault;
  int on_disk;
  int on_character_device;
};
constexpr CriticalErrorRow kCriticalErrorNumbers[] = {
    {CriticalError::write_protected, error::permission_denied, error::permission_denied},
    {CriticalError::bad_unit, error::device_unavailable, error::device_unavailable},
    {CriticalError::drive_not_ready, error::disk_not_ready, error::device_timeout},
    {CriticalError::unknown_media, error::disk_media_error, error::disk_media_error},
    {CriticalError::out_of_paper, error::out_of_paper, error::out_of_paper},
    {CriticalError::write_fault, error::device_fault, error::device_fault},
};
constexpr int kOtherCriticalError = error::device_io_error;

// The result refers to a table constant, so it stays valid after the call. As an example,
// path_not_found keeps its own number on an open but reads as illegal_function_call on a start.
const CodeRow& code_row(DosError code) {
  for (const CodeRow& row : kCodeNumbers)
    if (row.code == code) return row;
  return kOtherRefusal;
}

int critical_error_number(CriticalError fault, bool character_device) {
  for (const CriticalErrorRow& row : kCriticalErrorNumbers)
    if (row.fault == fault) return character_device ? row.on_character_device : row.on_disk;
  return kOtherCriticalError;
}

std::string interpreter_path(Console& console) {
  if (std::optional<std::string_view> comspec = console.platform.environment_variable("COMSPEC"))
    return std::string(*comspec);
  return console.platform.default_interpreter();
}

}  // namespace

int error_number_for(NameVerdict verdict) {
  for (const VerdictRow& row : kVerdictNumbers)
    if (row.verdict == verdict) return row.number;
  return error::bad_file_name;
}

// A device fault is judged before the error code, and a sharing refusal before the kind of fault.
// Without a device fault, sharing counts only together with access_denied; access_denied alone
// reads as path_file_access_error through the table.
int error_number_for(const OpenOutcome& refusal) {
  if (refusal.critical_error) {
    if (refusal.sharing_violation) return kSharingRefusal;
    return critical_error_number(*refusal.critical_error, refusal.character_device);
  }
  if (refusal.error_code == DosError::access_denied && refusal.sharing_violation) return kSharingRefusal;
  return code_row(refusal.error_code).on_open;
}

int error_number_for_start(DosError start_error) { return code_row(start_error).on_start; }

// The order of the checks decides which error wins when several apply: a bad name, then the file
// number's range, then a number already in use, then a device name. The range check must also
// precede the lookup, because the number indexes open_files directly. The steps rely on
// raise_error not returning.
void open_for_reading(Console& console, std::string_view name, int file_number) {
  NameVerdict verdict = check_name(name);
  if (verdict == NameVerdict::empty || verdict == NameVerdict::bad_name)
    raise_error(error_number_for(verdict));
  if (file_number < 1 || file_number > kFileNumbers) raise_error(error::bad_file_name_or_number);
  if (console.open_files[file_number] >= 0) raise_error(error::file_already_open);
  // A device name is refused only once the file number has passed.
  if (verdict == NameVerdict::device) raise_error(error_number_for(verdict));

  OpenOutcome outcome = console.platform.open_for_reading(std::string(name));
  if (outcome.handle < 0) raise_error(error_number_for(outcome));
  // The handle is not in open_files yet, so finish_program could not close it; it has to be closed
  // here before the error leaves the function.
  if (outcome.character_device && !console.platform.set_device_raw(outcome.handle)) {
    console.platform.close_handle(outcome.handle);
    raise_error(error::device_io_error);
  }
  // Recorded as the last step, so a failed open leaves the slot negative, which means free.
  console.open_files[file_number] = outcome.handle;
}

FolderState folder_state(Console& console, std::string_view name) {
  return console.platform.folder_state(std::string(name));
}

// A number out of range or a slot already free is ignored, so closing twice does no harm. The slot
// is taken by reference so that the -1 reaches the table and the number can be opened again.
void close_file(Console& console, int file_number) {
  if (file_number < 1 || file_number > kFileNumbers) return;
  int& handle = console.open_files[file_number];
  if (handle < 0) return;
  console.platform.close_handle(handle);
  handle = -1;
}

// Uses file number 1, which must therefore be free: otherwise the open raises file_already_open.
void probe_file(Console& console, std::string_view name, std::source_location where) {
  statement(console, [&] { open_for_reading(console, name, 1); }, where);
  close_file(console, 1);
}

namespace {

// Why the interpreter could not be started, in the host's words.
std::string start_failure(const std::string& path, const ProgramOutcome& outcome) {
  if (outcome.start_errno != 0) return path + ": " + std::strerror(outcome.start_errno);
  return path + ": " + std::string(error_message(error_number_for_start(outcome.start_error)));
}

}  // namespace

void run_command(Console& console, std::string_view command_line) {
  if (command_line.size() > kLongestCommandLine) {
    console.last_command_status = -1;
    console.last_command_lines.clear();
    console.last_command_failure =
        "the command line is longer than " + std::to_string(kLongestCommandLine) + " characters";
    raise_error(error::illegal_function_call);
  }
  std::vector<std::string> arguments;
  if (!command_line.empty()) arguments = {"/C", std::string(command_line)};
  std::string path = interpreter_path(console);
  Platform& platform = console.platform;

  // The operator's own break setting is in force while the command runs.
  platform.restore_terminal_modes(console.saved_terminal_modes);
  console.screen.show_cursor(CursorShape::normal);
  ProgramOutcome outcome = platform.run_program(path, arguments);
  end_if_stop_requested(console);

  check_no87(console);
  console.screen.take_console_cursor();
  console.saved_terminal_modes = platform.read_terminal_modes();
  platform.enter_raw_modes();

  if (outcome.start_error != DosError::none) {
    console.last_command_status = -1;
    console.last_command_lines.clear();
    console.last_command_failure = start_failure(path, outcome);
    raise_error(error_number_for_start(outcome.start_error));
  }
  console.last_command_status = outcome.exit_status;
  console.last_command_lines = std::move(outcome.last_lines);
  console.last_command_failure.clear();
}

}  // namespace qm
