// The Quillmod installer: settings screen, confirmation and editing, package
// check, copying and completion. One straight pass; every console call is
// its own statement, so that a failure resumes with the statement after it.
#include "installer/ploverix.h"

#include <array>
#include <string>
#include <string_view>

#include "console/line_input.h"
#include "console/probe_and_command.h"

namespace qm {

namespace {

struct InstallSettings {
  std::string system_name;
  std::string text_path;
  std::string script_path;
  std::string main_path;
};

enum class Phase { checking, copying };

struct Installer {
  Console& console;
  InstallSettings settings;
  std::string answer;
  bool missing_flag = false;
  int probe_index = 0;
  // What the missing-file handler needs in the copy phase.
  Phase phase = Phase::checking;
  size_t running_command = 0;  // index in kCopyCommands
  std::string running_line;
  int failed_commands = 0;
};

constexpr int kBorder = 4;
constexpr int kValueColumn = 29;
constexpr int kBarWidth = 23;

constexpr std::string_view kTitle =
    " KVR Quillmod V1.02 Installation"
    "                                 "
    "Freeware by KVR";
static_assert(kTitle.size() == 80);

struct SettingRow {
  int row;
  std::string_view label;
  std::string InstallSettings::*field;
  std::string_view default_value;
};

const std::array<SettingRow, 4> kSettingRows{{
    {5, "System Name               : Quiet Harbour", &InstallSettings::system_name,
     "[Not Required, Generic Version]"},
    {6, "VBBS TEXT PATH            : ", &InstallSettings::text_path, "C:\\VBBS\\TXT"},
    {7, "VBBS SCRIPT (V) PATH      :", &InstallSettings::script_path, "C:\\VBBS\\V"},
    {8, "MAIN VBBS PATH            :", &InstallSettings::main_path, "C:\\VBBS"},
}};

struct PackageFile {
  std::string_view listing;
  std::string_view probe_name;
  std::string_view missing_line;
};

const std::array<PackageFile, 7> kManifest{{
    {"QUILMOD.S         [VBBS 6.12 String Source file]", "quilmod.s",
     "QUILMOD.S      Is missing.                         "},
    {"QUILMOD.STR       [VBBS 6.12 String Object file]", "quilmod.str",
     "QUILMOD.STR    Is missing.                          "},
    {"QUILMOD.V         [VBBS Script Source File]", "quilmod.v",
     "QUILMOD.V      Is missing.                           "},
    {"QUILMOD.LIT       [VBBS Script .LIT]", "quilmod.lit",
     "QUILMOD.LIT    Is missing.              "},
    {"QUILMOD.COD       [VBBS Script Code]", "quilmod.cod",
     "QUILMOD.COD    Is missing.              "},
    {"SYSCF.ANS         [System Config Screen]", "syscf.ans",
     "SYSCF.ANS      Is missing.              "},
    {"LANGUAGE.CFG      [VBBS String Configuration File]", "language.cfg",
     "LANGUAGE.CFG   Is missing.                                "},
}};

struct CopyCommand {
  std::string_view fixed_part;
  std::string InstallSettings::*destination;
  size_t manifest_index;  // the file it copies, whose listing row it marks
};

// In the order the copies run.
const std::array<CopyCommand, 7> kCopyCommands{{
    {"copy quilmod.str ", &InstallSettings::text_path, 1},
    {"copy quilmod.s ", &InstallSettings::text_path, 0},
    {"copy quilmod.v ", &InstallSettings::script_path, 2},
    {"copy quilmod.lit ", &InstallSettings::script_path, 3},
    {"copy quilmod.cod ", &InstallSettings::script_path, 4},
    {"copy syscf.ans ", &InstallSettings::script_path, 5},
    {"copy language.cfg ", &InstallSettings::main_path, 6},
}};

constexpr int kFirstListingRow = 3;
constexpr std::string_view kIsMissing = "Is missing.";
constexpr std::string_view kNotCopied = "Not copied.";

// The missing-file line with its verdict changed: the name up to column 16,
// "Not copied.", and the same blanks that cover the listing line.
std::string not_copied_line(const PackageFile& file) {
  std::string line(file.missing_line);
  line.replace(line.find(kIsMissing), kIsMissing.size(), kNotCopied);
  return line;
}

const std::array<std::string_view, 4> kCreditLines{{
    "Quillmod is freeware by KVR. Thank you for installing it.",
    "Compile QUILMOD.V with your VBBS script compiler before first use.",
    "Questions and bug reports: leave KVR a message on the support board.",
    "Enjoy the new Quillmod features on your board!",
}};

void show_settings(Installer& in) {
  Console& c = in.console;
  TextScreen& s = c.screen;
  statement(c, [&] { s.clear_window(); });
  for (const SettingRow& row : kSettingRows) in.settings.*row.field = row.default_value;
  in.missing_flag = false;
  statement(c, [&] { s.move_cursor(1, 1); });
  statement(c, [&] { s.set_colors(15, 1, kBorder); });
  statement(c, [&] { s.write_line(kTitle); });
  statement(c, [&] { s.set_colors(3, 0, kBorder); });
  statement(c, [&] { s.write_line(""); });
  statement(c, [&] { s.write_line("Note: This version is a GENERIC INSTALLATION"); });
  statement(c, [&] { s.set_colors(14, 0, kBorder); });
  statement(c, [&] { s.write_line("VBBS Version to install to: 6.14A"); });
  statement(c, [&] { s.move_cursor(4, 29); });
  statement(c, [&] { s.set_colors(12, 0, kBorder); });
  statement(c, [&] { s.write_line("6.14A"); });
  statement(c, [&] { s.set_colors(14, 0, kBorder); });
  for (const SettingRow& row : kSettingRows) statement(c, [&] { s.write_line(row.label); });
  statement(c, [&] { s.set_colors(12, 0, kBorder); });
  for (const SettingRow& row : kSettingRows) {
    statement(c, [&] { s.move_cursor(row.row, kValueColumn); });
    statement(c, [&] { s.write_line(in.settings.*row.field); });
  }
}

void edit_settings(Installer& in) {
  Console& c = in.console;
  TextScreen& s = c.screen;
  statement(c, [&] { s.set_colors(13, 1, kBorder); });
  for (const SettingRow& row : kSettingRows) {
    statement(c, [&] { s.move_cursor(row.row, kValueColumn); });
    statement(c, [&] { s.write_line(std::string(kBarWidth, ' ')); });
    statement(c, [&] { s.move_cursor(row.row, kValueColumn); });
    statement(c, [&] { in.settings.*row.field = read_value(c, ""); });
  }
  statement(c, [&] { s.set_colors(10, 0, kBorder); });
  for (const SettingRow& row : kSettingRows) {
    statement(c, [&] { s.move_cursor(row.row, kValueColumn); });
    statement(c, [&] { s.write_zoned(in.settings.*row.field); });
    statement(c, [&] { s.write_line("         "); });
  }
}

bool answer_is(const Installer& in, std::string_view text) {
  return compare_text(in.answer, text) == 0;
}

void confirm_settings(Installer& in) {
  Console& c = in.console;
  TextScreen& s = c.screen;
  statement(c, [&] { s.set_colors(11, 0, kBorder); });
  statement(c, [&] { s.write_line(""); });
  statement(c, [&] { in.answer = read_value(c, "Does this look correct? (Y/N):"); });
  if (answer_is(in, "Y") || answer_is(in, "y")) return;
  for (;;) {
    edit_settings(in);
    statement(c, [&] { s.set_colors(11, 0, kBorder); });
    statement(c, [&] { s.write_line(""); });
    statement(c, [&] { in.answer = read_value(c, "Does this look correct now? (Y/N):"); });
    if (!answer_is(in, "N") && !answer_is(in, "n")) return;
  }
}

// Counts the running command as failed and marks its file's listing row in
// light red, then gives the progress dots their yellow back.
void mark_not_copied(Installer& in) {
  Console& c = in.console;
  TextScreen& s = c.screen;
  const size_t k = kCopyCommands[in.running_command].manifest_index;
  ++in.failed_commands;
  statement(c, [&] { s.set_colors(12, 0, kBorder); });
  statement(c, [&] { s.move_cursor(kFirstListingRow + static_cast<int>(k), 1); });
  statement(c, [&] { s.write_line(not_copied_line(kManifest[k])); });
  statement(c, [&] { s.set_colors(14, 0, kBorder); });
}

// Runs for every failure once the package check has set the trap. In the
// check it marks the file being probed; in the copy phase a command that
// could not be run is reported as such instead of as a missing file.
void missing_file_handler(Console& c, void* state) {
  Installer& in = *static_cast<Installer*>(state);
  TextScreen& s = c.screen;
  if (in.phase == Phase::copying) {
    std::string message = "Cannot run: " + in.running_line;
    message.resize(kScreenColumns, ' ');
    statement(c, [&] { s.set_colors(12, 0, kBorder); });
    statement(c, [&] { s.move_cursor(12, 1); });
    statement(c, [&] { s.write_text(message); });
    mark_not_copied(in);
    resume_next(c);
    return;
  }
  in.missing_flag = true;
  statement(c, [&] { s.set_colors(12, 0, kBorder); });
  statement(c, [&] { s.move_cursor(in.probe_index + 2, 1); });
  statement(c, [&] { s.write_line(kManifest[in.probe_index - 1].missing_line); });
  resume_next(c);
}

// Returns false when a file is missing: the run then ends.
bool check_package(Installer& in) {
  Console& c = in.console;
  TextScreen& s = c.screen;
  statement(c, [&] { s.set_text_window(2, 20); });
  statement(c, [&] { s.clear_window(); });
  statement(c, [&] { s.move_cursor(2, 1); });
  statement(c, [&] { s.set_colors(14, 0, kBorder); });
  statement(c, [&] { s.write_line("The following files should be in the current directory:"); });
  statement(c, [&] { s.set_colors(10, 0, kBorder); });
  for (const PackageFile& file : kManifest) statement(c, [&] { s.write_line(file.listing); });
  set_failure_trap(c, missing_file_handler, &in);
  for (int k = 1; k <= static_cast<int>(kManifest.size()); ++k) {
    in.probe_index = k;
    probe_file(c, kManifest[k - 1].probe_name);
  }
  if (!in.missing_flag) return true;
  statement(c, [&] { s.write_line(""); });
  statement(c, [&] { s.write_line("It seems that one or more files are missing."); });
  statement(c, [&] { s.write_line("Please check your files and run again."); });
  return false;
}

void copy_package(Installer& in) {
  Console& c = in.console;
  TextScreen& s = c.screen;
  std::array<std::string, kCopyCommands.size()> lines;
  for (size_t i = 0; i < lines.size(); ++i)
    lines[i] = std::string(kCopyCommands[i].fixed_part) + in.settings.*kCopyCommands[i].destination;
  in.phase = Phase::copying;
  statement(c, [&] { s.write_line(""); });
  statement(c, [&] { s.set_colors(14, 0, kBorder); });
  statement(c, [&] { s.write_line("Copying."); });
  for (size_t i = 0; i < lines.size(); ++i) {
    in.running_command = i;
    in.running_line = lines[i];
    statement(c, [&] {
      run_command(c, lines[i]);
      if (c.last_command_status != 0) mark_not_copied(in);
    });
    statement(c, [&] { s.move_cursor(11, 9 + static_cast<int>(i)); });
    statement(c, [&] { s.write_line("."); });
  }
  statement(c, [&] { s.write_line(""); });
  if (in.failed_commands == 0) {
    statement(c, [&] { s.set_colors(11, 0, kBorder); });
    statement(c, [&] { s.write_line("\aAll Done!"); });
  } else {
    // A copy that did not succeed is never reported as done.
    std::string failed = "\aCopy failed for " + std::to_string(in.failed_commands) + " of " +
                         std::to_string(lines.size()) + " files.";
    statement(c, [&] { s.set_colors(12, 0, kBorder); });
    statement(c, [&] { s.write_line(failed); });
  }
  statement(c, [&] { s.set_colors(13, 0, kBorder); });
  for (std::string_view line : kCreditLines) statement(c, [&] { s.write_line(line); });
}

}  // namespace

void run_installer(Console& console) {
  Installer in{console, {}, {}, false, 0, Phase::checking, 0, {}, 0};
  show_settings(in);
  confirm_settings(in);
  if (!check_package(in)) return;
  copy_package(in);
}

}  // namespace qm
