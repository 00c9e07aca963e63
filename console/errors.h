// The program's numbered errors. A console service that fails throws a
// ProgramError; the installer's statement guard hands it to the failure trap
// or to the untrapped-error report.
#pragma once

#include <string_view>

namespace qm {

// The error numbers by name; they are plain ints wherever a number goes.
namespace error {
enum : int {
  illegal_function_call = 5,
  out_of_memory = 7,
  out_of_string_space = 14,
  device_timeout = 24,
  device_fault = 25,
  out_of_paper = 27,
  bad_file_name_or_number = 52,
  file_not_found = 53,
  file_already_open = 55,
  too_many_files = 67,
  device_io_error = 57,
  input_past_end = 62,
  bad_file_name = 64,
  device_unavailable = 68,
  permission_denied = 70,
  disk_not_ready = 71,
  disk_media_error = 72,
  path_file_access_error = 75,
  path_not_found = 76,
};
}  // namespace error

// The message written for an error number ("" for a number without one).
std::string_view error_message(int number);

struct ProgramError {
  int number;
  std::string_view message() const { return error_message(number); }
};

[[noreturn]] inline void raise_error(int number) { throw ProgramError{number}; }

}  // namespace qm
