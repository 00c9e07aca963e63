// Old-system names on the Linux file system: drive letters map to folders
// named by DOS_DRIVE_<LETTER>, each name component matches exactly or else
// without regard to case, devices stay devices, and open refusals become the
// old system's codes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_codes.h"
#include "platform/dos/dos_names.h"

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
// to case (the first of several in sorted order); a component without any
// match is kept as typed, so opening it fails as it should.
std::optional<std::string> host_path(const DosPath& path, DosError* error_code);

// A resolved name: a host path, or one of the devices that every folder
// holds, with the host folder it is named in (which may not exist).
struct HostName {
  std::string path;
  std::optional<std::string_view> device;
};
std::optional<HostName> resolve_dos_name(const DosPath& path, DosError* error_code);

// The entries of `folder` that the old system's name `name` stands for: the
// one of its host form (`exact`), else every entry equal to it without
// regard to case, in sorted order (none, one, or several: then the name is
// ambiguous).
struct FolderEntries {
  bool exact = false;
  std::vector<std::string> names;
};
FolderEntries entries_for_name(const std::string& folder, const std::string& name);

// The host name in `folder` for the old system's name `name`: its host form
// when that exists, else the first entry in sorted order equal to it
// without regard to case, else its host form.
std::string match_in_folder(const std::string& folder, const std::string& name);

// Small host-path helpers: `folder`/`name`, the folder holding `path`
// ("." for a bare name), and whether `path` is a folder (links followed).
std::string join_host_path(const std::string& folder, const std::string& name);
std::string host_parent_folder(const std::string& path);
std::string host_last_component(const std::string& path);
bool is_host_folder(const std::string& path);

// What the name `name` (a setting as typed) is as a folder, by the same
// rules as an open: device names are never folders; anything else is
// judged only where it lies on a mapped drive (its drive letter is mapped,
// or it has none and the current folder lies on a drive). Nothing is
// created or changed.
FolderState dos_folder_state(std::string_view name);

// Opens a checked name for reading without ever waiting (a FIFO without a
// writer opens at once). A directory is refused as access denied. A device
// of the old system ("NUL", "C:\VBBS\CON.TXT") opens as a character device
// when its folder exists.
// The handle is the caller's to close (close_fd).
OpenOutcome open_dos_file(std::string_view name);

}  // namespace qm
