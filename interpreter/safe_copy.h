// Copying one file so that a failed or interrupted copy never leaves a
// truncated destination: the data goes to a temporary file in the
// destination's folder, which replaces the destination only once it is
// complete and on disk. The temporary file has no name where the file
// system allows it, so not even a hard kill can leave it behind.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace qm {

// Where the data is gathered: an unnamed file (O_TMPFILE) where the folder's
// file system knows them, else a hidden named one; or always a named one.
enum class TemporaryKind { unnamed_where_possible, named };

struct CopyFailure {
  int errno_value;
  // The new file already replaced the destination when its folder could
  // not be put on disk: the copy may not survive a crash.
  bool in_place = false;
};

// The calls that put the new file, and then its folder, on disk. Tests put
// failing ones in their place; the program always uses fsync.
struct DiskSync {
  int (*file)(int fd) = ::fsync;
  int (*folder)(int fd) = ::fsync;
};

// Copies the regular file open as `source_fd` (described by `source_info`)
// to the host path `target`, whose folder is `folder`. The new file takes the
// source's read and write bits (& 0666, under the umask: never its set-id
// bits, and never its owner) and modification time. Every signal that would
// end the process during the copy (the faults that a sanitizer reports
// aside) removes a named temporary file before the process ends; a write
// beyond the file-size limit fails the copy with EFBIG. Named ones that an
// earlier process could not remove (it was killed outright) go before the
// copy begins. nullopt on
// success; on failure nothing is left behind and an existing target is
// untouched, except when only the folder could not be put on disk once the
// new file was in place (in_place).
std::optional<CopyFailure> copy_file_safely(int source_fd, const struct stat& source_info,
                                            const std::string& folder, const std::string& target,
                                            TemporaryKind kind = TemporaryKind::unnamed_where_possible,
                                            const DiskSync& sync = DiskSync{});

// The prefix of temporary names, so that leftovers are recognisable. The
// prefix is followed by the owner's process id in hex and a '-'.
inline constexpr const char* kTemporaryPrefix = ".qm-copy-";

// Removes the temporary files in `folder` whose owner no longer runs here
// and which nothing has written to for ten minutes.
void remove_stale_temporaries(const std::string& folder);

}  // namespace qm
