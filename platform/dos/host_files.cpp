#include "platform/dos/host_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/posix/environment.h"
#include "platform/posix/posix_io.h"

namespace qm {

namespace {

std::string folder_now() {
  std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
  return folder ? std::string(folder.get()) : std::string();
}

// Taken before main runs, so no later change of folder moves the drives.
const std::string kStartFolder = folder_now();

std::string real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

// The number of components of `path` below `root`, both real paths; nullopt
// when `path` does not lie in `root`.
std::optional<std::size_t> depth_below(const std::string& path, const std::string& root) {
  if (root.empty() || path.compare(0, root.size(), root) != 0) return std::nullopt;
  if (path.size() == root.size()) return 0;
  if (root != "/" && path[root.size()] != '/') return std::nullopt;
  std::string_view below = std::string_view(path).substr(root.size());
  std::size_t depth = 0;
  bool in_component = false;
  for (char c : below) {
    if (c != '/' && !in_component) ++depth;
    in_component = c != '/';
  }
  return depth;
}

// The drive whose folder holds the current folder, and how deep in it the
// current folder lies. Of nested drives the innermost counts.
struct CurrentDrive {
  char letter = 0;
  std::size_t depth = 0;
};

std::optional<CurrentDrive> current_drive() {
  std::string here = folder_now();
  if (here.empty()) return std::nullopt;
  std::optional<CurrentDrive> found;
  std::size_t longest_root = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::optional<std::string> folder = drive_folder(letter);
    if (!folder) continue;
    std::string root = real_path(*folder);
    std::optional<std::size_t> depth = depth_below(here, root);
    if (depth && (!found || root.size() > longest_root)) {
      found = CurrentDrive{letter, *depth};
      longest_root = root.size();
    }
  }
  return found;
}

std::vector<std::string> entries_matching_ignoring_case(const std::string& folder, const std::string& name) {
  std::vector<std::string> matches;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return matches;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view entry_name = entry->d_name;
    if (entry_name == "." || entry_name == "..") continue;
    std::optional<std::string> as_dos = dos_name(entry_name);
    if (as_dos && same_dos_name(*as_dos, name)) matches.emplace_back(entry_name);
  }
  ::closedir(dir);
  std::sort(matches.begin(), matches.end());
  return matches;
}

// Where a name's components are looked up, and how many ".." it may climb
// from there.
struct StartFolder {
  std::string folder;
  std::size_t climbable = 0;
};

std::optional<StartFolder> start_folder(const DosPath& path, DosError* error_code) {
  // Only a rooted name with a drive letter needs no current drive.
  CurrentDrive current;
  if (path.drive == 0 || !path.absolute) current = current_drive().value_or(CurrentDrive{});
  char drive = path.drive != 0 ? path.drive : current.letter;
  if (drive == 0) {
    // The current folder lies on no drive: a rooted name reaches nothing.
    // A relative name starts from the host's current folder and may climb
    // out of it with "..", by as many levels as the name has components, so
    // also above that folder and outside every mapped drive.
    if (path.absolute) {
      *error_code = DosError::path_not_found;
      return std::nullopt;
    }
    return StartFolder{".", path.components.size()};
  }
  std::optional<std::string> root = drive_folder(drive);
  if (!root) {
    *error_code = DosError::invalid_drive;
    return std::nullopt;
  }
  if (!path.absolute && current.letter == drive) return StartFolder{".", current.depth};
  return StartFolder{*root, 0};
}

OpenOutcome refused(DosError code) {
  OpenOutcome outcome;
  outcome.error_code = code;
  return outcome;
}

// A device of the old system opens as a character device, in a folder that
// exists; nothing of the host's own devices is touched: /dev/null stands in
// for each, as nothing is read or written.
OpenOutcome open_device_stand_in(const std::string& folder) {
  if (!is_host_folder(folder)) return refused(DosError::path_not_found);
  FileDescriptor stand_in = open_for_reading_without_waiting("/dev/null");
  if (!stand_in.valid()) return outcome_for_errno(errno);
  OpenOutcome outcome;
  outcome.handle = stand_in.release();
  outcome.character_device = true;
  return outcome;
}

}  // namespace

