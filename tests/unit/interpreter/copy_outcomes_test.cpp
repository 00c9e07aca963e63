// What the bundled interpreter's copy comes to where the disk or the folder
// make it doubtful: a file or folder that cannot be put on disk, and names
// that equal others but for case.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "interpreter/command.h"
#include "interpreter/safe_copy.h"
#include "unit/temp_tree.h"

namespace qm {
namespace {

using testing::ScopedVariable;
using testing::ScopedWorkingFolder;
using testing::ScratchFolder;

int fails_with_eio(int) {
  errno = EIO;
  return -1;
}
int fails_with_enospc(int) {
  errno = ENOSPC;
  return -1;
}

class SyncFailure : public ::testing::Test {
 protected:
  ScratchFolder tree;
  bool laid_out = lay_out();

  bool lay_out() {
    tree.folder("dest");
    tree.write("dest/target", "the old contents");
    tree.write("source", "the new contents");
    return true;
  }
  std::optional<CopyFailure> copy(TemporaryKind kind, const DiskSync& sync) {
    int fd = ::open((tree / "source").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    struct stat info {};
    EXPECT_EQ(::fstat(fd, &info), 0);
    std::optional<CopyFailure> failure =
        copy_file_safely(fd, info, (tree / "dest").string(), (tree / "dest/target").string(), kind, sync);
    ::close(fd);
    return failure;
  }
  std::vector<std::string> sorted_entries() {
    std::vector<std::string> names = tree.entries("dest");
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The file's contents cannot be put on disk (EIO, ENOSPC at that moment):
// the copy fails before anything replaced the old file, and nothing of it
// is left.
TEST_F(SyncFailure, OfTheFileFailsTheCopyAndKeepsTheOldFile) {
  for (TemporaryKind kind : {TemporaryKind::unnamed_where_possible, TemporaryKind::named}) {
    for (auto failing : {fails_with_eio, fails_with_enospc}) {
      DiskSync sync;
      sync.file = failing;
      std::optional<CopyFailure> failure = copy(kind, sync);
      ASSERT_TRUE(failure.has_value());
      EXPECT_EQ(failure->errno_value, failing == fails_with_eio ? EIO : ENOSPC);
      EXPECT_FALSE(failure->in_place);
      EXPECT_EQ(tree.read("dest/target"), "the old contents");
      EXPECT_EQ(sorted_entries(), std::vector<std::string>{"target"});
    }
  }
}

// The folder cannot be put on disk once the new file is in place: a
// failure all the same, which says the new file is there.
TEST_F(SyncFailure, OfTheFolderIsAFailureWithTheCopyInPlace) {
  for (TemporaryKind kind : {TemporaryKind::unnamed_where_possible, TemporaryKind::named}) {
    tree.write("dest/target", "the old contents");
    DiskSync sync;
    sync.folder = fails_with_eio;
    std::optional<CopyFailure> failure = copy(kind, sync);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->errno_value, EIO);
    EXPECT_TRUE(failure->in_place);
    EXPECT_EQ(tree.read("dest/target"), "the new contents");
    EXPECT_EQ(sorted_entries(), std::vector<std::string>{"target"});
  }
}

struct Ran {
  int status;
  std::string output;
};

Ran run_line(const std::string& line) {
  Output out;
  int status = run_interpreter({"/C", line}, out);
  return {status, out.text()};
}

constexpr const char* kCopiedOne = "        1 file(s) copied\r\n";
constexpr const char* kCopiedNone = "        0 file(s) copied\r\n";

// A package folder (the current folder) and drive C: beside it.
class CaseEqualNames : public ::testing::Test {
 protected:
  ScratchFolder tree;
  ScopedVariable drive_c{"DOS_DRIVE_C", (tree / "c").string()};
  bool laid_out = lay_out();
  ScopedWorkingFolder in_package{tree / "pkg"};

  bool lay_out() {
    tree.write("pkg/quilmod.s", "string source\n");
    tree.folder("c/VBBS/TXT");
    return true;
  }
};

// The destination folder holds names equal but for case to the new file's:
// the one equal to the name as the command gives it is replaced, the
// others stay as they were; without such a one the copy is refused and
// touches none.
TEST_F(CaseEqualNames, InTheDestinationTheExactOneIsReplacedElseTheCopyIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> present;
    const char* replaced;  // nullptr: refused
  };
  const Case cases[] = {
      {"exact one among three", {"QUILMOD.S", "Quilmod.S", "quilmod.s"}, "quilmod.s"},
      {"two, neither exact", {"QUILMOD.S", "Quilmod.S"}, nullptr},
      {"one equal but for case", {"QUILMOD.S"}, "QUILMOD.S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : c.present) tree.write("c/VBBS/TXT/" + name, "old " + name);
    Ran result = run_line("copy quilmod.s C:\\VBBS\\TXT");
    for (const std::string& name : c.present) {
      const bool replaced = c.replaced != nullptr && name == c.replaced;
      EXPECT_EQ(tree.read("c/VBBS/TXT/" + name), replaced ? "string source\n" : "old " + name) << name;
    }
    EXPECT_EQ(tree.entries("c/VBBS/TXT").size(), c.present.size());
    if (c.replaced != nullptr) {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.output, kCopiedOne);
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.output, std::string("More than one file matches QUILMOD.S: QUILMOD.S Quilmod.S\r\n") +
                                   kCopiedNone);
    }
    for (const std::string& name : c.present) ::unlink((tree / ("c/VBBS/TXT/" + name)).c_str());
  }
}

// The same rule for a destination given as a file name, and for a source
// name that two files match.
TEST_F(CaseEqualNames, ADestinationFileOrASourceThatTwoFilesMatchIsRefused) {
  tree.write("c/VBBS/TXT/NEW.S", "old upper");
  tree.write("c/VBBS/TXT/new.S", "old mixed");
  Ran to_file = run_line("copy quilmod.s C:\\VBBS\\TXT\\New.s");
  EXPECT_EQ(to_file.status, 1);
  EXPECT_NE(to_file.output.find("More than one file matches NEW.S"), std::string::npos) << to_file.output;
  EXPECT_EQ(tree.read("c/VBBS/TXT/NEW.S"), "old upper");
  EXPECT_EQ(tree.read("c/VBBS/TXT/new.S"), "old mixed");
  EXPECT_EQ(run_line("copy quilmod.s C:\\VBBS\\TXT\\new.S").output, kCopiedOne);
  EXPECT_EQ(tree.read("c/VBBS/TXT/new.S"), "string source\n");

  tree.write("pkg/QUILMOD.S", "the other source\n");
  Ran from_two = run_line("copy Quilmod.s C:\\VBBS\\TXT");
  EXPECT_EQ(from_two.status, 1);
  EXPECT_NE(from_two.output.find("More than one file matches QUILMOD.S"), std::string::npos) << from_two.output;
  EXPECT_EQ(tree.entries("c/VBBS/TXT").size(), 2u);
  EXPECT_EQ(run_line("copy QUILMOD.S C:\\VBBS\\TXT").output, kCopiedOne);
  EXPECT_EQ(tree.read("c/VBBS/TXT/QUILMOD.S"), "the other source\n");
}

}  // namespace
}  // namespace qm
