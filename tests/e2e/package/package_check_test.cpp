// The check of the seven package files before anything is copied: what it
// shows for missing ones, and that it only opens and closes what it finds.
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <initializer_list>
#include <vector>

#include "e2e/package_run.h"
#include "e2e/terminal_bytes.h"

namespace e2e {
namespace {

// ------------------------------------------------------------ the check

// What is in the package folder for each of the seven files, in manifest
// order: nullptr nothing, "/name" a folder of that name, "|name" a FIFO,
// ">name" a link to a file outside the package folder, "<name" a link to a
// file inside it, else an empty file.
struct Contents {
  const char* name;
  std::array<const char*, kFiles> entries;
};

void PrintTo(const Contents& c, std::ostream* os) { *os << c.name; }

class PackageCheck : public Package, public ::testing::WithParamInterface<Contents> {};

TEST_P(PackageCheck, MarksEachMissingFile) {
  std::vector<int> missing;  // screen rows
  ScratchFolder elsewhere;
  for (int k = 0; k < kFiles; ++k) {
    const char* entry = GetParam().entries[k];
    if (entry == nullptr) {
      missing.push_back(k + 3);
    } else if (entry[0] == '/') {
      fs::create_directory(folder.path() / (entry + 1));
      missing.push_back(k + 3);
    } else if (entry[0] == '|') {
      ASSERT_EQ(mkfifo(folder.file(entry + 1).c_str(), 0644), 0);
      missing.push_back(k + 3);
    } else if (entry[0] == '>') {
      elsewhere.write(entry + 1, "a secret of the host");
      fs::create_symlink(elsewhere.path() / (entry + 1), folder.path() / (entry + 1));
      missing.push_back(k + 3);
    } else if (entry[0] == '<') {
      folder.write(std::string("parts/") + (entry + 1), "");
      fs::create_symlink(fs::path("parts") / (entry + 1), folder.path() / (entry + 1));
    } else {
      folder.write(entry, "");
    }
  }
  ASSERT_TRUE(run_with_defaults(with_fake()));
  expect_clean_end();
  SCOPED_TRACE(term.screen_text());

  // Row 1 stays; the junk on rows 2 to 20 is gone.
  EXPECT_TRUE(cells_are(term, 1, 1, kTitle, kBrightWhite, kBlue));
  std::vector<ExpectedRow> rows(21);
  rows[2].put(1, kListingHeading, kYellow);
  for (int k = 0; k < kFiles; ++k) rows[k + 3].put(1, kManifest[k].listing, kLightGreen);

  if (missing.empty()) {
    for (int row = 2; row <= 10; ++row) EXPECT_TRUE(row_is(term, row, rows[row]));
    EXPECT_EQ(calls().size(), 7u);
    expect_closing("All Done!", kLightCyan);
    return;
  }
  for (int row : missing) {
    const ManifestRow& m = kManifest[row - 3];
    std::string line = m.missing;
    line.resize(static_cast<size_t>(m.missing_length), ' ');
    rows[row].put(1, line, kLightRed);
  }
  const int notice = missing.back() + 2;
  rows[notice].put(1, kNoticeFirst, kLightRed);
  rows[notice + 1].put(1, kNoticeSecond, kLightRed);
  for (int row = 2; row <= 20; ++row) EXPECT_TRUE(row_is(term, row, rows[row]));
  for (int row = 21; row <= kRows; ++row) EXPECT_TRUE(blanks_are(term, row, 1, 80));
  EXPECT_EQ(term.cursor_row(), notice + 2);
  EXPECT_EQ(term.cursor_col(), 1);
  EXPECT_EQ(term.bells(), bells_before_copy);
  EXPECT_TRUE(nothing_run()) << folder.read("calls.log");
}

// A package file that is a link to another terminal is no file: it is
// marked missing without being opened, and that terminal keeps its modes.
TEST_F(Package, TerminalAsAPackageFileKeepsItsModes) {
  add_package();
  int controller = -1;
  int other_terminal = -1;
  ASSERT_EQ(openpty(&controller, &other_terminal, nullptr, nullptr, nullptr), 0);
  fs::remove(folder.path() / "quilmod.cod");
  fs::create_symlink(ttyname(other_terminal), folder.path() / "quilmod.cod");
  termios before{};
  ASSERT_EQ(tcgetattr(other_terminal, &before), 0);

  ASSERT_TRUE(run_with_defaults(with_fake()));
  expect_clean_end();
  termios after{};
  ASSERT_EQ(tcgetattr(other_terminal, &after), 0);
  EXPECT_EQ(modes_difference(before, after), "");
  EXPECT_TRUE(nothing_run());
  EXPECT_NE(term.row_text(7).find("QUILMOD.COD    Is missing."), std::string::npos)
      << term.screen_text();
  close(other_terminal);
  close(controller);
}

constexpr std::array<const char*, kFiles> kAll = {"quilmod.s",   "quilmod.str", "quilmod.v",   "quilmod.lit",
                                                  "quilmod.cod", "syscf.ans",   "language.cfg"};
constexpr std::array<const char*, kFiles> without(std::array<const char*, kFiles> entries,
                                                  std::initializer_list<int> ks) {
  for (int k : ks) entries[k] = nullptr;
  return entries;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PackageCheck,
    // The witnesses of the check over the real file system: names matched
    // regardless of case, missing files marked, a folder bearing a probe
    // name counted as missing. The unit tests show each mark and notice.
    ::testing::Values(Contents{"MixedCase",
                               {"Quilmod.S", "quilmod.STR", "QuilMod.v", "QUILMOD.lit",
                                "quilmod.Cod", "Syscf.Ans", "Language.CFG"}},
                      Contents{"FirstAndLastAbsent", without(kAll, {0, 6})},
                      Contents{"FolderNamedLanguageCfg",
                               {"quilmod.s", "quilmod.str", "quilmod.v", "quilmod.lit",
                                "quilmod.cod", "syscf.ans", "/LANGUAGE.CFG"}},
                      // Package files that are not what they seem; a link inside the
                      // package folder is a file like any other.
                      Contents{"LinksOutAndFifo",
                               {">quilmod.s", "<quilmod.str", "quilmod.v", "quilmod.lit",
                                "quilmod.cod", "|syscf.ans", "language.cfg"}}),
    [](const ::testing::TestParamInfo<Contents>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace e2e
