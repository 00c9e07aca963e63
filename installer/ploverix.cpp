// The Quillmod installer: settings screen, confirmation and editing, package
// check, copying and completion. One straight pass; every console call is
// its own statement, so that a failure resumes with the statement after it.
#include "installer/ploverix.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/line_input.h"
#include "console/probe_and_command.h"
#include "platform/text/pc_colours.h"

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
  const GivenSettings& given;
  InstallSettings settings{};
  std::string answer{};
  bool missing_flag = false;
  int probe_index = 0;
  // What the missing-file handler needs in the copy phase.
  Phase phase = Phase::checking;
  size_t running_command = 0;  // index in kCopyCommands
  int failed_commands = 0;
  bool refusal_on_screen = false;  // row 12 shows the installer's own line
};

constexpr int kBorder = kRed;  // checked, never shown on a terminal

// Where the screens write, by row and column.
constexpr int kTitleRow = 1;
// The version line, whose number is written again over itself in light red.
constexpr int kVersionRow = 4;
constexpr std::string_view kVersionLine = "VBBS Version to install to: 6.14A";
constexpr std::string_view kVersion = kVersionLine.substr(kVersionLine.rfind(' ') + 1);
constexpr int kVersionColumn = static_cast<int>(kVersionLine.size() - kVersion.size()) + 1;
constexpr int kValueColumn = 29;  // the settings' values and their edit fields
constexpr int kBarWidth = 23;
constexpr int kBlanksAfterValue = 9;  // written after each value the redisplay shows
// From the package check on, clearing and scrolling keep to these rows.
constexpr int kInstallWindowTop = 2;
constexpr int kInstallWindowBottom = 20;
constexpr int kListingHeadingRow = kInstallWindowTop;
constexpr int kProgressRow = 11;
constexpr std::string_view kCopying = "Copying.";  // on kProgressRow, a dot after it per command
constexpr int kFirstDotColumn = static_cast<int>(kCopying.size()) + 1;
constexpr int kCommandMessageRow = 12;  // where each command writes, and the installer's refusals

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

// The defaults, with the settings given from outside in their place.
InstallSettings settings_with(const GivenSettings& given) {
  InstallSettings settings;
  for (const SettingRow& row : kSettingRows) settings.*row.field = row.default_value;
  const std::pair<const std::optional<std::string>&, std::string&> overrides[] = {
      {given.system_name, settings.system_name},
      {given.text_path, settings.text_path},
      {given.script_path, settings.script_path},
      {given.main_path, settings.main_path},
  };
  for (const auto& [value, setting] : overrides)
    if (value) setting = *value;
  return settings;
}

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
  int file;  // the file it copies, counted 1 to 7 as probe_index counts
};

// In the order the copies run.
const std::array<CopyCommand, 7> kCopyCommands{{
    {"copy quilmod.str ", &InstallSettings::text_path, 2},
    {"copy quilmod.s ", &InstallSettings::text_path, 1},
    {"copy quilmod.v ", &InstallSettings::script_path, 3},
    {"copy quilmod.lit ", &InstallSettings::script_path, 4},
    {"copy quilmod.cod ", &InstallSettings::script_path, 5},
    {"copy syscf.ans ", &InstallSettings::script_path, 6},
    {"copy language.cfg ", &InstallSettings::main_path, 7},
}};

// Manifest row k (1 to 7) and the screen row that lists it: the listing
// line, its missing-file mark and its not-copied mark all go there.
const PackageFile& package_file(int k) { return kManifest[static_cast<size_t>(k - 1)]; }
constexpr int kFirstListingRow = kListingHeadingRow + 1;
constexpr int listing_row(int k) { return kFirstListingRow + k - 1; }
constexpr std::string_view kIsMissing = "Is missing.";
constexpr std::string_view kTooManyOpenFiles = "Too many open files.";
constexpr std::string_view kNotCopied = "Not copied.";

constexpr std::string_view kCutMark = "...";

// A line cut at the row's end, its end marked as cut.
std::string fitted_to_row(std::string line) {
  if (line.size() > kScreenColumns)
    line.replace(kScreenColumns - kCutMark.size(), std::string::npos, kCutMark);
  return line;
}

