// The install phase when a copy's outcome is in doubt: the disk cannot take
// the file or its folder (made so by a test library loaded into the bundled
// interpreter). Each such copy is a failure, counted and marked, with the
// interpreter's reason on row 12 and on each file's row, and no old file is
// lost.
#include <string>
#include <utility>

#include "e2e/package_run.h"

namespace e2e {
namespace {

class DoubtfulCopy : public BundledInterpreter {
 protected:
  void SetUp() override {
    BundledInterpreter::SetUp();
    add_package_with_contents();
    fs::create_directories(drive_c() / "VBBS" / "TXT");
    fs::create_directories(drive_c() / "VBBS" / "V");
  }
  Launch with_failing_fsync(const char* what) {
    Launch launch = installer_in(folder);
    launch.set_environment.emplace_back("LD_PRELOAD", QM_FAILING_FSYNC_PATH);
    launch.set_environment.emplace_back("QM_TEST_FAIL_FSYNC", what);
    return launch;
  }
};

TEST_F(DoubtfulCopy, AFileThatCannotBePutOnDiskFailsAndTheOldOneStays) {
  folder.write("drive_c/VBBS/TXT/quilmod.s", "the old copy");
  ASSERT_TRUE(run_with_defaults(with_failing_fsync("file")));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  EXPECT_EQ(read_file(drive_c() / "VBBS" / "TXT" / "quilmod.s"), "the old copy");
  EXPECT_FALSE(fs::exists(drive_c() / "VBBS" / "TXT" / "quilmod.str"));
  ExpectedRow row12;
  row12.put(1, "Device I/O error", -1);
  EXPECT_TRUE(row_is(term, 12, row12));
  expect_listing({0, 1, 2, 3, 4, 5, 6}, "Device I/O error");
  expect_closing("Copy failed for 7 of 7 files.", kLightRed);
}

TEST_F(DoubtfulCopy, AFolderThatCannotBePutOnDiskIsAFailureSaidSo) {
  ASSERT_TRUE(run_with_defaults(with_failing_fsync("folder")));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  ExpectedRow row12;
  row12.put(1, "Device I/O error - the copy is in place but may not be durable", -1);
  EXPECT_TRUE(row_is(term, 12, row12));
  expect_listing({0, 1, 2, 3, 4, 5, 6},
                 "Device I/O error - the copy is in place but may not be durable");
  expect_closing("Copy failed for 7 of 7 files.", kLightRed);
}

// A full disk and one that takes nothing: the interpreter's reason stands on
// every file's row, and nothing arrives.
class RefusingDisk : public DoubtfulCopy,
                     public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(RefusingDisk, TheInterpretersReasonIsOnEachRow) {
  const auto& [how, reason] = GetParam();
  ASSERT_TRUE(run_with_defaults(with_failing_fsync(how)));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  expect_listing({0, 1, 2, 3, 4, 5, 6}, reason);
  expect_closing("Copy failed for 7 of 7 files.", kLightRed);
  EXPECT_TRUE(fs::is_empty(drive_c() / "VBBS" / "TXT"));
}

INSTANTIATE_TEST_SUITE_P(Disks, RefusingDisk,
                         ::testing::Values(std::pair{"full", "Insufficient disk space"},
                                           std::pair{"read-only", "Access denied"}),
                         [](const auto& test) {
                           return std::string(test.param.first[0] == 'f' ? "Full" : "ReadOnly");
                         });

}  // namespace
}  // namespace e2e
