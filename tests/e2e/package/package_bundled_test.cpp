// The install phase with the bundled interpreter: the files arrive where the
// settings say, missing folders fail and are counted, and a standard output
// that stops taking data is told once while the run goes on to its end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "e2e/package_run.h"

namespace e2e {
namespace {

// ------------------------------------------------------------ the bundled interpreter


TEST_F(BundledInterpreter, CopiesEveryFileToItsFolder) {
  add_package_with_contents();
  fs::create_directories(drive_c() / "VBBS" / "TXT");
  fs::create_directories(drive_c() / "VBBS" / "V");
  ASSERT_TRUE(run_with_defaults(installer_in(folder)));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  const char* destinations[kFiles] = {"VBBS/TXT", "VBBS/TXT", "VBBS/V", "VBBS/V", "VBBS/V", "VBBS/V", "VBBS"};
  for (int k = 0; k < kFiles; ++k) {
    const char* name = kManifest[k].probe_name;
    fs::path copy = find_regardless_of_case(drive_c() / destinations[k], name);
    ASSERT_FALSE(copy.empty()) << name << " not in " << destinations[k];
    EXPECT_TRUE(fs::is_regular_file(copy)) << copy;
    EXPECT_EQ(read_file(copy), contents(name)) << copy;
    // The package itself is left as it was.
    EXPECT_EQ(folder.read(name), contents(name));
  }
  ExpectedRow row12;
  row12.put(1, "        1 file(s) copied", -1);
  EXPECT_TRUE(row_is(term, 12, row12));
  expect_listing_green();
  expect_closing("All Done!", kLightCyan);
}

// A standard output that stops taking data: a pipe whose reader goes after
// one byte (as with `| head -c 1`), a full disk, a closed descriptor. The
// run goes on to its normal end all the same: the seven files arrive, the
// terminal gets its modes back, and one line on standard error says, once,
// that the output was lost.
enum class LostOutput { reader_gone, disk_full, closed };

void PrintTo(LostOutput loss, std::ostream* os) { *os << static_cast<int>(loss); }

class StandardOutputLost : public BundledInterpreter, public ::testing::WithParamInterface<LostOutput> {};

TEST_P(StandardOutputLost, TheRunGoesOnToItsEnd) {
  add_package_with_contents();
  fs::create_directories(drive_c() / "VBBS" / "TXT");
  fs::create_directories(drive_c() / "VBBS" / "V");
  Launch launch = installer_in(folder);
  int reader = -1;
  switch (GetParam()) {
    case LostOutput::reader_gone: {
      const std::string pipe_path = folder.file("output");
      ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
      reader = open(pipe_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
      launch.output_file = pipe_path;
      break;
    }
    case LostOutput::disk_full:
      if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
      launch.output_file = "/dev/full";
      break;
    case LostOutput::closed:
      launch.close_output = true;
      break;
  }
  ASSERT_TRUE(start(launch));
  if (reader >= 0) {
    char first = 0;
    ASSERT_TRUE(term.wait_until([&] { return read(reader, &first, 1) == 1; })) << "nothing on standard output";
    close(reader);  // the reader goes after one byte
  }
  term.wait_quiet();
  term.send_line("y");
  expect_clean_end();
  expect_every_file_copied();
  const std::string& said = term.output();
  const std::string_view loss = "standard output was lost";
  size_t first = said.find(loss);
  ASSERT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find(loss, first + 1), std::string::npos) << "said more than once";
  size_t line_end = said.find('\n', first);
  ASSERT_NE(line_end, std::string::npos);
  EXPECT_EQ(said.find_first_of("\x1b\n", first), line_end) << "not one plain line";
  // On the terminal it starts a line of its own, not where the screen left
  // the cursor.
  const std::string start_of_line = "quillmod-install: standard output was lost";
  bool at_column_one = false;
  for (int row = 1; row <= kRows; ++row)
    at_column_one = at_column_one || term.row_text(row).rfind(start_of_line, 0) == 0;
  EXPECT_TRUE(at_column_one) << term.screen_text();
}

// Standard error elsewhere than the terminal gets the line as it is, with
// nothing before it.
TEST_F(BundledInterpreter, StandardOutputLostIsToldOnStandardErrorElsewhere) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  add_package_with_contents();
  fs::create_directories(drive_c() / "VBBS" / "TXT");
  fs::create_directories(drive_c() / "VBBS" / "V");
  Launch launch = installer_in(folder);
  launch.output_file = "/dev/full";
  launch.error_file = folder.file("errors.txt");
  ASSERT_TRUE(start(launch));
  term.wait_quiet();
  term.send_line("y");
  expect_clean_end();
  EXPECT_EQ(read_file(launch.error_file),
            "quillmod-install: standard output was lost (" + std::string(strerror(ENOSPC)) +
                "); the rest of its text is left out\n");
  EXPECT_EQ(term.output().find("standard output was lost"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Outputs, StandardOutputLost,
                         ::testing::Values(LostOutput::reader_gone, LostOutput::disk_full, LostOutput::closed),
                         [](const ::testing::TestParamInfo<LostOutput>& test) {
                           switch (test.param) {
                             case LostOutput::reader_gone: return std::string("ReaderGone");
                             case LostOutput::disk_full: return std::string("DiskFull");
                             case LostOutput::closed: return std::string("Closed");
                           }
                           return std::string("Unknown");
                         });

// C:\VBBS there but not its folders TXT and V (a board laid out
// differently): the six copies into them are not tried, each said on row
// 12 in turn, and no file takes a folder's name; the seventh arrives.
TEST_F(BundledInterpreter, MissingFoldersAreNotCopiedAndNoFileTakesTheirName) {
  add_package_with_contents();
  const Launch launch = installer_in(folder);
  fs::remove(drive_c() / "VBBS" / "TXT");
  fs::remove(drive_c() / "VBBS" / "V");
  ASSERT_TRUE(run_with_defaults(launch));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  EXPECT_FALSE(fs::exists(drive_c() / "VBBS" / "TXT"));
  EXPECT_FALSE(fs::exists(drive_c() / "VBBS" / "V"));
  EXPECT_EQ(read_file(drive_c() / "VBBS" / "language.cfg"), contents("language.cfg"));
  expect_listing({{0, "Folder not found: C:\\VBBS\\TXT"},
                  {1, "Folder not found: C:\\VBBS\\TXT"},
                  {2, "Folder not found: C:\\VBBS\\V"},
                  {3, "Folder not found: C:\\VBBS\\V"},
                  {4, "Folder not found: C:\\VBBS\\V"},
                  {5, "Folder not found: C:\\VBBS\\V"}});
  // The last command's line replaces the refusals before it whole.
  ExpectedRow row12;
  row12.put(1, "        1 file(s) copied", -1);
  EXPECT_TRUE(row_is(term, 12, row12));
  expect_closing("Copy failed for 6 of 7 files.", kLightRed);
}

TEST_F(BundledInterpreter, NoDestinationAtAllFailsEveryCopy) {
  add_package_with_contents();
  const std::string values[4] = {"", "C:\\VBBS\\TXT", "C:\\VBBS\\V", "C:\\VBBS\\MAIN"};
  const Launch launch = installer_in(folder);
  fs::remove_all(drive_c() / "VBBS");
  ASSERT_TRUE(run_with_settings(launch, values));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  EXPECT_TRUE(fs::is_empty(drive_c()));
  ExpectedRow row12;
  row12.put(1, "Folder not found: C:\\VBBS\\MAIN", kLightRed);
  EXPECT_TRUE(row_is(term, 12, row12));
  expect_listing({{0, "Folder not found: C:\\VBBS\\TXT"},
                  {1, "Folder not found: C:\\VBBS\\TXT"},
                  {2, "Folder not found: C:\\VBBS\\V"},
                  {3, "Folder not found: C:\\VBBS\\V"},
                  {4, "Folder not found: C:\\VBBS\\V"},
                  {5, "Folder not found: C:\\VBBS\\V"},
                  {6, "Folder not found: C:\\VBBS\\MAIN"}});
  expect_closing("Copy failed for 7 of 7 files.", kLightRed);
}

// Drive C: not mapped (the usual first run): every copy fails with the
// interpreter's one-line message on row 12, and the closing line stands
// alone on row 13.
TEST_F(BundledInterpreter, UnmappedDriveSaysWhichVariableToSetOnOneRow) {
  add_package_with_contents();
  Launch launch = installer_in(folder);
  std::erase_if(launch.set_environment, [](const auto& v) { return v.first == "DOS_DRIVE_C"; });
  launch.unset_environment.push_back("DOS_DRIVE_C");
  ASSERT_TRUE(run_with_defaults(launch));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  ExpectedRow row12;
  row12.put(1, "Invalid drive specification - set DOS_DRIVE_C", -1);
  EXPECT_TRUE(row_is(term, 12, row12));
  expect_listing({0, 1, 2, 3, 4, 5, 6}, "Invalid drive specification - set DOS_DRIVE_C");
  expect_closing("Copy failed for 7 of 7 files.", kLightRed);
  EXPECT_TRUE(fs::is_empty(drive_c() / "VBBS" / "TXT"));
  EXPECT_TRUE(fs::is_empty(drive_c() / "VBBS" / "V"));
}

}  // namespace
}  // namespace e2e
