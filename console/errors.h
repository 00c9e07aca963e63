// The program's numbered errors. A console service that fails throws a
// ProgramError; the installer's statement guard hands it to the failure trap
// or to the untrapped-error report.
#pragma once

#include <string_view>

namespace qm {

namespace error {
constexpr int illegal_function_call = 5;
constexpr int out_of_memory = 7;
constexpr int out_of_string_space = 14;
constexpr int device_timeout = 24;
constexpr int device_fault = 25;
constexpr int out_of_paper = 27;
constexpr int bad_file_name_or_number = 52;
constexpr int file_not_found = 53;
constexpr int file_already_open = 55;
constexpr int device_io_error = 57;
constexpr int input_past_end = 62;
constexpr int bad_file_name = 64;
constexpr int device_unavailable = 68;
constexpr int permission_denied = 70;
constexpr int disk_not_ready = 71;
constexpr int disk_media_error = 72;
constexpr int path_file_access_error = 75;
constexpr int path_not_found = 76;
}  // namespace error

// The message written for an error number ("" for a number without one).
std::string_view error_message(int number);

struct ProgramError {
  int number;
  std::string_view message() const { return error_message(number); }
};

[[noreturn]] inline void raise_error(int number) { throw ProgramError{number}; }

}  // namespace qm
