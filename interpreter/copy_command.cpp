// The copy command: one source file to a folder or to a new name.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "interpreter/command.h"
#include "interpreter/safe_copy.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_files.h"
#include "platform/posix/posix_io.h"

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
constexpr std::size_t kContentsChunk = 1 << 16;
constexpr std::size_t kMessageWidth = 80;
constexpr std::string_view kCutMark = "...";

struct ErrnoMessage {
  int errno_value;
  std::string_view text;
};

// Why a copy that was under way failed, as the operator is told.
constexpr std::array<ErrnoMessage, 10> kCopyFailureMessages = {{
    {ENOSPC, "Insufficient disk space"},
    {EDQUOT, "Insufficient disk space"},
    {EFBIG, "File too large"},
    {EACCES, "Access denied"},
    {EPERM, "Access denied"},
    {EROFS, "Access denied"},
    {EISDIR, "Access denied"},
    {ENOTEMPTY, "Access denied"},
    {ETXTBSY, "Access denied"},
    {EIO, "Device I/O error"},
}};

// A message takes one row of the 80-column screen the interpreter writes
// for: a longer one (a long name in it) is cut, and "..." says so.
void write_message(Output& out, std::string_view text) {
  if (text.size() <= kMessageWidth) {
    write_line(out, text);
    return;
  }
  write_line(out, std::string(text.substr(0, kMessageWidth - kCutMark.size())) + std::string(kCutMark));
}

int fail(Output& out, std::string_view text) {
  write_message(out, text);
  return 1;
}

// The message and the name it is about.
int fail_with_name(Output& out, std::string_view text, std::string_view name) {
  return fail(out, std::string(text) + " - " + to_capitals(name));
}

