// Old-system names on the Linux file system: drive letters map to folders
// named by DOS_DRIVE_<LETTER>, each name component matches exactly or else
// without regard to case, devices stay devices, and open refusals become the
// old system's codes.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_codes.h"
#include "platform/dos/dos_names.h"
#include "platform/posix/posix_io.h"

namespace qm {

// The folder the program started in.
const std::string& program_start_folder();

// The host folder of a drive: DOS_DRIVE_<LETTER>, a relative value taken
// from the folder the program started in. nullopt unless it names an
// existing folder: a drive without one does not exist.
std::optional<std::string> drive_folder(char drive);

// The host path for a parsed name; it never climbs out of the drives (a
// symbolic link inside a drive's folder is followed wherever it leads). The current
// drive is the one whose folder holds the current folder (the innermost of
// nested ones). A drive letter selects that drive's folder; a name without
// one is on the current drive. A rooted name starts at the drive's folder; a
// relative one at the current folder when on the current drive, else at the
// drive's folder. While the current folder lies on no drive, relative names
// start there and rooted ones are refused (path_not_found), never taken from
// the host's root. A ".." above the drive's root is path_not_found too, and
// a drive without a folder invalid_drive (nullopt in both cases). Components
// are converted to host names and matched exactly first, then without regard
// to case; a component without any match is kept as typed, so opening it
// fails as it should. A folder on the way that several entries match but
// for case, none of them exactly, cannot be told: path_not_found, and
// `ambiguity` (when given) names them. The last component of several such
// matches resolves to the first in sorted order: the caller asks
// `ambiguity_of` where it matters.
struct Ambiguity {
  std::string name;                  // as the name gives it
  std::vector<std::string> entries;  // the host entries, sorted
};
std::optional<std::string> host_path(const DosPath& path, DosError* error_code,
                                     Ambiguity* ambiguity = nullptr);

// A resolved name: a host path, or one of the devices that every folder
// holds, with the host folder it is named in (which may not exist).
struct HostName {
  std::string path;
  std::optional<std::string_view> device;
};
std::optional<HostName> resolve_dos_name(const DosPath& path, DosError* error_code,
                                         Ambiguity* ambiguity = nullptr);

// The entries of `folder` that the old system's name `name` stands for: the
// one of its host form (`exact`), else every entry equal to it without
// regard to case, in sorted order (none, one, or several: then the name is
// ambiguous).
struct FolderEntries {
  bool exact = false;
  std::vector<std::string> names;
};
FolderEntries entries_for_name(const std::string& folder, const std::string& name);

// The last component of `typed`, found as `host_path_found`, when two or
// more entries equal it but for case and none byte for byte.
std::optional<Ambiguity> ambiguity_of(const std::string& host_path_found, const DosPath& typed);

// Small host-path helpers: `folder`/`name`, the folder holding `path`
// ("." for a bare name), and whether `path` is a folder (links followed).
std::string join_host_path(const std::string& folder, const std::string& name);
std::string host_parent_folder(const std::string& path);
std::string host_last_component(const std::string& path);
bool is_host_folder(const std::string& path);

// What the name `name` (a setting as typed) is as a folder, by the same
// rules as an open (a folder that several entries match but for case, none
// exactly, is ambiguous): device names are never folders; anything else is
// judged only where it lies on a mapped drive (its drive letter is mapped,
// or it has none and the current folder lies on a drive). Nothing is
// created or changed.
FolderState dos_folder_state(std::string_view name);

// Why a host file is not taken as a file of its folder.
enum class FileRefusal {
  none,
  not_a_file,          // a folder, a device, a FIFO, a socket (or a link to one)
  link_out_of_folder,  // a symbolic link to a file outside the folder it is in
};

// A host file opened for reading as one of its folder's files: a regular
// file, named there or reached through a symbolic link to a file inside
// that folder (or below it). Anything else is refused before it is opened,
// so nothing is read through it and no device is touched. `fd` is invalid
// on a refusal, and on a failure to open, with `errno_value` set.
struct FolderFile {
  FileDescriptor fd;
  struct stat info {};
  FileRefusal refusal = FileRefusal::none;
  int errno_value = 0;
};
FolderFile open_file_of_folder(const std::string& path);

// Opens a checked name for reading without ever waiting, as a file of its
// folder (open_file_of_folder): a folder, a host device, a FIFO or a link
// out of the folder is refused as access denied. A device of the old system
// ("NUL", "C:\VBBS\CON.TXT") opens as a character device when its folder
// exists.
// The handle is the caller's to close (close_fd).
OpenOutcome open_dos_file(std::string_view name);

}  // namespace qm
