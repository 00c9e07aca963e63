#include "platform/dos/dos_codes.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace qm {

namespace {

// One row for each errno either service tells apart. For an open, a row
// with a critical-error code stands for a device fault rather than a plain
// refusal; an errno of no row reads as file_not_found there, and as
// access_denied for a start.
struct ErrnoRow {
  int errno_value;
  DosError open_code;
  bool sharing_violation;
  std::optional<CriticalError> critical_error;
  DosError start_code;
};

using enum DosError;

constexpr std::array<ErrnoRow, 17> kErrnoTable = {{
    // A missing folder is told apart by the opener.
    {ENOENT, file_not_found, false, {}, file_not_found},
    {ENOTDIR, path_not_found, false, {}, file_not_found},
    {ENAMETOOLONG, path_not_found, false, {}, access_denied},
    {ELOOP, path_not_found, false, {}, access_denied},
    {EACCES, access_denied, false, {}, access_denied},
    {EPERM, access_denied, false, {}, access_denied},
    {ETXTBSY, access_denied, true, {}, access_denied},
    // EWOULDBLOCK: for an open, a mandatory lock or lease.
    {EAGAIN, access_denied, true, {}, not_enough_memory},
    {EMFILE, no_free_handle, false, {}, access_denied},
    {ENFILE, no_free_handle, false, {}, access_denied},
    {ENOMEM, file_not_found, false, {}, not_enough_memory},
    {E2BIG, file_not_found, false, {}, not_enough_memory},
    {EIO, none, false, CriticalError::general_failure, access_denied},
    {ENXIO, none, false, CriticalError::drive_not_ready, access_denied},
    {ENODEV, none, false, CriticalError::drive_not_ready, access_denied},
    {ENOMEDIUM, none, false, CriticalError::drive_not_ready, access_denied},
    {EMEDIUMTYPE, none, false, CriticalError::unknown_media, access_denied},
}};

const ErrnoRow* row_for(int errno_value) {
  auto row = std::find_if(kErrnoTable.begin(), kErrnoTable.end(),
                          [errno_value](const ErrnoRow& r) { return r.errno_value == errno_value; });
  return row == kErrnoTable.end() ? nullptr : &*row;
}

}  // namespace

OpenOutcome outcome_for_errno(int errno_value) {
  OpenOutcome outcome;
  const ErrnoRow* row = row_for(errno_value);
  if (row == nullptr) {
    outcome.error_code = file_not_found;
    return outcome;
  }
  outcome.sharing_violation = row->sharing_violation;
  outcome.critical_error = row->critical_error;
  outcome.error_code = row->critical_error ? extended_error(*row->critical_error) : row->open_code;
  return outcome;
}

DosError start_error_for_errno(int errno_value) {
  const ErrnoRow* row = row_for(errno_value);
  return row == nullptr ? access_denied : row->start_code;
}

}  // namespace qm
