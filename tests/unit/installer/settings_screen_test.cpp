// The settings screen, the two questions and the redisplay of edited
// settings, cell by cell on the fake platform.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "unit/installer/installer_run.h"

namespace qm {
namespace {

using testing::blank_row;
using testing::ExpectedRow;
using testing::InstallerRun;
using testing::kFirstQuestion;
using testing::kQuestionAttribute;
using testing::kSecondQuestion;
using testing::kSettingRows;
using testing::kStartAttribute;
using testing::on_black;

constexpr uint8_t kLabel = on_black(kYellow);
constexpr uint8_t kValue = on_black(kLightRed);
constexpr uint8_t kShown = on_black(kLightGreen);  // a value as the redisplay shows it
constexpr uint8_t kBar = attribute_byte(kLightMagenta, kBlue);
constexpr int kValueColumn = 29;

// Rows 5 to 8 as the settings screen leaves them: the label, then the value
// from column 29 (which covers the end of the system name's label line).
ExpectedRow setting_row(int index, std::string_view value) {
  return ExpectedRow{}.put(1, kSettingRows[index].label, kLabel).put(kValueColumn, value, kValue);
}

// The rows of the settings screen above the first question.
std::map<int, ExpectedRow> settings_screen() {
  std::map<int, ExpectedRow> rows;
  rows[1] = ExpectedRow{}.put(1, testing::kTitle, attribute_byte(kBrightWhite, kBlue));
  rows[2] = blank_row(kStartAttribute);
  rows[3] = ExpectedRow{}.put(1, "Note: This version is a GENERIC INSTALLATION", on_black(kCyan));
  rows[4] = ExpectedRow{}.put(1, "VBBS Version to install to: ", kLabel).put(29, "6.14A", kValue);
  for (int i = 0; i < 4; ++i) rows[5 + i] = setting_row(i, kSettingRows[i].default_value);
  rows[9] = blank_row(kStartAttribute);
  return rows;
}

// Whatever the screen held and wherever the cursor stood, the settings
// screen is all that shows, with the first question on row 10.
TEST(SettingsScreen, ReplacesWhateverWasOnTheScreen) {
  struct Place {
    int row, column;
  };
  for (const Place& place :
       {Place{17, 43}, Place{1, 1}, Place{25, 1}, Place{25, 80}, Place{10, 31}}) {
    SCOPED_TRACE(std::to_string(place.row) + "," + std::to_string(place.column));
    InstallerRun r;
    r.fake.memory.fill_rows(1, kScreenRows, Cell{'#', attribute_byte(kYellow, kRed, true)});
    r.fake.memory.cursor_row = place.row;
    r.fake.memory.cursor_column = place.column;
    EXPECT_EQ(r.run().exit_code, 0);

    std::map<int, ExpectedRow> rows = settings_screen();
    rows[10] = ExpectedRow{}.put(1, kFirstQuestion, kQuestionAttribute);
    for (int row = 1; row <= kScreenRows; ++row) {
      const auto it = rows.find(row);
      EXPECT_TRUE(r.row_is(row, it == rows.end() ? blank_row(kStartAttribute) : it->second));
    }
    r.expect_cursor(10, 31);
    EXPECT_EQ(r.screen().pending_bells, 0);
  }
}

// Only Y and y go straight on to the package check; every other answer,
// the empty one too, edits the settings. Line input has dropped the blanks
// around the reply and the quotes it was typed in.
TEST(SettingsScreen, FirstAnswerDecidesBetweenEditingAndThePackageCheck) {
  struct Case {
    const char* typed;
    bool edits;
  };
  const Case cases[] = {
      {"y", false},      {"Y", false},     {"  y", false}, {"y  ", false}, {" y ", false},
      {"\"y\"", false},  {"\"y", false},   {"n", true},    {"N", true},    {"", true},
      {"   ", true},     {"yes", true},    {"YES", true},  {"Y.", true},   {"x", true},
      {"\" y \"", true}, {"\"y,\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed [") + c.typed + "]");
    InstallerRun r;
    r.take_away_every_file();  // the check ends the run
    r.type_line(c.typed);
    r.run();
    if (c.edits) {
      // The bar over the first 23 columns of the old value, the cursor on it.
      EXPECT_TRUE(r.row_is(5, setting_row(0, kSettingRows[0].default_value)
                                  .put(kValueColumn, std::string(23, ' '), kBar)));
      EXPECT_TRUE(r.row_is(6, setting_row(1, kSettingRows[1].default_value)));
      r.expect_cursor(5, kValueColumn);
    } else {
      EXPECT_TRUE(r.row_is(
          2, ExpectedRow{kQuestionAttribute}.put(1, testing::kListingHeading, on_black(kYellow))));
    }
  }
}

// The redisplay of the four values after editing, by their lengths: rows 5
// to 9, and the second question under them.
TEST(SettingsScreen, RedisplayShowsEachValueFromColumn29) {
  struct Case {
    const char* name;
    std::array<std::string, 4> values;
    std::map<int, ExpectedRow> rows;  // rows 5 to the question's
    int question_row;
  };
  const std::string label_rest_6 = std::string(kSettingRows[1].label.substr(9));
  const std::string label_rest_8 = std::string(kSettingRows[3].label.substr(9));
  const std::string name_end =
      std::string(kSettingRows[0].default_value.substr(23));  // past the bar
  const std::string first_reply = std::string(kFirstQuestion) + "n";
  auto label = [](int index) {
    return ExpectedRow{}.put(1, kSettingRows[index].label.substr(0, 28), kLabel);
  };
  const Case cases[] = {
      // Enter alone in every field: no bar remains, only the end of the
      // default system name beyond it.
      {"AllEmpty",
       {"", "", "", ""},
       {{5, label(0).put(29, std::string(23, ' '), kShown).put(52, name_end, kValue)},
        {6, label(1).put(29, std::string(23, ' '), kShown)},
        {7, label(2).put(29, std::string(23, ' '), kShown)},
        {8, label(3).put(29, std::string(23, ' '), kShown)},
        {9, blank_row(kStartAttribute)},
        {10, ExpectedRow{}.put(1, kSecondQuestion, kQuestionAttribute)}},
       10},
      // Up to 13 characters blank to column 51; 14 to 27 to column 65; 28
      // end the row and put the nine blanks on the next one, so the
      // question comes a row lower, under the first one and its reply.
      {"ShortValues",
       {"", "C:\\BBS\\TXT", std::string(27, 'A'), std::string(28, 'a')},
       {{5, label(0).put(29, std::string(23, ' '), kShown).put(52, name_end, kValue)},
        {6, label(1).put(29, "C:\\BBS\\TXT", kShown).put(39, std::string(13, ' '), kShown)},
        {7, label(2).put(29, std::string(27, 'A'), kShown).put(56, std::string(10, ' '), kShown)},
        {8, label(3).put(29, std::string(28, 'a'), kShown)},
        {9, ExpectedRow{}.put(1, std::string(9, ' '), kShown)},
        {10, ExpectedRow{}.put(1, first_reply, kQuestionAttribute)},
        {11, ExpectedRow{}.put(1, kSecondQuestion, kQuestionAttribute)}},
       11},
      // The zone edges: 13 characters and 14, and 52, which fills the row
      // to column 80.
      {"ZoneEdges",
       {std::string(13, 'A'), std::string(14, 'B'), std::string(52, 'C'), ""},
       {{5, label(0)
                .put(29, std::string(13, 'A'), kShown)
                .put(42, std::string(10, ' '), kShown)
                .put(52, name_end, kValue)},
        {6, label(1).put(29, std::string(14, 'B'), kShown).put(43, std::string(23, ' '), kShown)},
        {7, label(2).put(29, std::string(52, 'C'), kShown)},
        {8, ExpectedRow{}
                .put(1, std::string(9, ' '), kShown)
                .put(10, label_rest_8, kLabel)
                .put(29, std::string(23, ' '), kShown)},
        {9, blank_row(kStartAttribute)},
        {10, ExpectedRow{}.put(1, kSecondQuestion, kQuestionAttribute)}},
       10},
      // A system name of 31 characters puts the nine blanks over the start
      // of the row-6 label; a text path of 53 does not fit after column 28
      // and is shown from column 1 of row 7, where the row-6 entry's echo
      // (52 characters on the bar and on) stays.
      {"LongValues",
       {std::string(31, 'A'), std::string(53, 'b'), "", "C:\\BBS\\TXT"},
       {{5, label(0).put(29, std::string(31, 'A'), kShown)},
        {6, ExpectedRow{}
                .put(1, std::string(9, ' '), kShown)
                .put(10, label_rest_6, kLabel)
                .put(29, std::string(52, 'b'), kBar)},
        {7, ExpectedRow{}
                .put(1, std::string(53, 'b'), kShown)
                .put(29, std::string(23, ' '), kShown)
                .put(54, std::string(12, ' '), kShown)},
        {8, label(3).put(29, "C:\\BBS\\TXT", kShown).put(39, std::string(13, ' '), kShown)},
        {9, blank_row(kStartAttribute)},
        {10, ExpectedRow{}.put(1, kSecondQuestion, kQuestionAttribute)}},
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallerRun r;
    r.type_settings(c.values);
    r.run();
    for (const auto& [row, expected] : c.rows) EXPECT_TRUE(r.row_is(row, expected));
    r.expect_cursor(c.question_row, static_cast<int>(kSecondQuestion.size()) + 1);
  }
}

// At the second question only N and n edit again; anything else goes on.
TEST(SettingsScreen, SecondAnswerNEditsAgainAnythingElseGoesOn) {
  struct Case {
    const char* typed;
    bool edits_again;
  };
  const Case cases[] = {{"y", false},  {"Y", false}, {"x", false}, {"", false},
                        {"no", false}, {"n", true},  {"N", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed [") + c.typed + "]");
    InstallerRun r;
    r.take_away_every_file();
    r.type_settings({"Quiet", "C:\\BBS\\TXT", "C:\\BBS\\V", "C:\\BBS"});
    r.type_line(c.typed);
    r.run();
    if (c.edits_again) {
      // The bars again, over the values shown before, the first one waiting.
      EXPECT_TRUE(r.row_is(5, ExpectedRow{}
                                  .put(1, kSettingRows[0].label.substr(0, 28), kLabel)
                                  .put(29, std::string(23, ' '), kBar)
                                  .put(52, kSettingRows[0].default_value.substr(23), kValue)));
      EXPECT_TRUE(r.row_is(6, ExpectedRow{}
                                  .put(1, kSettingRows[1].label, kLabel)
                                  .put(29, "C:\\BBS\\TXT", kShown)
                                  .put(39, std::string(13, ' '), kShown)));
      r.expect_cursor(5, kValueColumn);
    } else {
      EXPECT_TRUE(r.row_is(
          2, ExpectedRow{kQuestionAttribute}.put(1, testing::kListingHeading, on_black(kYellow))));
    }
  }
}

}  // namespace
}  // namespace qm
