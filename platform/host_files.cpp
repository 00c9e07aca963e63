/*
 * Finds the host file behind an old-style name and opens it for reading. open_dos_file parses the
 * name, host_path walks it from a start folder, matching each component to an existing entry, and
 * the result is opened and inspected. Failures along the way come back as an OpenOutcome with an
 * error code in the old system's terms, those from the host calls by way of the errno table.
 */
#include "platform/host_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/posix_io.h"

namespace qm {

namespace {

// How an open refusal reads in the old system's terms. A row with a
// critical-error code stands for a device fault rather than a plain refusal.
struct ErrnoRow {
  int errno_value;
  DosError code;
  bool sharing_violation;
  std::optional<CriticalError> critical_error;
};

// Rows with a critical error hold none as their code because outcome_for_errno derives the code
// from the critical error instead. The array size has to grow with the rows.
constexpr std::array<ErrnoRow, 15> kErrnoTable = {{
    {ENOENT, DosError::file_not_found, false, {}},  // a missing folder is told apart by the caller
    {ENOTDIR, DosError::path_not_found, false, {}},
    {ENAMETOOLONG, DosError::path_not_found, false, {}},
    {ELOOP, DosError::path_not_found, false, {}},
    {EACCES, DosError::access_denied, false, {}},
    {EPERM, DosError::access_denied, false, {}},
    {ETXTBSY, DosError::access_denied, true, {}},
    {EAGAIN, DosError::access_denied, true, {}},  // EWOULDBLOCK: a mandatory lock or lease
    {EMFILE, DosError::no_free_handle, false, {}},
    {ENFILE, DosError::no_free_handle, false, {}},
    {EIO, DosError::none, false, CriticalError::general_failure},
    {ENXIO, DosError::none, false, CriticalError::drive_not_ready},
    {ENODEV, DosError::none, false, CriticalError::drive_not_ready},
    {ENOMEDIUM, DosError::none, false, CriticalError::drive_not_ready},
    {EMEDIUMTYPE, DosError::none, false, CriticalError::unknown_media},
}};

// Drive c or C is looked up in DOS_DRIVE_C; an unset and an empty variable both mean that the
// drive does not exist.
std::optional<std::string> drive_folder(char drive) {
  std::string variable = "DOS_DRIVE_";
  variable += ascii_upper(drive);
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::vector<std::string> entries_matching_ignoring_case(const std::string& folder, const std::string& name) {
  std::vector<std::string> matches;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return matches;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view entry_name = entry->d_name;
    if (entry_name == "." || entry_name == "..") continue;
    if (equal_ignoring_case(entry_name, name)) matches.emplace_back(entry_name);
  }
  ::closedir(dir);
  // readdir promises no order, so sorting makes the choice among several matches repeatable. The
  // order is by byte: "FILE" comes before "File", and that before "file".
  std::sort(matches.begin(), matches.end());
  return matches;
}

// Where the name's first component is looked up; nullopt for a drive
// without a folder.
std::optional<std::string> start_folder(const DosPath& path) {
  // With a drive letter the absolute flag plays no part: "C:FILE" and "C:\FILE" both start at the
  // drive's folder.
  if (path.drive != 0) return drive_folder(path.drive);
  return std::string(path.absolute ? "/" : ".");
}

OpenOutcome refused(DosError code) {
  OpenOutcome outcome;
  outcome.error_code = code;
  return outcome;
}

}  // namespace

std::string join_host_path(const std::string& folder, const std::string& name) {
  // The root already ends in a slash, so "/" and "etc" join to "/etc", not "//etc".
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".", so the result can always be looked
// up as a folder.
std::string host_parent_folder(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool is_host_folder(const std::string& path) {
  // stat follows links, so a link to a folder counts as one; any failure of the call reads as no
  // folder.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string host_last_component(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string match_in_folder(const std::string& folder, const std::string& name) {
  struct stat info {};
  // An exact spelling wins over other capitals. lstat looks at the entry itself, so a link whose
  // target is gone still counts as present.
  if (::lstat(join_host_path(folder, name).c_str(), &info) == 0) return name;
  if (errno != ENOENT) return name;  // e.g. the folder is a file: the open reports it
  std::vector<std::string> matches = entries_matching_ignoring_case(folder, name);
  // With no match the name stays as typed, and the later open reports it missing.
  return matches.empty() ? name : matches.front();
}

std::optional<std::string> host_path(const DosPath& path, DosError* error_code) {
  if (error_code != nullptr) *error_code = DosError::none;
  std::optional<std::string> current = start_folder(path);
  if (!current) {
    if (error_code != nullptr) *error_code = DosError::invalid_drive;
    return std::nullopt;
  }
  // Each matched component becomes part of the folder in which the next is looked up, so the order
  // matters. Nothing here requires the final path to exist; only a drive without a folder fails.
  for (const std::string& component : path.components) {
    *current = join_host_path(*current, match_in_folder(*current, component));
  }
  return current;
}

OpenOutcome outcome_for_errno(int errno_value) {
  auto row = std::find_if(kErrnoTable.begin(), kErrnoTable.end(),
                          [errno_value](const ErrnoRow& r) { return r.errno_value == errno_value; });
  // An errno without a row reads as a missing file.
  if (row == kErrnoTable.end()) return refused(DosError::file_not_found);
  OpenOutcome outcome;
  outcome.sharing_violation = row->sharing_violation;
  outcome.critical_error = row->critical_error;
  outcome.error_code = row->critical_error ? extended_error(*row->critical_error) : row->code;
  return outcome;
}

OpenOutcome open_dos_file(std::string_view name) {
  std::optional<DosPath> parsed = parse_dos_path(name);
  if (!parsed) return refused(DosError::file_not_found);
  DosError drive_error = DosError::none;
  std::optional<std::string> path = host_path(*parsed, &drive_error);
  if (!path) return refused(drive_error);

  FileDescriptor fd = open_for_reading_without_waiting(*path);
  if (!fd.valid()) {
    // Saved at once, because the stat in is_host_folder may overwrite errno.
    int open_errno = errno;
    // ENOENT covers both a missing file and a missing folder; the parent decides which. For
    // "NODIR\F" without a NODIR the answer is path not found.
    if (open_errno == ENOENT && !is_host_folder(host_parent_folder(*path))) return refused(DosError::path_not_found);
    return outcome_for_errno(open_errno);
  }

  struct stat info {};
  // Asks about the open descriptor, not the path, so the answer holds for the very file that was
  // opened even if the name has since changed hands.
  if (::fstat(fd.get(), &info) != 0) return outcome_for_errno(errno);
  // The host lets a folder be opened for reading, so it has to be turned away after the open.
  if (S_ISDIR(info.st_mode)) return refused(DosError::access_denied);
  OpenOutcome outcome;
  outcome.character_device = S_ISCHR(info.st_mode);
  outcome.handle = fd.release();
  return outcome;
}

}  // namespace qm
