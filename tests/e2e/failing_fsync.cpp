// Loaded into the bundled interpreter by the end-to-end tests (LD_PRELOAD),
// never shipped: makes fsync fail with EIO on regular files when
// QM_TEST_FAIL_FSYNC is "file", on folders when it is "folder", and on
// regular files with ENOSPC when it is "full" (a full disk) or EROFS when it
// is "read-only" (a disk that takes nothing), so that the tests see how a
// copy that cannot be put on disk is reported.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int fsync(int fd) {
  const char* failing = std::getenv("QM_TEST_FAIL_FSYNC");
  struct stat info {};
  if (failing != nullptr && ::fstat(fd, &info) == 0) {
    struct Failure {
      const char* name;
      bool on_folders;
      int error;
    };
    constexpr Failure kFailures[] = {{"file", false, EIO},
                                     {"folder", true, EIO},
                                     {"full", false, ENOSPC},
                                     {"read-only", false, EROFS}};
    for (const Failure& f : kFailures) {
      if (std::strcmp(failing, f.name) == 0 &&
          (f.on_folders ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode))) {
        errno = f.error;
        return -1;
      }
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
