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

// A name that is a symbolic link must lead to a file inside the folder the
// link is in: a package that links to /etc/shadow does not get it copied.
bool lies_in_its_folder(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
  const std::string folder = real_path(host_parent_folder(path));
  const std::string target = real_path(path);
  return !folder.empty() && !target.empty() && depth_below(target, folder).value_or(0) > 0;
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
  std::optional<std::string_view> value = start_variable(variable);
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

std::optional<std::string> host_path(const DosPath& path, DosError* error_code,
                                     Ambiguity* ambiguity) {
  DosError ignored = DosError::none;
  if (error_code == nullptr) error_code = &ignored;
  *error_code = DosError::none;
  std::optional<StartFolder> start = start_folder(path, error_code);
  if (!start) return std::nullopt;
  std::string current = start->folder;
  for (std::size_t i = 0; i < path.components.size(); ++i) {
    const std::string& component = path.components[i];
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
    FolderEntries entries = entries_for_name(current, component);
    const bool on_the_way = i + 1 < path.components.size();
    if (on_the_way && !entries.exact && entries.names.size() > 1) {
      *error_code = DosError::path_not_found;
      if (ambiguity != nullptr) *ambiguity = Ambiguity{component, std::move(entries.names)};
      return std::nullopt;
    }
    current = join_host_path(current,
                             entries.names.empty() ? host_name(component) : entries.names.front());
  }
  return current;
}

std::optional<Ambiguity> ambiguity_of(const std::string& host_path_found, const DosPath& typed) {
  if (typed.components.empty()) return std::nullopt;
  const std::string& last = typed.components.back();
  if (last == "." || last == "..") return std::nullopt;
  FolderEntries entries = entries_for_name(host_parent_folder(host_path_found), last);
  if (entries.exact || entries.names.size() < 2) return std::nullopt;
  return Ambiguity{last, std::move(entries.names)};
}

std::optional<HostName> resolve_dos_name(const DosPath& path, DosError* error_code,
                                         Ambiguity* ambiguity) {
  std::optional<std::string_view> device = reserved_device(path);
  if (!device) {
    std::optional<std::string> host = host_path(path, error_code, ambiguity);
    if (!host) return std::nullopt;
    return HostName{*host, std::nullopt};
  }
  DosPath folder = path;
  folder.components.pop_back();
  std::optional<std::string> host = host_path(folder, error_code, ambiguity);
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
  Ambiguity on_the_way;
  std::optional<std::string> host = host_path(*parsed, &ignored, &on_the_way);
  if (!on_the_way.entries.empty()) return FolderState::ambiguous;
  if (!host) return FolderState::not_found;
  if (ambiguity_of(*host, *parsed)) return FolderState::ambiguous;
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

  FolderFile file = open_file_of_folder(path);
  if (file.refusal != FileRefusal::none) return refused(DosError::access_denied);
  if (!file.fd.valid()) {
    if (file.errno_value == ENOENT && !is_host_folder(host_parent_folder(path)))
      return refused(DosError::path_not_found);
    return outcome_for_errno(file.errno_value);
  }
  OpenOutcome outcome;
  outcome.handle = file.fd.release();
  return outcome;
}

FolderFile open_file_of_folder(const std::string& path) {
  FolderFile file;
  auto failed = [&](int errno_value) {
    file.errno_value = errno_value;
    file.fd.reset();
    return std::move(file);
  };
  auto refuse = [&](FileRefusal refusal) {
    file.refusal = refusal;
    file.fd.reset();
    return std::move(file);
  };
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return failed(errno);
  if (!S_ISREG(named.st_mode)) return refuse(FileRefusal::not_a_file);
  if (!lies_in_its_folder(path)) return refuse(FileRefusal::link_out_of_folder);
  file.fd = open_for_reading_without_waiting(path);
  if (!file.fd.valid()) return failed(errno);
  // What was opened is what was looked at, not something put in its place.
  if (::fstat(file.fd.get(), &file.info) != 0) return failed(errno);
  if (!S_ISREG(file.info.st_mode) || file.info.st_dev != named.st_dev ||
      file.info.st_ino != named.st_ino)
    return refuse(FileRefusal::not_a_file);
  return file;
}

}  // namespace qm