// The missing-file line with its verdict changed: the name up to column 16,
// "Not copied." and the reason after it, cut at the row's end.
std::string not_copied_line(const PackageFile& file, std::string_view reason) {
  std::string line(file.missing_line.substr(0, file.missing_line.find(kIsMissing)));
  line += kNotCopied;
  if (!reason.empty()) {
    line += ' ';
    line += reason;
  }
  return fitted_to_row(std::move(line));
}

// The mark of a file the probe could not open: "Is missing.", or where the
// program had no descriptor left to open it with, that reason instead (the
// file may well be there), over the same listing line.
std::string probe_failure_line(const PackageFile& file, int error_number) {
  std::string line(file.missing_line);
  if (error_number == error::too_many_files)
    line.replace(line.find(kIsMissing), kIsMissing.size(), kTooManyOpenFiles);
  return line;
}

// The closing line rings the bell and covers its row: an interpreter's
// line that ran on into this row leaves nothing behind it.
void write_closing_line(TextScreen& screen, std::string_view text) {
  std::string line(1, '\a');
  line.append(text);
  screen.write_line_over_row(line);
}

const std::array<std::string_view, 4> kCreditLines{{
    "Quillmod is freeware by KVR. Thank you for installing it.",
    "Compile QUILMOD.V with your VBBS script compiler before first use.",
    "Questions and bug reports: leave KVR a message on the support board.",
    "Enjoy the new Quillmod features on your board!",
}};

void show_settings(Installer& installer) {
  Console& console = installer.console;
  TextScreen& screen = console.screen;
  statement(console, [&] { screen.clear_window(); });
  installer.settings = settings_with(installer.given);
  installer.missing_flag = false;
  statement(console, [&] { screen.move_cursor(kTitleRow, 1); });
  statement(console, [&] { screen.set_colors(kBrightWhite, kBlue, kBorder); });
  statement(console, [&] { screen.write_line(kTitle); });
  statement(console, [&] { screen.set_colors(kCyan, kBlack, kBorder); });
  statement(console, [&] { screen.write_line(""); });
  statement(console, [&] { screen.write_line("Note: This version is a GENERIC INSTALLATION"); });
  statement(console, [&] { screen.set_colors(kYellow, kBlack, kBorder); });
  statement(console, [&] { screen.write_line(kVersionLine); });
  statement(console, [&] { screen.move_cursor(kVersionRow, kVersionColumn); });
  statement(console, [&] { screen.set_colors(kLightRed, kBlack, kBorder); });
  statement(console, [&] { screen.write_line(kVersion); });
  statement(console, [&] { screen.set_colors(kYellow, kBlack, kBorder); });
  for (const SettingRow& row : kSettingRows)
    statement(console, [&] { screen.write_line(row.label); });
  statement(console, [&] { screen.set_colors(kLightRed, kBlack, kBorder); });
  for (const SettingRow& row : kSettingRows) {
    statement(console, [&] { screen.move_cursor(row.row, kValueColumn); });
    statement(console, [&] { screen.write_line(installer.settings.*row.field); });
  }
}

void edit_settings(Installer& installer) {
  Console& console = installer.console;
  TextScreen& screen = console.screen;
  statement(console, [&] { screen.set_colors(kLightMagenta, kBlue, kBorder); });
  for (const SettingRow& row : kSettingRows) {
    statement(console, [&] { screen.move_cursor(row.row, kValueColumn); });
    statement(console, [&] { screen.write_line(std::string(kBarWidth, ' ')); });
    statement(console, [&] { screen.move_cursor(row.row, kValueColumn); });
    statement(console, [&] { installer.settings.*row.field = read_value(console, ""); });
  }
  statement(console, [&] { screen.set_colors(kLightGreen, kBlack, kBorder); });
  for (const SettingRow& row : kSettingRows) {
    statement(console, [&] { screen.move_cursor(row.row, kValueColumn); });
    statement(console, [&] { screen.write_zoned(installer.settings.*row.field); });
    statement(console, [&] { screen.write_line(std::string(kBlanksAfterValue, ' ')); });
  }
}

