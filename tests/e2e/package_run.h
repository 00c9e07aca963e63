// What the install phase's end-to-end tests share: the seven package files
// and the listing rows they give, the seven commands, a stand-in for the
// command interpreter that logs how it was called, and a fixture that runs
// the installer to its end and checks the last screen. Most runs use the
// stand-in; BundledInterpreter runs the bundled one.
#pragma once

#include <termios.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <vector>

#include "e2e/installer_session.h"

namespace e2e {

namespace fs = std::filesystem;

inline constexpr int kFiles = 7;

struct ManifestRow {
  const char* probe_name;
  const char* listing;
  const char* missing;  // without its trailing blanks
  int missing_length;   // with them
};
inline constexpr ManifestRow kManifest[kFiles] = {
    {"quilmod.s", "QUILMOD.S         [VBBS 6.12 String Source file]", "QUILMOD.S      Is missing.", 51},
    {"quilmod.str", "QUILMOD.STR       [VBBS 6.12 String Object file]", "QUILMOD.STR    Is missing.", 52},
    {"quilmod.v", "QUILMOD.V         [VBBS Script Source File]", "QUILMOD.V      Is missing.", 53},
    {"quilmod.lit", "QUILMOD.LIT       [VBBS Script .LIT]", "QUILMOD.LIT    Is missing.", 40},
    {"quilmod.cod", "QUILMOD.COD       [VBBS Script Code]", "QUILMOD.COD    Is missing.", 40},
    {"syscf.ans", "SYSCF.ANS         [System Config Screen]", "SYSCF.ANS      Is missing.", 40},
    {"language.cfg", "LANGUAGE.CFG      [VBBS String Configuration File]", "LANGUAGE.CFG   Is missing.", 58},
};

inline constexpr std::string_view kNoticeFirst = "It seems that one or more files are missing.";
inline constexpr std::string_view kNoticeSecond = "Please check your files and run again.";

// The seven commands in the order they run, as a fixed part and the index of
// the setting appended to it (0 text path, 1 script path, 2 main path).
struct CopyCommand {
  const char* fixed_part;
  int setting;
};
inline constexpr CopyCommand kCommands[kFiles] = {
    {"copy quilmod.str ", 0}, {"copy quilmod.s ", 0},   {"copy quilmod.v ", 1},
    {"copy quilmod.lit ", 1}, {"copy quilmod.cod ", 1}, {"copy syscf.ans ", 1},
    {"copy language.cfg ", 2},
};
inline const std::string kDefaultPaths[3] = {"C:\\VBBS\\TXT", "C:\\VBBS\\V", "C:\\VBBS"};

inline std::vector<std::string> command_lines(const std::string (&paths)[3]) {
  std::vector<std::string> lines;
  for (const CopyCommand& c : kCommands) lines.push_back(c.fixed_part + paths[c.setting]);
  return lines;
}

// A stand-in for the command interpreter. Every call appends its arguments,
// $0 first, separated by '|', as one line of calls.log beside it; it shows
// "fake: " and its second argument on one line and ends with status 0.
// Files beside it change that:
//   fail_on     status 1 when the second argument holds this file's text
//   no_newline  the line shown has no line end
//   hold        call N waits for a file go.N before it ends
//   modes       call N writes its terminal's `stty -g` and `stty size` to
//               modes.N, and leaves its terminal raw when it ends
//   noise       written out after the line, as it is
//   after_hold  written out after the wait for go.N, as it is
//   ask         then a line is read from its terminal into answers.log
inline constexpr std::string_view kFakeInterpreter = R"sh(#!/bin/sh
here=${0%/*}
{ printf '%s' "$0"; for arg in "$@"; do printf '|%s' "$arg"; done; printf '\n'; } >> "$here/calls.log"
call=$(( $(wc -l < "$here/calls.log") ))
if [ -f "$here/modes" ]; then { stty -g; stty size; } > "$here/modes.tmp" && mv "$here/modes.tmp" "$here/modes.$call"; fi
if [ -f "$here/no_newline" ]; then printf 'fake: %s' "$2"; else printf 'fake: %s\n' "$2"; fi
if [ -f "$here/noise" ]; then cat "$here/noise"; fi
if [ -f "$here/ask" ]; then read -r answer; printf '%s\n' "$answer" >> "$here/answers.log"; fi
if [ -f "$here/hold" ]; then
  tries=0
  while [ ! -f "$here/go.$call" ] && [ $tries -lt 500 ]; do sleep 0.02; tries=$((tries + 1)); done
fi
if [ -f "$here/after_hold" ]; then cat "$here/after_hold"; fi
if [ -f "$here/modes" ]; then stty raw -echo; fi
if [ -f "$here/fail_on" ]; then
  case "$2" in *"$(cat "$here/fail_on")"*) exit 1 ;; esac
fi
exit 0
)sh";

// Terminal modes as `stty -g` prints them.
inline std::string stty_saved_form(const termios& modes) {
  char part[64];
  std::snprintf(part, sizeof part, "%lx:%lx:%lx:%lx", static_cast<unsigned long>(modes.c_iflag),
                static_cast<unsigned long>(modes.c_oflag), static_cast<unsigned long>(modes.c_cflag),
                static_cast<unsigned long>(modes.c_lflag));
  std::string form = part;
  for (cc_t c : modes.c_cc) {
    std::snprintf(part, sizeof part, ":%lx", static_cast<unsigned long>(c));
    form += part;
  }
  return form;
}

inline std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    size_t at = line.find(separator, from);
    parts.push_back(line.substr(from, at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

inline std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The entry of `folder` whose name is `name` regardless of case, or empty.
inline fs::path find_regardless_of_case(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (lower(entry.path().filename().string()) == lower(std::string(name))) return entry.path();
  }
  return {};
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// What a row of the screen should hold: characters, and the foreground of
// each non-blank one; the background is black throughout.
struct ExpectedRow {
  std::string text = std::string(kColumns, ' ');
  std::vector<int> fg = std::vector<int>(kColumns, -1);
  void put(int col, std::string_view what, int colour) {
    for (size_t i = 0; i < what.size() && col - 1 + i < text.size(); ++i) {
      text[col - 1 + i] = what[i];
      fg[col - 1 + i] = colour;
    }
  }
};

inline ::testing::AssertionResult row_is(const TerminalSession& s, int row, const ExpectedRow& want) {
  for (int col = 1; col <= kColumns; ++col) {
    char c = want.text[col - 1];
    int colour = want.fg[col - 1];
    if (s.cp437(row, col) != static_cast<uint8_t>(c) || s.bg(row, col) != kBlack ||
        (c != ' ' && colour >= 0 && s.fg(row, col) != colour)) {
      return ::testing::AssertionFailure()
             << "row " << row << " col " << col << ": want '" << c << "' " << colour
             << " on 0, got '" << static_cast<char>(s.cp437(row, col)) << "' " << s.fg(row, col)
             << " on " << s.bg(row, col) << "\nwant [" << want.text << "]\ngot  [" << s.row_text(row)
             << "]";
    }
  }
  return ::testing::AssertionSuccess();
}

class Package : public InstallerTest {
 protected:
  // The seven files, empty, under their own names.
  void add_package() {
    for (const ManifestRow& row : kManifest) folder.write(row.probe_name, "");
  }

  // The stand-in interpreter in the scratch folder, named by COMSPEC.
  Launch with_fake() {
    const std::string path = folder.file("fake-command");
    folder.write("fake-command", kFakeInterpreter);
    fs::permissions(path, fs::perms::owner_all);
    Launch launch = installer_in(folder);
    launch.set_environment.emplace_back("COMSPEC", path);
    std::erase(launch.unset_environment, "COMSPEC");
    return launch;
  }
  static Launch with_no87(Launch launch, std::string value) {
    launch.set_environment.emplace_back("NO87", std::move(value));
    std::erase(launch.unset_environment, "NO87");
    return launch;
  }

  // The calls the stand-in logged, each split into $0, $1, ...
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> result;
    std::istringstream log(folder.read("calls.log"));
    for (std::string line; std::getline(log, line);) result.push_back(split(line, '|'));
    return result;
  }
  bool nothing_run() const { return !fs::exists(folder.path() / "calls.log"); }

  // Starts the installer and answers the first question with y; the bells
  // rung up to the answer are kept in bells_before_copy.
  ::testing::AssertionResult run_with_defaults(const Launch& launch) {
    if (auto started = start(launch); !started) return started;
    if (auto asked = at_first_question(); !asked) return asked;
    bells_before_copy = term.bells();
    term.send_line("y");
    return ::testing::AssertionSuccess();
  }

  // Starts the installer, answers n, types the four settings and answers y
  // to the second question, wherever it comes.
  ::testing::AssertionResult run_with_settings(const Launch& launch, const std::string (&values)[4]) {
    if (auto started = start(launch); !started) return started;
    if (auto asked = at_first_question(); !asked) return asked;
    term.send_line("n");
    for (int i = 0; i < 4; ++i) {
      if (auto there = cursor_comes_to(5 + i, 29); !there) return there;
      type_line(values[i]);
    }
    int question_row = 0;
    term.wait_until([&] {
      for (int row = 9; row <= kRows && question_row == 0; ++row) {
        if (term.row_text(row, 1, static_cast<int>(kSecondQuestion.size())) == kSecondQuestion)
          question_row = row;
      }
      return question_row != 0;
    });
    if (question_row == 0) return ::testing::AssertionFailure() << "no second question\n" << term.screen_text();
    if (auto asked = wait_for_question(question_row, kSecondQuestion); !asked) return asked;
    bells_before_copy = term.bells();
    term.send_line("y");
    return ::testing::AssertionSuccess();
  }

  // The title, the heading and the listing, where the files of `not_copied`
  // (manifest indexes) are marked in light red as not copied, each with the
  // reason given for it.
  void expect_listing(const std::map<int, std::string>& not_copied) {
    EXPECT_TRUE(cells_are(term, 1, 1, kTitle, kBrightWhite, kBlue));
    EXPECT_TRUE(cells_are(term, 2, 1, kListingHeading, kYellow, kBlack));
    EXPECT_TRUE(blanks_are(term, 2, 57, 80));
    for (int k = 0; k < kFiles; ++k) {
      SCOPED_TRACE(kManifest[k].probe_name);
      ExpectedRow row;
      if (auto marked = not_copied.find(k); marked == not_copied.end()) {
        row.put(1, kManifest[k].listing, kLightGreen);
      } else {
        row.put(1, not_copied_row(k, marked->second), kLightRed);
      }
      EXPECT_TRUE(row_is(term, k + 3, row));
    }
  }
  void expect_listing(const std::vector<int>& not_copied = {}, const std::string& reason = "") {
    std::map<int, std::string> reasons;
    for (int k : not_copied) reasons[k] = reason;
    expect_listing(reasons);
  }
  // A file's listing row when it was not copied: its name, "Not copied."
  // from column 16 and the reason, cut at column 80 with "...".
  static std::string not_copied_row(int k, const std::string& reason) {
    std::string line = std::string(kManifest[k].missing).substr(0, 15) + "Not copied.";
    if (!reason.empty()) line += " " + reason;
    if (line.size() > kColumns) line = line.substr(0, kColumns - 3) + "...";
    return line;
  }
  void expect_listing_green() { expect_listing(); }

  // Rows 10 to 25 after the seventh command: the dots, row 12 left to the
  // caller, the closing line on row 13 with one bell and nothing after it
  // (whatever the interpreter wrote there), the credit lines.
  void expect_closing(std::string_view closing, int colour) {
    EXPECT_TRUE(blanks_are(term, 10, 1, 80));
    EXPECT_TRUE(cells_are(term, 11, 1, "Copying........", kYellow, kBlack));
    EXPECT_TRUE(blanks_are(term, 11, 16, 80));
    EXPECT_TRUE(cells_are(term, 13, 1, closing, colour, kBlack));
    EXPECT_TRUE(blanks_are(term, 13, static_cast<int>(closing.size()) + 1, 80));
    EXPECT_EQ(term.bells(), bells_before_copy + 1);
    for (int row = 14; row <= 17; ++row) {
      EXPECT_NE(term.cp437(row, 1), ' ') << "no credit line on row " << row;
      for (int col = 1; col <= kColumns; ++col) {
        if (term.cp437(row, col) == ' ') continue;
        EXPECT_EQ(term.fg(row, col), kLightMagenta) << "row " << row << " col " << col;
        EXPECT_EQ(term.bg(row, col), kBlack) << "row " << row << " col " << col;
      }
    }
    for (int row = 18; row <= kRows; ++row) EXPECT_TRUE(blanks_are(term, row, 1, 80));
    EXPECT_EQ(term.cursor_row(), 18);
    EXPECT_EQ(term.cursor_col(), 1);
  }

  int bells_before_copy = 0;
};

// The bundled interpreter, copying into drive C: inside the scratch folder.
class BundledInterpreter : public Package {
 protected:
  void SetUp() override {
    Package::SetUp();
    if (access(QM_COMMAND_PATH, X_OK) != 0) GTEST_SKIP() << "no interpreter at " << QM_COMMAND_PATH;
  }
  // The seven files, each with a content of its own.
  void add_package_with_contents() {
    for (const ManifestRow& row : kManifest) folder.write(row.probe_name, contents(row.probe_name));
  }
  static std::string contents(std::string_view name) {
    return "contents of " + std::string(name) + "\r\n" + std::string(name.size() * 37, 'q') + "\n";
  }
  fs::path drive_c() const { return folder.path() / "drive_c"; }
  // Each package file has arrived in its folder under drive C:, whole.
  void expect_every_file_copied() const {
    const char* destinations[kFiles] = {"VBBS/TXT", "VBBS/TXT", "VBBS/V", "VBBS/V", "VBBS/V", "VBBS/V", "VBBS"};
    for (int k = 0; k < kFiles; ++k) {
      const char* name = kManifest[k].probe_name;
      fs::path copy = find_regardless_of_case(drive_c() / destinations[k], name);
      ASSERT_FALSE(copy.empty()) << name << " not in " << destinations[k];
      EXPECT_EQ(read_file(copy), contents(name)) << copy;
    }
  }
};

// 200 bells, then the alternate screen, a title, mouse reports, bracketed
// paste, a capability query, a device query, erasing the scrollback, a
// hidden cursor, line drawing, shifts, concealed text and an 8-bit CSI.
inline constexpr char kInterpreterNoise[] =
    "\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a"
    "\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a"
    "\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a"
    "\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a"
    "\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a\a"
    "\x1b[?1049h\x1b]0;owned\a\x1b[?1000h\x1b[?2004h\x1bP+q544e\x1b\\\x1b[c\x1b[3J"
    "\x1b[?25l\x1b(0lqk\x1b(B\x0e\x0f\x1b[8mhidden\x1b[0m\xc2\x9b?1049h\r\n";

}  // namespace e2e
