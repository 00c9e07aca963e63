// The copy command: one source file to a folder or to a new name.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "interpreter/command.h"
#include "interpreter/safe_copy.h"
#include "platform/dos_names.h"
#include "platform/host_files.h"
#include "platform/posix_io.h"

namespace qm {

namespace {

constexpr std::string_view kCopyUsageLines[] = {
    "Copies one file to another location.",
    "",
    "COPY source [destination]",
    "",
    "  source       The file to be copied.",
    "  destination  A folder, or the name of the new file.",
    "               Without it the file is copied to the current folder.",
};

constexpr std::string_view kNoneCopied = "        0 file(s) copied";
constexpr std::string_view kOneCopied = "        1 file(s) copied";
// The old interpreter's message for a drive letter that names no drive.
constexpr std::string_view kNoSuchDrive = "Invalid drive specification";

struct ErrnoMessage {
  int errno_value;
  std::string_view text;
};

// Why a copy that was under way failed, as the operator is told.
constexpr std::array<ErrnoMessage, 10> kCopyFailureMessages = {{
    {ENOSPC, "Insufficient disk space"},
    {EDQUOT, "Insufficient disk space"},
    {EFBIG, "Insufficient disk space"},
    {EACCES, "Access denied"},
    {EPERM, "Access denied"},
    {EROFS, "Access denied"},
    {EISDIR, "Access denied"},
    {ENOTEMPTY, "Access denied"},
    {ETXTBSY, "Access denied"},
    {EIO, "Device I/O error"},
}};

int fail(std::ostream& out, std::string_view text) {
  write_line(out, text);
  return 1;
}

int fail_with_name(std::ostream& out, std::string_view text, std::string_view name) {
  out << text << " - " << to_capitals(name) << "\r\n";
  return 1;
}

std::string copy_failure_text(int errno_value) {
  auto row = std::find_if(kCopyFailureMessages.begin(), kCopyFailureMessages.end(),
                          [errno_value](const ErrnoMessage& m) { return m.errno_value == errno_value; });
  if (row != kCopyFailureMessages.end()) return std::string(row->text);
  return std::string("Copy failed: ") + std::strerror(errno_value);
}

bool ends_in_separator(std::string_view name) {
  return !name.empty() && (name.back() == '\\' || name.back() == '/');
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Where the copy goes: the folder that receives the temporary file and the
// final host name.
struct Destination {
  std::string folder;
  std::string target;
};

struct Source {
  FileDescriptor fd;
  struct stat info {};
  std::string disk_name;  // the file's own name, as found on disk
};

// Opens the source without ever waiting on it; only a regular file counts.
std::optional<Source> open_source(const std::string& host) {
  Source source;
  source.fd = open_for_reading_without_waiting(host);
  if (!source.fd.valid()) return std::nullopt;
  if (::fstat(source.fd.get(), &source.info) != 0 || !S_ISREG(source.info.st_mode)) return std::nullopt;
  source.disk_name = host_last_component(host);
  return source;
}

// Into an existing folder under the source's own name; else the named file,
// whose folder must exist. nullopt: the path is not found.
std::optional<Destination> resolve_destination(const std::optional<std::string>& typed,
                                               const std::optional<std::string>& host,
                                               const std::string& disk_name) {
  std::string folder = host.value_or(".");
  if (is_host_folder(folder)) return Destination{folder, join_host_path(folder, match_in_folder(folder, disk_name))};
  // A trailing separator names a folder, never a new file.
  if (typed && ends_in_separator(*typed)) return std::nullopt;
  std::string parent = host_parent_folder(folder);
  if (!is_host_folder(parent)) return std::nullopt;
  return Destination{parent, folder};
}

bool is_usage_request(const std::vector<std::string>& words) {
  return std::find(words.begin(), words.end(), "/?") != words.end();
}

}  // namespace

int run_copy(const std::vector<std::string>& words, std::ostream& out) {
  if (is_usage_request(words)) {
    for (std::string_view text : kCopyUsageLines) write_line(out, text);
    return 0;
  }
  if (words.empty()) return fail(out, "Required parameter missing");
  if (words.size() > 2) return fail_with_name(out, "Too many parameters", words[2]);

  const std::string& source_name = words[0];
  std::optional<std::string> destination_name;
  if (words.size() == 2) destination_name = words[1];

  std::optional<DosPath> source_path = parse_dos_path(source_name);
  if (check_name(source_name) != NameVerdict::acceptable || !source_path) {
    return fail_with_name(out, "File not found", source_name);
  }
  std::optional<DosPath> destination_path;
  if (destination_name) {
    destination_path = parse_dos_path(*destination_name);
    if (check_name(*destination_name) != NameVerdict::acceptable || !destination_path) {
      return fail_with_name(out, "Invalid path or file name", *destination_name);
    }
  }

  DosError drive_error = DosError::none;
  std::optional<std::string> source_host = host_path(*source_path, &drive_error);
  if (!source_host) return fail(out, kNoSuchDrive);
  std::optional<std::string> destination_host;
  if (destination_path) {
    destination_host = host_path(*destination_path, &drive_error);
    if (!destination_host) return fail(out, kNoSuchDrive);
  }

  std::optional<Source> source = open_source(*source_host);
  if (!source) return fail_with_name(out, "File not found", source_name);

  std::optional<Destination> destination =
      resolve_destination(destination_name, destination_host, source->disk_name);
  if (!destination) return fail(out, "Path not found");

  struct stat existing {};
  if (::stat(destination->target.c_str(), &existing) == 0 && same_file(existing, source->info)) {
    write_line(out, "File cannot be copied onto itself");
    return fail(out, kNoneCopied);
  }

  std::optional<CopyFailure> failure =
      copy_file_safely(source->fd.get(), source->info, destination->folder, destination->target);
  if (failure) {
    write_line(out, copy_failure_text(failure->errno_value));
    return fail(out, kNoneCopied);
  }
  write_line(out, kOneCopied);
  return 0;
}

}  // namespace qm