bool answer_is(const Installer& installer, std::string_view text) {
  return compare_text(installer.answer, text) == 0;
}

void confirm_settings(Installer& installer) {
  Console& console = installer.console;
  TextScreen& screen = console.screen;
  statement(console, [&] { screen.set_colors(kLightCyan, kBlack, kBorder); });
  statement(console, [&] { screen.write_line(""); });
  statement(console,
            [&] { installer.answer = read_value(console, "Does this look correct? (Y/N):"); });
  if (answer_is(installer, "Y") || answer_is(installer, "y")) return;
  for (;;) {
    edit_settings(installer);
    statement(console, [&] { screen.set_colors(kLightCyan, kBlack, kBorder); });
    statement(console, [&] { screen.write_line(""); });
    statement(console, [&] {
      installer.answer = read_value(console, "Does this look correct now? (Y/N):");
    });
    if (!answer_is(installer, "N") && !answer_is(installer, "n")) return;
  }
}

// Counts the running command as failed and marks its file's listing row in
// light red with the reason, over the whole row, then gives the progress
// dots their yellow back.
void mark_not_copied(Installer& installer, std::string_view reason) {
  Console& console = installer.console;
  TextScreen& screen = console.screen;
  const int file = kCopyCommands[installer.running_command].file;
  ++installer.failed_commands;
  statement(console, [&] { screen.set_colors(kLightRed, kBlack, kBorder); });
  statement(console, [&] { screen.move_cursor(listing_row(file), 1); });
  statement(console,
            [&] { screen.write_line_over_row(not_copied_line(package_file(file), reason)); });
  statement(console, [&] { screen.set_colors(kYellow, kBlack, kBorder); });
}

// Why a copy into a destination in this state is not tried; nothing for a
// folder, or where the drives cannot tell (the command then runs and its
// interpreter reports).
struct RefusalText {
  FolderState state;
  std::string_view text;
};
constexpr RefusalText kRefusalTexts[] = {
    {FolderState::not_found, "Folder not found: "},
    {FolderState::not_a_folder, "Not a folder: "},
    {FolderState::not_a_folder_name, "Not a folder name: "},
    {FolderState::ambiguous, "More than one folder matches "},
};

// A copy that failed says why on its last line but its count ("        0
// file(s) copied"): that line is its reason.
bool is_copy_count(std::string_view line) {
  constexpr std::string_view kCount = " file(s) copied";
  const size_t digits = line.find_first_not_of("0123456789");
  return digits > 0 && digits != std::string_view::npos && line.substr(digits) == kCount;
}

std::string failure_reason(const std::vector<std::string>& lines) {
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    if (!is_copy_count(*line)) return *line;
  return {};
}

// An empty setting (or one of blanks) would leave the copy without a
// destination: the file would be copied onto itself.
constexpr std::string_view kNoFolderGiven = "No folder given";
bool no_folder_given(std::string_view destination) {
  return destination.find_first_not_of(' ') == std::string_view::npos;
}

std::optional<std::string_view> destination_refusal(FolderState state) {
  for (const RefusalText& row : kRefusalTexts)
    if (row.state == state) return row.text;
  return std::nullopt;
}

// Why the copy to this destination is not tried, or nullopt: an empty
// setting, or what the drives tell of the folder. Never raises.
std::optional<std::string> copy_refusal(Console& console, const std::string& destination) {
  if (no_folder_given(destination)) return std::string(kNoFolderGiven);
  if (std::optional<std::string_view> refusal =
          destination_refusal(folder_state(console, destination)))
    return std::string(*refusal) + destination;
  return std::nullopt;
}

// The seven command lines, in the order they run.
std::array<std::string, kCopyCommands.size()> command_lines(const InstallSettings& settings) {
  std::array<std::string, kCopyCommands.size()> lines;
  for (size_t i = 0; i < lines.size(); ++i)
    lines[i] = std::string(kCopyCommands[i].fixed_part) + settings.*kCopyCommands[i].destination;
  return lines;
}