std::string join_host_path(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

std::string host_parent_folder(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool is_host_folder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string host_last_component(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const std::string& program_start_folder() { return kStartFolder; }

std::optional<std::string> drive_folder(char drive) {
  std::string variable = "DOS_DRIVE_";
  variable += ascii_upper(drive);
  std::optional<std::string_view> value = process_variable(variable);
  if (!value || value->empty()) return std::nullopt;
  std::string folder(*value);
  if (folder.front() != '/') folder = join_host_path(kStartFolder.empty() ? "." : kStartFolder, folder);
  if (!is_host_folder(folder)) return std::nullopt;
  return folder;
}

FolderEntries entries_for_name(const std::string& folder, const std::string& name) {
  std::string typed = host_name(name);
  struct stat info {};
  if (::lstat(join_host_path(folder, typed).c_str(), &info) == 0) return {true, {typed}};
  if (errno != ENOENT) return {};  // e.g. the folder is a file: the open reports it
  return {false, entries_matching_ignoring_case(folder, name)};
}

std::string match_in_folder(const std::string& folder, const std::string& name) {
  FolderEntries entries = entries_for_name(folder, name);
  return entries.names.empty() ? host_name(name) : entries.names.front();
}

std::optional<std::string> host_path(const DosPath& path, DosError* error_code) {
  DosError ignored = DosError::none;
  if (error_code == nullptr) error_code = &ignored;
  *error_code = DosError::none;
  std::optional<StartFolder> start = start_folder(path, error_code);
  if (!start) return std::nullopt;
  std::string current = start->folder;
  for (const std::string& component : path.components) {
    if (component == "..") {
      // Above the drive's root, or above the host's: no such path.
      if (start->climbable == 0) {
        *error_code = DosError::path_not_found;
        return std::nullopt;
      }
      --start->climbable;
      current = join_host_path(current, "..");
      continue;
    }
    current = join_host_path(current, match_in_folder(current, component));
  }
  return current;
}

std::optional<HostName> resolve_dos_name(const DosPath& path, DosError* error_code) {
  std::optional<std::string_view> device = reserved_device(path);
  if (!device) {
    std::optional<std::string> host = host_path(path, error_code);
    if (!host) return std::nullopt;
    return HostName{*host, std::nullopt};
  }
  DosPath folder = path;
  folder.components.pop_back();
  std::optional<std::string> host = host_path(folder, error_code);
  if (!host) return std::nullopt;
  return HostName{*host, device};
}

FolderState dos_folder_state(std::string_view name) {
  if (name.empty()) return FolderState::not_judged;
  std::optional<DosPath> parsed = parse_dos_path(name);
  if (is_device_name(name) || (parsed && reserved_device(*parsed))) return FolderState::not_a_folder;
  const bool has_drive_letter = name.size() >= 2 && name[1] == ':' &&
                                ascii_upper(name[0]) >= 'A' && ascii_upper(name[0]) <= 'Z';
  const bool on_a_drive = has_drive_letter ? drive_folder(name[0]).has_value() : current_drive().has_value();
  if (!on_a_drive) return FolderState::not_judged;
  // A blank would split the command line into more names than one.
  if (!parsed || name.find_first_of(" \t") != std::string_view::npos) return FolderState::not_a_folder_name;
  DosError ignored = DosError::none;
  std::optional<std::string> host = host_path(*parsed, &ignored);
  if (!host) return FolderState::not_found;
  struct stat info {};
  if (::stat(host->c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? FolderState::folder : FolderState::not_a_folder;
  // A folder that cannot be searched, and the like: the copy itself tells.
  if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) return FolderState::not_judged;
  return FolderState::not_found;
}

OpenOutcome open_dos_file(std::string_view name) {
  std::optional<DosPath> parsed = parse_dos_path(name);
  if (!parsed) return refused(DosError::file_not_found);
  DosError resolve_error = DosError::none;
  std::optional<HostName> resolved = resolve_dos_name(*parsed, &resolve_error);
  if (!resolved) return refused(resolve_error);
  if (resolved->device) return open_device_stand_in(resolved->path);
  const std::string& path = resolved->path;

  FileDescriptor fd = open_for_reading_without_waiting(path);
  if (!fd.valid()) {
    int open_errno = errno;
    if (open_errno == ENOENT && !is_host_folder(host_parent_folder(path))) return refused(DosError::path_not_found);
    return outcome_for_errno(open_errno);
  }

  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return outcome_for_errno(errno);
  if (S_ISDIR(info.st_mode)) return refused(DosError::access_denied);
  OpenOutcome outcome;
  outcome.character_device = S_ISCHR(info.st_mode);
  outcome.handle = fd.release();
  return outcome;
}

}  // namespace qm
