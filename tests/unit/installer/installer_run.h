// The installer run whole on the fake platform: the replies typed as keys,
// the seven package files present unless a test takes some away, and the
// video memory read back cell by cell, character and attribute. A run ends
// where its keys run out, so the screen at a question is the screen at the
// end of a run that types nothing more.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/startup.h"
#include "fake_platform.h"
#include "installer/ploverix.h"
#include "platform/text/pc_colours.h"

namespace qm::testing {

constexpr uint8_t on_black(int foreground) { return attribute_byte(foreground, kBlack); }
// The start colours, which the first clearing of the screen gives every cell.
inline constexpr uint8_t kStartAttribute = attribute_byte(kLightGrey, kBlack);
// The colours of the questions, which the package check clears its rows with.
inline constexpr uint8_t kQuestionAttribute = on_black(kLightCyan);

// One screen row: texts in their attributes from their columns, over blanks
// of one attribute everywhere else.
struct ExpectedRow {
  struct Span {
    int column;
    std::string text;
    uint8_t attribute;
  };
  uint8_t blank_attribute = kStartAttribute;
  std::vector<Span> spans{};

  ExpectedRow& put(int column, std::string_view text, uint8_t attribute) {
    spans.push_back({column, std::string(text), attribute});
    return *this;
  }
};

inline ExpectedRow blank_row(uint8_t attribute) { return ExpectedRow{attribute}; }

inline std::string cell_text(const Cell& cell) {
  char text[32];
  std::snprintf(text, sizeof text, "'%c' %02X", cell.character, cell.attribute);
  return text;
}

// Every cell of the row as expected, or the first that differs.
inline ::testing::AssertionResult row_is(const VideoMemory& memory, int row,
                                         const ExpectedRow& want) {
  std::array<Cell, kScreenColumns> expected{};
  expected.fill(Cell{' ', want.blank_attribute});
  for (const ExpectedRow::Span& span : want.spans)
    for (size_t i = 0; i < span.text.size() && span.column + i <= kScreenColumns; ++i)
      expected[span.column - 1 + i] = Cell{static_cast<uint8_t>(span.text[i]), span.attribute};
  for (int column = 1; column <= kScreenColumns; ++column) {
    const Cell& got = memory.at(row, column);
    if (got == expected[column - 1]) continue;
    std::string shown;
    for (int c = 1; c <= kScreenColumns; ++c)
      shown += static_cast<char>(memory.at(row, c).character);
    return ::testing::AssertionFailure()
           << "row " << row << " column " << column << ": want " << cell_text(expected[column - 1])
           << ", got " << cell_text(got) << "\n[" << shown << "]";
  }
  return ::testing::AssertionSuccess();
}

// The texts the screens show, byte for byte.
inline constexpr std::string_view kTitle =
    " KVR Quillmod V1.02 Installation                                 Freeware by KVR";
inline constexpr std::string_view kFirstQuestion = "Does this look correct? (Y/N):";
inline constexpr std::string_view kSecondQuestion = "Does this look correct now? (Y/N):";
inline constexpr std::string_view kListingHeading =
    "The following files should be in the current directory:";
inline constexpr std::string_view kNoticeFirst = "It seems that one or more files are missing.";
inline constexpr std::string_view kNoticeSecond = "Please check your files and run again.";

struct SettingRowText {
  int row;
  std::string_view label;  // as written, before the value covers its end
  std::string_view default_value;
};
inline constexpr SettingRowText kSettingRows[] = {
    {5, "System Name               : Quiet Harbour", "[Not Required, Generic Version]"},
    {6, "VBBS TEXT PATH            : ", "C:\\VBBS\\TXT"},
    {7, "VBBS SCRIPT (V) PATH      :", "C:\\VBBS\\V"},
    {8, "MAIN VBBS PATH            :", "C:\\VBBS"},
};

inline constexpr int kPackageFiles = 7;
struct ManifestText {
  std::string_view probe_name;
  std::string_view listing;
  std::string_view missing_line;  // with the blanks that cover the listing line
};
inline constexpr ManifestText kManifest[kPackageFiles] = {
    {"quilmod.s", "QUILMOD.S         [VBBS 6.12 String Source file]",
     "QUILMOD.S      Is missing.                         "},
    {"quilmod.str", "QUILMOD.STR       [VBBS 6.12 String Object file]",
     "QUILMOD.STR    Is missing.                          "},
    {"quilmod.v", "QUILMOD.V         [VBBS Script Source File]",
     "QUILMOD.V      Is missing.                           "},
    {"quilmod.lit", "QUILMOD.LIT       [VBBS Script .LIT]",
     "QUILMOD.LIT    Is missing.              "},
    {"quilmod.cod", "QUILMOD.COD       [VBBS Script Code]",
     "QUILMOD.COD    Is missing.              "},
    {"syscf.ans", "SYSCF.ANS         [System Config Screen]",
     "SYSCF.ANS      Is missing.              "},
    {"language.cfg", "LANGUAGE.CFG      [VBBS String Configuration File]",
     "LANGUAGE.CFG   Is missing.                                "},
};
inline constexpr int kFirstListingRow = 3;

// The listing row of a file whose copy failed: its name, "Not copied." in
// place of "Is missing." and the reason after it, cut at column 80 with
// "..."; blanks after it to the row's end.
inline std::string not_copied_line(const ManifestText& file, std::string_view reason = "") {
  std::string line(file.missing_line.substr(0, file.missing_line.find("Is missing.")));
  line += "Not copied.";
  if (!reason.empty()) line += " " + std::string(reason);
  if (line.size() > kScreenColumns) line = line.substr(0, kScreenColumns - 3) + "...";
  return line;
}

// One run of the installer: set up the platform, type the replies, run,
// then read the screen. A table's case makes one of its own.
struct InstallerRun {
  FakePlatform fake;

  InstallerRun() {
    for (const ManifestText& file : kManifest)
      fake.files[std::string(file.probe_name)] = {1, DosError::none};
  }

  void take_away(int manifest_index, OpenOutcome refusal = {-1, DosError::file_not_found}) {
    fake.files[std::string(kManifest[manifest_index].probe_name)] = refusal;
  }
  void take_away_every_file() { fake.files.clear(); }
  void type_line(std::string_view text) {
    for (unsigned char c : text) fake.keys.push_back(Key::character(c));
    fake.keys.push_back(Key::character('\r'));
  }
  // Answers n and types the four settings.
  void type_settings(const std::array<std::string, 4>& values) {
    type_line("n");
    for (const std::string& value : values) type_line(value);
  }

  ProgramEnd run() {
    return start_program(fake, ProgramDescription{kInstallerModuleName, run_installer});
  }

  const VideoMemory& screen() const { return fake.memory; }
  ::testing::AssertionResult row_is(int row, const ExpectedRow& want) const {
    return testing::row_is(fake.memory, row, want);
  }
  // The command lines handed to the interpreter, in order.
  std::vector<std::string> commands_run() const {
    std::vector<std::string> lines;
    for (const std::vector<std::string>& call : fake.programs_run)
      lines.push_back(call.size() == 3 && call[1] == "/C" ? call[2] : "?");
    return lines;
  }
  void expect_cursor(int row, int column) const {
    EXPECT_EQ(fake.memory.cursor_row, row);
    EXPECT_EQ(fake.memory.cursor_column, column);
  }
};

}  // namespace qm::testing