// One light-red line on row 12, where the interpreter's message would
// stand, cut to the row and blanks after it over what was there; then the
// file is marked as not copied, with the same reason. Redirected output
// (and a line terminal) gets the file's line alone.
void show_copy_refusal(Installer& installer, const std::string& message) {
  Console& console = installer.console;
  TextScreen& screen = console.screen;
  if (!screen.output_redirected()) {
    statement(console, [&] { screen.set_colors(kLightRed, kBlack, kBorder); });
    statement(console, [&] { screen.move_cursor(kCommandMessageRow, 1); });
    statement(console, [&] { screen.write_line_over_row(fitted_to_row(message)); });
    installer.refusal_on_screen = true;
  }
  mark_not_copied(installer, message);
}

// The next command writes from row 12, column 1: a shorter line of its
// own would leave the end of the installer's line standing after it.
void blank_refusal(Installer& installer) {
  if (!installer.refusal_on_screen) return;
  installer.refusal_on_screen = false;
  statement(installer.console, [&] { installer.console.screen.blank_rest_of_row(); });
}

// Runs for every failure once the package check has set the trap. In the
// check it marks the file being probed; in the copy phase a command that
// could not be run is reported as such instead of as a missing file.
void missing_file_handler(Console& console, void* state) {
  Installer& installer = *static_cast<Installer*>(state);
  TextScreen& screen = console.screen;
  if (installer.phase == Phase::copying) {
    show_copy_refusal(installer, "Cannot run: " + console.last_command_failure);
    resume_next(console);
    return;
  }
  installer.missing_flag = true;
  statement(console, [&] { screen.set_colors(kLightRed, kBlack, kBorder); });
  statement(console, [&] { screen.move_cursor(listing_row(installer.probe_index), 1); });
  const std::string mark =
      probe_failure_line(package_file(installer.probe_index), console.trap.error_number);
  statement(console, [&] { screen.write_line(mark); });
  resume_next(console);
}

// Returns false when a file is missing: the run then ends.
bool check_package(Installer& installer) {
  Console& console = installer.console;
  TextScreen& screen = console.screen;
  statement(console, [&] { screen.set_text_window(kInstallWindowTop, kInstallWindowBottom); });
  statement(console, [&] { screen.clear_window(); });
  statement(console, [&] { screen.move_cursor(kListingHeadingRow, 1); });
  statement(console, [&] { screen.set_colors(kYellow, kBlack, kBorder); });
  statement(console,
            [&] { screen.write_line("The following files should be in the current directory:"); });
  statement(console, [&] { screen.set_colors(kLightGreen, kBlack, kBorder); });
  for (const PackageFile& file : kManifest)
    statement(console, [&] { screen.write_line(file.listing); });
  set_failure_trap(console, missing_file_handler, &installer);
  for (int probe = 1; probe <= static_cast<int>(kManifest.size()); ++probe) {
    installer.probe_index = probe;
    probe_file(console, package_file(probe).probe_name);
  }
  if (!installer.missing_flag) return true;
  statement(console, [&] { screen.write_line(""); });
  statement(console, [&] { screen.write_line("It seems that one or more files are missing."); });
  statement(console, [&] { screen.write_line("Please check your files and run again."); });
  return false;
}

