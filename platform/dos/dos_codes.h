// The old system's numbers as the platform reports them: the error codes of
// its services, the device faults behind a failed open, the verdict of the
// name check, and what opening a file and running a program came to. The
// console turns these into its own error numbers; nothing below it does.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm {

// Device faults, by their critical-error code.
enum class CriticalError : int {
  write_protected = 0x00,
  bad_unit = 0x01,
  drive_not_ready = 0x02,
  unknown_media = 0x07,
  out_of_paper = 0x09,
  write_fault = 0x0A,
  general_failure = 0x0C,
};

// The old system's error codes. A device fault reads as its critical-error
// code plus 19 (see extended_error).
enum class DosError : int {
  none = 0,
  file_not_found = 2,
  path_not_found = 3,
  no_free_handle = 4,
  access_denied = 5,
  arena_damaged = 7,      // the memory chain is damaged
  not_enough_memory = 8,
  invalid_block = 9,      // a memory block that was never handed out
  invalid_drive = 15,
  write_protected = 19,
  bad_unit = 20,
  drive_not_ready = 21,
  unknown_media = 26,
  out_of_paper = 28,
  write_fault = 29,
  general_failure = 31,
};

constexpr int kCriticalErrorBase = 19;

constexpr DosError extended_error(CriticalError fault) {
  return static_cast<DosError>(kCriticalErrorBase + static_cast<int>(fault));
}
static_assert(extended_error(CriticalError::write_protected) == DosError::write_protected);
static_assert(extended_error(CriticalError::bad_unit) == DosError::bad_unit);
static_assert(extended_error(CriticalError::drive_not_ready) == DosError::drive_not_ready);
static_assert(extended_error(CriticalError::unknown_media) == DosError::unknown_media);
static_assert(extended_error(CriticalError::out_of_paper) == DosError::out_of_paper);
static_assert(extended_error(CriticalError::write_fault) == DosError::write_fault);
static_assert(extended_error(CriticalError::general_failure) == DosError::general_failure);

// The verdict of the name check, before anything is opened.
enum class NameVerdict {
  acceptable,
  empty,
  bad_name,  // a forbidden character, too long, too many dots, above the root
  device,    // "LPT1:" and the like: a device of the old system
};

// What a name that should be a folder names, where the drives can tell.
enum class FolderState {
  not_judged,         // empty, or on no mapped drive: the drives cannot tell
  folder,             // an existing folder (a symbolic link to one too)
  not_found,          // nothing there, a part of the path missing, a dangling link
  not_a_folder,       // a file or a device, or a link to one; a device name anywhere
  not_a_folder_name,  // a blank, a switch, a character no name may hold
  ambiguous,          // several folders equal to a name but for case, none exactly
};

// The outcome of opening a file for reading.
struct OpenOutcome {
  int handle = -1;  // >= 0 when opened
  DosError error_code = DosError::none;
  bool sharing_violation = false;  // with access_denied: sharing or lock refusal
  std::optional<CriticalError> critical_error{};  // set: a device fault
  bool character_device = false;
};

struct ProgramOutcome {
  // none when it started; else file_not_found, not_enough_memory or
  // access_denied (any other refusal).
  DosError start_error = DosError::none;
  int exit_status = 0;  // its exit code when it ran (-1: killed or stopped)
  int start_errno = 0;  // why it could not be started, as the host said (0: unknown)
  // The last lines it wrote on its console, oldest first, in PC codes
  // (platform/text/last_line.h); none when its output went elsewhere.
  std::vector<std::string> last_lines{};
};

// How the host's refusals (an errno) read in the old system's terms: what an
// open refused with `errno_value` reports (handle -1), and why a program
// could not be started.
OpenOutcome outcome_for_errno(int errno_value);
DosError start_error_for_errno(int errno_value);

}  // namespace qm
