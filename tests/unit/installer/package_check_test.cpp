// The package check, cell by cell on the fake platform: the listing, a
// mark on the row of each file that cannot be opened, and the notice that
// ends the run.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "unit/installer/installer_run.h"

namespace qm {
namespace {

using testing::blank_row;
using testing::ExpectedRow;
using testing::InstallerRun;
using testing::kFirstListingRow;
using testing::kManifest;
using testing::kPackageFiles;
using testing::kQuestionAttribute;
using testing::kStartAttribute;
using testing::on_black;

constexpr uint8_t kMarked = on_black(kLightRed);
constexpr int kWindowBottom = 20;

// The rows the check writes on, 2 to 20, before any mark.
std::vector<ExpectedRow> listing() {
  std::vector<ExpectedRow> rows(kWindowBottom + 1, blank_row(kQuestionAttribute));
  rows[2].put(1, testing::kListingHeading, on_black(kYellow));
  for (int k = 0; k < kPackageFiles; ++k)
    rows[kFirstListingRow + k].put(1, kManifest[k].listing, on_black(kLightGreen));
  return rows;
}

// Any refusal of the open marks the file, whatever its cause; the notice
// starts two rows below the last mark, over the listing lines there.
TEST(PackageCheck, MarksEveryFileThatCannotBeOpenedAndEndsWithTheNotice) {
  const OpenOutcome absent{-1, DosError::file_not_found};
  const OpenOutcome folder{-1, DosError::access_denied};
  const OpenOutcome no_path{-1, DosError::path_not_found};
  const OpenOutcome locked{-1, DosError::access_denied, true};
  const OpenOutcome not_ready{-1, DosError::drive_not_ready, false, CriticalError::drive_not_ready};
  const OpenOutcome no_handle{-1, DosError::no_free_handle};
  struct Case {
    const char* name;
    std::vector<std::pair<int, OpenOutcome>> refused;  // manifest index, refusal
    int notice_row;
  };
  const Case cases[] = {
      {"LanguageCfgAbsent", {{6, absent}}, 11},
      // The notice covers the listing lines of rows 5 and 6 whole.
      {"QuilmodSAbsent", {{0, absent}}, 5},
      // ...and the first 44 characters of row 9's.
      {"QuilmodCodAbsent", {{4, absent}}, 9},
      {"FirstAndLastAbsent", {{0, absent}, {6, absent}}, 11},
      {"EverySecondAbsent", {{1, absent}, {3, absent}, {5, absent}}, 10},
      {"AllAbsent",
       {{0, absent}, {1, absent}, {2, absent}, {3, absent}, {4, absent}, {5, absent}, {6, absent}},
       11},
      {"FolderNamedQuilmodV", {{2, folder}}, 7},
      {"OtherRefusals", {{1, no_path}, {3, locked}, {5, not_ready}}, 10},
      // No descriptor left: said as such, not as a missing file.
      {"TooManyOpenFiles", {{0, no_handle}, {6, no_handle}}, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallerRun r;
    for (const auto& [index, refusal] : c.refused) r.take_away(index, refusal);
    r.type_line("y");
    const ProgramEnd end = r.run();

    std::vector<ExpectedRow> rows = listing();
    for (const auto& [index, refusal] : c.refused) {
      std::string mark(kManifest[index].missing_line);
      if (refusal.error_code == DosError::no_free_handle)
        mark.replace(mark.find("Is missing."), 11, "Too many open files.");
      rows[kFirstListingRow + index].put(1, mark, kMarked);
    }
    rows[c.notice_row].put(1, testing::kNoticeFirst, kMarked);
    rows[c.notice_row + 1].put(1, testing::kNoticeSecond, kMarked);
    EXPECT_TRUE(
        r.row_is(1, ExpectedRow{}.put(1, testing::kTitle, attribute_byte(kBrightWhite, kBlue))));
    for (int row = 2; row <= kWindowBottom; ++row) EXPECT_TRUE(r.row_is(row, rows[row]));
    for (int row = kWindowBottom + 1; row < kScreenRows; ++row)
      EXPECT_TRUE(r.row_is(row, blank_row(kStartAttribute)));
    EXPECT_TRUE(r.row_is(kScreenRows, blank_row(kQuestionAttribute)));
    r.expect_cursor(c.notice_row + 2, 1);

    EXPECT_TRUE(r.fake.programs_run.empty());
    EXPECT_TRUE(r.fake.open_handles.empty());  // every file that opened was closed
    EXPECT_EQ(r.screen().pending_bells, 0);
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(end.end_reason, 0);
  }
}

// With all seven there the listing stays green and the copy follows from
// row 10.
TEST(PackageCheck, AllPresentLeavesTheListingGreenAndCopies) {
  InstallerRun r;
  r.type_line("y");
  r.run();
  std::vector<ExpectedRow> rows = listing();
  for (int row = 2; row <= kFirstListingRow + kPackageFiles; ++row)
    EXPECT_TRUE(r.row_is(row, rows[row]));
  EXPECT_EQ(r.fake.programs_run.size(), 7u);
  EXPECT_TRUE(r.fake.open_handles.empty());
}

}  // namespace
}  // namespace qm