void copy_package(Installer& installer) {
  Console& console = installer.console;
  TextScreen& screen = console.screen;
  const std::array<std::string, kCopyCommands.size()> lines = command_lines(installer.settings);
  installer.phase = Phase::copying;
  statement(console, [&] { screen.write_line(""); });
  statement(console, [&] { screen.set_colors(kYellow, kBlack, kBorder); });
  statement(console, [&] { screen.write_line(kCopying); });
  for (size_t i = 0; i < lines.size(); ++i) {
    installer.running_command = i;
    const std::string& destination = installer.settings.*kCopyCommands[i].destination;
    std::optional<std::string> refusal;
    statement(console, [&] { refusal = copy_refusal(console, destination); });
    if (refusal) {
      show_copy_refusal(installer, *refusal);
    } else {
      blank_refusal(installer);
      statement(console, [&] {
        run_command(console, lines[i]);
        if (console.last_command_status != 0)
          mark_not_copied(installer, failure_reason(console.last_command_lines));
      });
    }
    statement(console,
              [&] { screen.move_cursor(kProgressRow, kFirstDotColumn + static_cast<int>(i)); });
    statement(console, [&] { screen.write_line("."); });
  }
  statement(console, [&] { screen.write_line(""); });
  if (installer.failed_commands == 0) {
    statement(console, [&] { screen.set_colors(kLightCyan, kBlack, kBorder); });
    statement(console, [&] { write_closing_line(screen, "All Done!"); });
  } else {
    // A copy that did not succeed is never reported as done.
    std::string failed = "Copy failed for " + std::to_string(installer.failed_commands) + " of " +
                         std::to_string(lines.size()) + " files.";
    statement(console, [&] { screen.set_colors(kLightRed, kBlack, kBorder); });
    statement(console, [&] { write_closing_line(screen, failed); });
  }
  statement(console, [&] { screen.set_colors(kLightMagenta, kBlack, kBorder); });
  for (std::string_view line : kCreditLines) statement(console, [&] { screen.write_line(line); });
}

// ------------------------------------------------------------ without the screen

void write_plain_line(Console& console, std::string_view text) {
  console.platform.write_text_to_standard_output(std::string(text) + "\n");
}

// The package check's probe, without its marks: 0 when the file opens, else
// the error it raised.
int package_probe_error(Console& console, std::string_view name) {
  try {
    open_for_reading(console, name, 1);
  } catch (const ProgramError& error) {
    return error.number;
  }
  close_file(console, 1);
  return 0;
}

// The copy that `line` makes: nullopt when it was made, else why not (""
// when the command said nothing but its count).
std::optional<std::string> copy_without_screen(Console& console, const std::string& line) {
  try {
    run_command(console, line);
  } catch (const ProgramError&) {
    return "Cannot run: " + console.last_command_failure;
  }
  if (console.last_command_status == 0) return std::nullopt;
  return failure_reason(console.last_command_lines);
}

}  // namespace

int run_without_screen(Console& console, bool copying, const GivenSettings& given) {
  const InstallSettings settings = settings_with(given);
  bool missing = false;
  for (const PackageFile& file : kManifest) {
    const int error = package_probe_error(console, file.probe_name);
    if (error == 0) continue;
    // As the listing marks it: the file may be there, but no descriptor was left.
    const std::string_view verdict = error == error::too_many_files ? kTooManyOpenFiles : "missing";
    write_plain_line(console, std::string(file.probe_name) + ": " + std::string(verdict));
    missing = true;
  }
  if (missing) {
    write_plain_line(console, "It seems that one or more files are missing.");
    return 1;
  }
  const std::array<std::string, kCopyCommands.size()> lines = command_lines(settings);
  int failed = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const CopyCommand& command = kCopyCommands[i];
    const std::string& destination = settings.*command.destination;
    std::optional<std::string> reason = copy_refusal(console, destination);
    if (!reason && copying) reason = copy_without_screen(console, lines[i]);
    std::string outcome = reason ? "not copied" : copying ? "copied" : "to be copied";
    if (reason && !reason->empty()) outcome += ": " + *reason;
    if (reason) ++failed;
    write_plain_line(console, std::string(package_file(command.file).probe_name) + " -> " +
                                  destination + ": " + outcome);
  }
  const std::string files = " of " + std::to_string(lines.size()) + " files.";
  if (copying)
    write_plain_line(
        console, failed == 0 ? "All Done!" : "Copy failed for " + std::to_string(failed) + files);
  else
    write_plain_line(console, failed == 0 ? "Nothing to refuse."
                                          : "Copy refused for " + std::to_string(failed) + files);
  return failed == 0 ? 0 : 1;
}

void run_installer(Console& console) { run_installer_with(console, GivenSettings{}); }

void run_installer_with(Console& console, const GivenSettings& given) {
  Installer installer{.console = console, .given = given};
  show_settings(installer);
  confirm_settings(installer);
  if (!check_package(installer)) return;
  copy_package(installer);
}

}  // namespace qm
