// The destination of each copy, checked before its command runs: on a
// mapped drive a folder that is missing, is not a folder or is no folder
// name, and an empty setting, are said on row 12 and on the file's row, and
// the file is not copied; device names are never folders; wherever the
// drives cannot tell, the command runs and the bundled interpreter's last
// line is the reason on the row. After every run the whole scratch tree holds
// exactly what the screen says: no file under a destination folder's name,
// and every file not marked where it belongs.
#include <string>
#include <vector>

#include "e2e/package_run.h"

namespace e2e {
namespace {

// The main path (the seventh command, whose message row 12 keeps) in one
// state; the text and script folders exist, so their six files arrive.
struct DestinationCase {
  const char* name;
  void (*make)(const fs::path& drive_c);  // the state of the tree, or nullptr
  const char* main_path;                  // as typed
  const char* row_12;                     // what row 12 shows at the end
  bool from_installer;                    // that line is the installer's (light red)
  const char* arrives_in;                 // language.cfg's folder in the scratch folder, or nullptr
};

void PrintTo(const DestinationCase& c, std::ostream* os) { *os << c.name; }

void plain_file(const fs::path& drive_c) {
  std::ofstream(drive_c / "VBBS" / "MAIN") << "kept";
}
void folders_equal_but_for_case(const fs::path& drive_c) {
  fs::create_directory(drive_c / "VBBS" / "Main");
  fs::create_directory(drive_c / "VBBS" / "main");
}
void link_to_folder(const fs::path& drive_c) {
  fs::create_directory_symlink(drive_c / "VBBS" / "TXT", drive_c / "VBBS" / "MAIN");
}

// One case for each of the installer's refusals (the unit tests of the
// host's folder states and of the copy phase show the others), and the
// cases where the interpreter has the last word.
const DestinationCase kDestinationCases[] = {
    {"LeafFolderMissing", nullptr, "C:\\VBBS\\MAIN", "Folder not found: C:\\VBBS\\MAIN", true,
     nullptr},
    {"FileInPlace", plain_file, "C:\\VBBS\\MAIN", "Not a folder: C:\\VBBS\\MAIN", true, nullptr},
    {"LinkToFolder", link_to_folder, "c:\\vbbs\\main", "        1 file(s) copied", false,
     "drive_c/VBBS/TXT"},
    {"SwitchAfterABlank", nullptr, "C:\\VBBS /?", "Not a folder name: C:\\VBBS /?", true, nullptr},
    {"FoldersEqualButForCase", folders_equal_but_for_case, "C:\\VBBS\\MAIN",
     "More than one folder matches C:\\VBBS\\MAIN", true, nullptr},
    // The drives cannot tell: the command runs.
    {"DriveNotMapped", nullptr, "D:\\VBBS", "Invalid drive specification - set DOS_DRIVE_D", false,
     nullptr},
    {"SwitchOnADriveNotMapped", nullptr, "D:\\VBBS /?", "COPY source [destination]", false,
     nullptr},
    {"Empty", nullptr, "", "No folder given", true, nullptr},
    {"RelativeFromAFolderOnNoDrive", nullptr, "drive_c\\VBBS", "        1 file(s) copied", false,
     "drive_c/VBBS"},
};

class Destinations : public BundledInterpreter, public ::testing::WithParamInterface<DestinationCase> {
 protected:
  // Every regular file under the scratch folder, but the package itself
  // and the files a case made, is a package file in its folder, and none
  // is named like a destination folder.
  void expect_tree_as_shown(const DestinationCase& c) {
    std::vector<std::string> expected = {"drive_c/VBBS/TXT/quilmod.str", "drive_c/VBBS/TXT/quilmod.s",
                                         "drive_c/VBBS/V/quilmod.v",     "drive_c/VBBS/V/quilmod.lit",
                                         "drive_c/VBBS/V/quilmod.cod",   "drive_c/VBBS/V/syscf.ans"};
    if (c.arrives_in) expected.push_back(std::string(c.arrives_in) + "/language.cfg");
    for (const std::string& file : expected) {
      const fs::path path = folder.path() / file;
      EXPECT_TRUE(fs::is_regular_file(path)) << file << " did not arrive";
      EXPECT_EQ(read_file(path), contents(path.filename().string())) << file;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder.path() / "drive_c")) {
      if (entry.is_symlink() || !entry.is_regular_file()) continue;
      const std::string relative = fs::relative(entry.path(), folder.path()).string();
      if (relative == "drive_c/VBBS/MAIN") {
        EXPECT_EQ(read_file(entry.path()), "kept") << relative;
        continue;
      }
      EXPECT_NE(std::find(expected.begin(), expected.end(), relative), expected.end())
          << relative << " should not be there";
    }
  }
};

TEST_P(Destinations, OnlyFoldersReceiveCopiesAndTheScreenSaysWhy) {
  const DestinationCase& c = GetParam();
  add_package_with_contents();
  fs::create_directories(drive_c() / "VBBS" / "TXT");
  fs::create_directories(drive_c() / "VBBS" / "V");
  if (c.make) c.make(drive_c());
  const std::string values[4] = {"", "C:\\VBBS\\TXT", "C:\\VBBS\\V", c.main_path};
  ASSERT_TRUE(run_with_settings(installer_in(folder), values));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());
  ExpectedRow row12;
  row12.put(1, c.row_12, c.from_installer ? kLightRed : -1);
  EXPECT_TRUE(row_is(term, 12, row12));
  if (c.arrives_in) {
    expect_listing_green();
    expect_closing("All Done!", kLightCyan);
  } else {
    expect_listing({6}, c.row_12);  // the reason on its row too
    expect_closing("Copy failed for 1 of 7 files.", kLightRed);
  }
  expect_tree_as_shown(c);
}

INSTANTIATE_TEST_SUITE_P(States, Destinations, ::testing::ValuesIn(kDestinationCases),
                         [](const ::testing::TestParamInfo<DestinationCase>& test) {
                           return std::string(test.param.name);
                         });

// With standard output redirected, each file refused gets its one line
// there with the reason; the refusal is not said again on a line alone.
TEST_F(BundledInterpreter, RedirectedOutputSaysTheReasonOnTheFilesLine) {
  add_package_with_contents();
  Launch launch = installer_in(folder);
  fs::remove(drive_c() / "VBBS" / "TXT");
  launch.output_file = folder.file("out.txt");
  ASSERT_TRUE(start(launch));
  ASSERT_TRUE(term.wait_until(
      [&] { return folder.read("out.txt").find(kFirstQuestion) != std::string::npos; }));
  term.send_line("y");
  expect_clean_end();
  const std::string file = folder.read("out.txt");
  for (const char* line : {"\r\nQUILMOD.STR    Not copied. Folder not found: C:\\VBBS\\TXT\r\n",
                           "\r\nQUILMOD.S      Not copied. Folder not found: C:\\VBBS\\TXT\r\n"})
    EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
  EXPECT_EQ(file.find("\nFolder not found"), std::string::npos) << file;
  EXPECT_NE(file.find("\aCopy failed for 2 of 7 files.\r\n"), std::string::npos) << file;
}

}  // namespace
}  // namespace e2e
