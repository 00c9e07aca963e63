// Loaded into the bundled interpreter by the end-to-end tests (LD_PRELOAD),
// never shipped: makes fsync fail with EIO on regular files when
// QM_TEST_FAIL_FSYNC is "file", on folders when it is "folder", so that the
// tests see how a copy that cannot be put on disk is reported.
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
    const bool fail = (std::strcmp(failing, "file") == 0 && S_ISREG(info.st_mode)) ||
                      (std::strcmp(failing, "folder") == 0 && S_ISDIR(info.st_mode));
    if (fail) {
      errno = EIO;
      return -1;
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
