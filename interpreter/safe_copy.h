// Copying one file so that a failed or interrupted copy never leaves a
// truncated destination: the data goes to a temporary file in the
// destination's folder, which replaces the destination only once it is
// complete and on disk.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace qm {

enum class CopyStage { create, transfer, finish, replace };

struct CopyFailure {
  CopyStage stage;
  int errno_value;
};

// Copies the regular file open as `source_fd` (described by `source_info`)
// to the host path `target`, whose folder is `folder`. The new file takes the
// source's permission bits (& 0666, under the umask) and modification time.
// SIGINT, SIGTERM and SIGHUP during the copy remove the temporary file before
// the process ends. nullopt on success; on failure nothing is left behind
// and an existing target is untouched.
std::optional<CopyFailure> copy_file_safely(int source_fd, const struct stat& source_info,
                                            const std::string& folder, const std::string& target);

// The prefix of temporary names, so that leftovers are recognisable.
inline constexpr const char* temporary_prefix = ".qm-copy-";

}  // namespace qm
