// Old-system names on the Linux file system: drive letters map to folders
// named by DOS_DRIVE_<LETTER>, each name component matches exactly or else
// without regard to case, and open refusals become the old system's codes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_codes.h"
#include "platform/dos_names.h"

namespace qm {

// The host path for a parsed name. A drive letter selects the folder in
// DOS_DRIVE_<LETTER> (a relative name starts at that folder); without one,
// "\X" is the host's "/X" and a relative name starts at the process's
// current directory. Components are matched exactly first, then without
// regard to case (the first of several in sorted order); a component
// without any match is kept as typed, so opening it fails as it should.
// nullopt with *error_code = invalid_drive for a drive without a folder.
std::optional<std::string> host_path(const DosPath& path, DosError* error_code);

// The host name in `folder` for `name`: `name` itself when it exists, else
// the first entry in sorted order equal to it without regard to case, else
// `name` unchanged.
std::string match_in_folder(const std::string& folder, const std::string& name);

// Small host-path helpers: `folder`/`name`, the folder holding `path`
// ("." for a bare name), and whether `path` is a folder (links followed).
std::string join_host_path(const std::string& folder, const std::string& name);
std::string host_parent_folder(const std::string& path);
std::string host_last_component(const std::string& path);
bool is_host_folder(const std::string& path);

// What an open refused with `errno_value` reports (handle -1).
OpenOutcome outcome_for_errno(int errno_value);

// Opens a checked name for reading without ever waiting (a FIFO without a
// writer opens at once). A directory is refused as access denied.
// The handle is the caller's to close (close_fd).
OpenOutcome open_dos_file(std::string_view name);

}  // namespace qm
