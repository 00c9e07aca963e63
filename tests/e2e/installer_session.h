// What the installer's end-to-end tests share: a scratch folder to run the
// installer in, the way it is started, and checks on cells of the screen.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "e2e/harness.h"
#include "platform/text/pc_colours.h"
#include "scratch_folder.h"

namespace e2e {

inline constexpr std::string_view kFirstQuestion = "Does this look correct? (Y/N):";
inline constexpr std::string_view kSecondQuestion = "Does this look correct now? (Y/N):";
inline constexpr std::string_view kTitle = " KVR Quillmod V1.02 Installation";
inline constexpr std::string_view kListingHeading =
    "The following files should be in the current directory:";
inline constexpr std::string_view kDefaultSystemName = "[Not Required, Generic Version]";

// PC colours by name, as the installer uses them.
using enum qm::PcColour;

using qm::testing::ScratchFolder;

// The installer run in `folder` (its package directory), with drive C: of the
// program inside the folder, holding the folders of the default settings,
// and neither COMSPEC nor NO87 set.
inline Launch installer_in(const ScratchFolder& folder) {
  Launch launch;
  launch.program = QM_INSTALLER_PATH;
  launch.working_directory = folder.path().string();
  std::filesystem::create_directories(folder.path() / "drive_c" / "VBBS" / "TXT");
  std::filesystem::create_directories(folder.path() / "drive_c" / "VBBS" / "V");
  launch.set_environment = {{"TERM", "xterm-256color"},
                            {"LANG", "C.UTF-8"},
                            {"LC_ALL", "C.UTF-8"},
                            {"DOS_DRIVE_C", folder.file("drive_c")}};
  launch.unset_environment = {"COMSPEC", "NO87"};
  return launch;
}

inline bool installer_built() { return access(QM_INSTALLER_PATH, X_OK) == 0; }

// Checks that the cells from (row, first) on hold `text` (CP437 bytes) in the
// given colours; the foreground of blanks, or all of it when fg < 0, is not
// checked.
inline ::testing::AssertionResult cells_are(const TerminalSession& s, int row, int first,
                                            std::string_view text, int fg, int bg) {
  for (size_t i = 0; i < text.size(); ++i) {
    int col = first + static_cast<int>(i);
    uint8_t want = static_cast<uint8_t>(text[i]);
    bool check_fg = fg >= 0 && want != ' ';  // a blank's foreground does not show
    if (s.cp437(row, col) != want || (check_fg && s.fg(row, col) != fg) || s.bg(row, col) != bg) {
      return ::testing::AssertionFailure()
             << "row " << row << " col " << col << ": want '" << text[i] << "' " << fg << " on "
             << bg << ", got '" << static_cast<char>(s.cp437(row, col)) << "' " << s.fg(row, col)
             << " on " << s.bg(row, col) << "\nrow " << row << ": [" << s.row_text(row) << "]";
    }
  }
  return ::testing::AssertionSuccess();
}

// Blanks on the given background over columns first..last of a row.
inline ::testing::AssertionResult blanks_are(const TerminalSession& s, int row, int first, int last,
                                             int bg = kBlack) {
  if (last < first) return ::testing::AssertionSuccess();
  return cells_are(s, row, first, std::string(static_cast<size_t>(last - first + 1), ' '), -1, bg);
}

// A text of `length` characters that no line input rule touches: letters and
// digits only, beginning with `first`.
inline std::string sample_text(size_t length, char first = 'a') {
  static constexpr std::string_view kAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  size_t start = kAlphabet.find(first);
  if (start == std::string_view::npos) start = 0;
  std::string text;
  for (size_t i = 0; i < length; ++i) text += kAlphabet[(start + i) % kAlphabet.size()];
  return text;
}

// A typed text with its control characters made visible, for test names.
inline std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "'";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte < 0x7F && c != '\'') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out + "'";
}

// A fixture with a scratch folder and a terminal, skipping when the
// installer has not been built.
class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installer_built()) GTEST_SKIP() << "no installer at " << QM_INSTALLER_PATH;
    ASSERT_FALSE(folder.path().empty()) << "no scratch folder";
  }

  // Starts the installer over a screen of junk.
  ::testing::AssertionResult start(Launch launch, int junk_row = 17, int junk_col = 43) {
    term.preload_junk(junk_row, junk_col);
    if (!term.start(launch)) return ::testing::AssertionFailure() << term.last_error();
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult start() { return start(installer_in(folder)); }

  // Waits for a question's prompt at the start of a row, and for the screen
  // to settle with the program waiting for keys.
  ::testing::AssertionResult wait_for_question(int row, std::string_view question) {
    bool seen = term.wait_until([&] { return term.row_text(row, 1, static_cast<int>(question.size())) == question; });
    term.wait_quiet();
    if (!seen || !term.running()) {
      return ::testing::AssertionFailure()
             << "no question \"" << question << "\" at row " << row
             << (term.running() ? "" : " (the program ended)") << "; screen:\n"
             << term.screen_text();
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult at_first_question() { return wait_for_question(10, kFirstQuestion); }

  // Waits until the cursor stands at (row, col) with nothing more arriving.
  ::testing::AssertionResult cursor_comes_to(int row, int col) {
    term.wait_until([&] { return term.cursor_row() == row && term.cursor_col() == col; }, 5000);
    term.wait_quiet();
    if (term.cursor_row() != row || term.cursor_col() != col) {
      return ::testing::AssertionFailure() << "cursor at " << term.cursor_row() << ","
                                           << term.cursor_col() << ", not " << row << "," << col
                                           << "; screen:\n" << term.screen_text();
    }
    return ::testing::AssertionSuccess();
  }

  // Types a line and lets the program show its answer to it.
  void type_line(std::string_view text) {
    term.send_line(text);
    term.wait_quiet();
  }

  // The end every run must have: exit code 0, the terminal's modes as they
  // were, the cursor shown.
  void expect_clean_end() {
    auto status = term.wait_exit();
    ASSERT_TRUE(status.has_value()) << "the program did not end; screen:\n" << term.screen_text();
    EXPECT_TRUE(status->exited() && status->code() == 0) << status->describe();
    EXPECT_EQ(modes_difference(term.modes_before(), term.modes_now()), "");
    EXPECT_TRUE(term.cursor_visible());
  }

  ScratchFolder folder;
  TerminalSession term;
};

}  // namespace e2e