// Says, on the same line, which variable makes the drive exist: the
// installer shows the interpreter's messages on one row.
int fail_no_drive(Output& out, char drive) {
  if (drive == 0) return fail(out, kNoSuchDrive);
  return fail(out, std::string(kNoSuchDrive) + " - set DOS_DRIVE_" + std::string(1, drive));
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
// final host name. Of two or more entries of a folder equal but for case to
// a name, and none equal to it byte for byte, which one is meant cannot be
// told, so the command touches none of them.
struct Destination {
  std::string folder;
  std::string target;
  std::optional<Ambiguity> ambiguity;
};

struct Source {
  FileDescriptor fd;
  struct stat info {};
  std::string disk_name;  // the file's own name, as found on disk
};

// Opens the source without ever waiting on it, as a file of its folder: a
// regular file there, or a link to one inside that folder; else nullopt, and
// why it is refused when it is there.
struct OpenedSource {
  std::optional<Source> source;
  FileRefusal refusal = FileRefusal::none;
};

OpenedSource open_source(const std::string& host) {
  FolderFile file = open_file_of_folder(host);
  if (!file.fd.valid()) return {std::nullopt, file.refusal};
  Source source;
  source.fd = std::move(file.fd);
  source.info = file.info;
  source.disk_name = host_last_component(host);
  return {std::move(source), FileRefusal::none};
}

// The source's contents as they are, on the interpreter's own output; 0 or
// an errno.
int send_contents(int fd, Output& out) {
  std::vector<char> buffer(kContentsChunk);
  for (;;) {
    ssize_t got = retry_on_interrupt([&] { return ::read(fd, buffer.data(), buffer.size()); });
    if (got < 0) return errno;
    if (got == 0) return 0;
    out.write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
}

// A device as the destination: NUL takes the copy and keeps nothing, CON
// shows it; no other device is written to.
int copy_to_device(std::string_view device, const HostName& destination, const Source& source,
                   std::string_view typed, Output& out) {
  if (!is_host_folder(destination.path)) return fail(out, "Path not found");
  if (device != "NUL" && device != "CON") return fail_with_name(out, "Cannot copy to device", typed);
  if (device == "CON") {
    if (int error = send_contents(source.fd.get(), out)) {
      write_message(out, copy_failure_text(error));
      return fail(out, kNoneCopied);
    }
  }
  write_line(out, kOneCopied);
  return 0;
}

// `what`: "file" or "folder".
int fail_ambiguous(Output& out, const Ambiguity& ambiguity, std::string_view what = "file") {
  std::string line =
      "More than one " + std::string(what) + " matches " + to_capitals(ambiguity.name) + ":";
  for (const std::string& entry : ambiguity.entries) line += " " + entry;
  write_message(out, line);
  return fail(out, kNoneCopied);
}

// The last name of a path as typed, when it names an entry (not "." or "..").
std::optional<std::string> last_name(const DosPath& path) {
  if (path.components.empty()) return std::nullopt;
  const std::string& last = path.components.back();
  if (last == "." || last == "..") return std::nullopt;
  return last;
}

// A name whose last component several entries match: the word for them.
std::string_view kind_of_entries(const std::string& folder, const Ambiguity& ambiguity) {
  for (const std::string& entry : ambiguity.entries)
    if (is_host_folder(join_host_path(folder, entry))) return "folder";
  return "file";
}

// The host name in `folder` for the copy of a file that the command names
// `typed` and that is `disk_name` on the host: the entry equal to the
// typed name, else the one entry equal to it but for case, else the
// source's own name. Several equal but for case and none exact: ambiguous.
struct TargetName {
  std::string path;
  std::optional<Ambiguity> ambiguity;
};

TargetName name_in_folder(const std::string& folder, const std::optional<std::string>& typed,
                          const std::string& disk_name) {
  std::optional<std::string> as_dos = typed ? typed : dos_name(disk_name);
  if (!as_dos) return {join_host_path(folder, disk_name), std::nullopt};
  FolderEntries entries = entries_for_name(folder, *as_dos);
  if (entries.exact || entries.names.size() == 1) return {join_host_path(folder, entries.names.front()), std::nullopt};
  if (entries.names.empty()) return {join_host_path(folder, disk_name), std::nullopt};
  return {"", Ambiguity{*as_dos, std::move(entries.names)}};
}

// Into an existing folder under the source's name; else the named file,
// whose folder must exist. nullopt: the path is not found.
std::optional<Destination> resolve_destination(const std::optional<std::string>& typed,
                                               const std::optional<std::string>& host,
                                               const std::optional<std::string>& typed_source,
                                               const std::string& disk_name) {
  std::string folder = host.value_or(".");
  if (is_host_folder(folder)) {
    TargetName target = name_in_folder(folder, typed_source, disk_name);
    return Destination{folder, target.path, std::move(target.ambiguity)};
  }
  // A trailing separator names a folder, never a new file.
  if (typed && ends_in_separator(*typed)) return std::nullopt;
  std::string parent = host_parent_folder(folder);
  if (!is_host_folder(parent)) return std::nullopt;
  return Destination{parent, folder, std::nullopt};
}

bool is_usage_request(const std::vector<std::string>& words) {
  return std::find(words.begin(), words.end(), "/?") != words.end();
}

void write_usage(Output& out) {
  for (std::string_view text : kCopyUsageLines) write_line(out, text);
}

// The line of the usage that shows the command's form.
constexpr std::string_view kCopySynopsis = kCopyUsageLines[2];

}  // namespace

int run_copy(const std::vector<std::string>& words, Output& out) {
  // Asked for alone, the usage is the command's work. Among file names it
  // answers a line that copies nothing, which must not pass for a copy: the
  // command's form, on the one row a message has.
  if (is_usage_request(words)) {
    if (words.size() > 1) return fail(out, kCopySynopsis);
    write_usage(out);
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

  DosError error = DosError::none;
  Ambiguity folder_on_the_way;
  std::optional<HostName> source_host = resolve_dos_name(*source_path, &error, &folder_on_the_way);
  if (!source_host) {
    if (error == DosError::invalid_drive) return fail_no_drive(out, source_path->drive);
    if (!folder_on_the_way.entries.empty()) return fail_ambiguous(out, folder_on_the_way, "folder");
    return fail_with_name(out, "File not found", source_name);
  }
  if (source_host->device) return fail_with_name(out, "Cannot copy from device", source_name);
  if (std::optional<Ambiguity> ambiguity = ambiguity_of(source_host->path, *source_path))
    return fail_ambiguous(out, *ambiguity);
  std::optional<HostName> destination_host;
  if (destination_path) {
    destination_host = resolve_dos_name(*destination_path, &error, &folder_on_the_way);
    if (!destination_host) {
      if (error == DosError::invalid_drive) return fail_no_drive(out, destination_path->drive);
      if (!folder_on_the_way.entries.empty())
        return fail_ambiguous(out, folder_on_the_way, "folder");
      return fail(out, "Path not found");
    }
  }

  OpenedSource opened = open_source(source_host->path);
  // Nothing is read through a link that leads elsewhere: a package could
  // otherwise have a secret of the host copied where a board serves it.
  if (opened.refusal == FileRefusal::link_out_of_folder)
    return fail_with_name(out, "Link leads out of its folder", source_name);
  std::optional<Source>& source = opened.source;
  if (!source) return fail_with_name(out, "File not found", source_name);
  if (destination_host && destination_host->device) {
    return copy_to_device(*destination_host->device, *destination_host, *source, *destination_name, out);
  }

  // The destination's own name, a folder or a file, equal to several.
  if (destination_path) {
    if (std::optional<Ambiguity> ambiguity =
            ambiguity_of(destination_host->path, *destination_path))
      return fail_ambiguous(
          out, *ambiguity, kind_of_entries(host_parent_folder(destination_host->path), *ambiguity));
  }
  std::optional<std::string> destination_folder;
  if (destination_host) destination_folder = destination_host->path;
  std::optional<Destination> destination =
      resolve_destination(destination_name, destination_folder, last_name(*source_path), source->disk_name);
  if (!destination) return fail(out, "Path not found");
  if (destination->ambiguity) return fail_ambiguous(out, *destination->ambiguity);

  struct stat existing {};
  if (::stat(destination->target.c_str(), &existing) == 0 && same_file(existing, source->info)) {
    write_line(out, "File cannot be copied onto itself");
    return fail(out, kNoneCopied);
  }

  std::optional<CopyFailure> failure =
      copy_file_safely(source->fd.get(), source->info, destination->folder, destination->target);
  if (failure && failure->in_place)
    return fail(out, copy_failure_text(failure->errno_value) + " - the copy is in place but may not be durable");
  if (failure) {
    write_message(out, copy_failure_text(failure->errno_value));
    return fail(out, kNoneCopied);
  }
  write_line(out, kOneCopied);
  return 0;
}

}  // namespace qm
