/*
 * Turns the argument list into a CommandLine and builds the usage, version and error texts as
 * strings, leaving the writing and the exit status to the caller. read_command_line walks the
 * arguments once and looks each option up in one table, by long name or by letter. A row with a
 * member pointer stores a value in the settings, and a row without one sets the request. A wrong
 * argument ends the walk with a fresh CommandLine holding just the error, so settings read before
 * it are dropped.
 */
#include "installer/command_line.h"

#include <optional>

namespace qm {

namespace {

constexpr std::string_view kProgramName = "quillmod-install";

// Written by hand, not built from kOptions or kProgramName: a new option or another program name
// has to be changed here too.
constexpr std::string_view kUsage =
    "Usage: quillmod-install [--help | --version]\n"
    "       quillmod-install [--yes | --check] [--system-name=NAME]\n"
    "           [--text-path=PATH] [--script-path=PATH] [--main-path=PATH]\n"
    "\n"
    "Installs the Quillmod add-on scripts into a VBBS 6.14A board. A full-screen\n"
    "program for an 80x25 terminal: it shows the installation settings, lets you\n"
    "edit them, checks the package files and copies each to the board's folders.\n"
    "\n"
    "Run it in the folder that holds the seven package files: quilmod.s,\n"
    "quilmod.str, quilmod.v, quilmod.lit, quilmod.cod, syscf.ans, language.cfg.\n"
    "Answer y and Enter to install with the settings shown, anything else to edit.\n"
    "\n"
    "Environment:\n"
    "  DOS_DRIVE_C  the folder that stands for drive C: (so for every letter),\n"
    "               for example DOS_DRIVE_C=/srv/vbbs\n"
    "  COMSPEC      the command interpreter for the copies (default: the bundled\n"
    "               quillmod-command beside the installer)\n"
    "  TERM         the terminal type; NO_COLOR  no colours\n"
    "  NO87         a text written after each command\n"
    "  ESCDELAY     how many milliseconds a lone Esc waits for the rest of a key\n"
    "  COLORTERM    truecolor or 24bit: the terminal shows the bright colours\n"
    "\n"
    "Options:\n"
    "  --yes        install with the settings shown, without the screen or a\n"
    "               question: one line for each file on standard output\n"
    "  --check      check the package files and the folders, copy nothing\n"
    "  --system-name, --text-path, --script-path, --main-path VALUE\n"
    "               a setting instead of its default; the paths are DOS paths\n"
    "               as typed on the screen (C:\\VBBS\\TXT)\n"
    "  --help, -h   this text\n"
    "  --version    the version\n"
    "\n"
    "Exit status with --yes and --check: 0 every file copied (or nothing to\n"
    "refuse), 1 a package file missing or a copy failed (or refused), 2 a usage\n"
    "error. The full-screen run ends with 0.\n"
    "\n"
    "More in: man quillmod-install\n";

// An option the installer knows, by its long name and its letter (0: none):
// a request, or a setting that takes a value.
struct OptionRow {
  std::string_view long_name;
  char letter;
  // Not read for a row that takes a value, since the loop moves on before it looks at the request.
  CommandLine::Request request;
  // Null for a plain request; non-null is what makes the parser take a value.
  std::optional<std::string> GivenSettings::*setting;
};
constexpr OptionRow kOptions[] = {
    {"help", 'h', CommandLine::Request::usage, nullptr},
    {"version", 0, CommandLine::Request::version, nullptr},
    {"yes", 0, CommandLine::Request::install, nullptr},
    {"check", 0, CommandLine::Request::check, nullptr},
    {"system-name", 0, CommandLine::Request::run, &GivenSettings::system_name},
    {"text-path", 0, CommandLine::Request::run, &GivenSettings::text_path},
    {"script-path", 0, CommandLine::Request::run, &GivenSettings::script_path},
    {"main-path", 0, CommandLine::Request::run, &GivenSettings::main_path},
};

// Matches whole names only, so a shortened "--sys" is unrecognized.
std::optional<OptionRow> option_named(std::string_view long_name) {
  for (const OptionRow& row : kOptions)
    if (row.long_name == long_name) return row;
  return std::nullopt;
}

// The test for 0 keeps rows without a letter from matching a zero character.
std::optional<OptionRow> option_lettered(char letter) {
  for (const OptionRow& row : kOptions)
    if (row.letter != 0 && row.letter == letter) return row;
  return std::nullopt;
}

CommandLine usage_error(std::string error) {
  return CommandLine{.request = CommandLine::Request::usage_error, .error = std::move(error)};
}

std::string quoted_option(const OptionRow& option) {
  return "'--" + std::string(option.long_name) + "'";
}

bool answers_at_once(CommandLine::Request request) {
  return request == CommandLine::Request::usage || request == CommandLine::Request::version;
}

}  // namespace

// Read in order, as getopt_long does: the first of --help and --version
// answers, and the first argument that is wrong before it is the error.
CommandLine read_command_line(const std::vector<std::string_view>& arguments) {
  CommandLine line;
  bool options_ended = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Refuses plain words, an empty argument and a lone "-". After "--" whatever follows is
    // refused as well, so "--" can only come last.
    if (options_ended || argument.size() < 2 || argument[0] != '-')
      return usage_error("unexpected argument '" + std::string(argument) + "'");
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    std::optional<OptionRow> option;
    if (argument[1] == '-') {
      std::string_view name = argument.substr(2);
      const size_t equals = name.find('=');
      // Without "=", equals is npos and substr takes the whole name. The split is at the first
      // "=": "--system-name=A=B" gives the value "A=B".
      option = option_named(name.substr(0, equals));
      if (!option) return usage_error("unrecognized option '" + std::string(argument) + "'");
      if (option->setting) {
        // The value after "=", or the next argument whatever it holds.
        if (equals != std::string_view::npos) {
          line.settings.*option->setting = std::string(name.substr(equals + 1));
        } else if (i + 1 < arguments.size()) {
          // Stepping i keeps the value from being read as an option: "--text-path --yes" stores
          // "--yes" as the path. A repeated setting keeps its last value.
          line.settings.*option->setting = std::string(arguments[++i]);
        } else {
          return usage_error("option " + quoted_option(*option) + " requires an argument");
        }
        // Leaves line.request alone, so settings combine with --yes or --check in either order.
        continue;
      }
      if (equals != std::string_view::npos)
        return usage_error("option " + quoted_option(*option) + " doesn't allow an argument");
    } else {
      // Letters may be grouped (-hh); the first one unknown is the error.
      for (char letter : argument.substr(1)) {
        std::optional<OptionRow> lettered = option_lettered(letter);
        if (!lettered) return usage_error("invalid option -- '" + std::string(1, letter) + "'");
        // The first letter decides, but the loop still checks the rest: "-hx" is an error. At
        // least one letter follows the dash, so option is set after the loop.
        if (!option) option = lettered;
      }
    }
    // Later arguments stay unread: "--help --bogus" shows the usage, while "--bogus --help" is an
    // error.
    if (answers_at_once(option->request)) {
      line.request = option->request;
      return line;
    }
    // Just install and check get this far. Repeating the same one passes; "--yes --check" finds
    // install already set and fails.
    if (line.request != CommandLine::Request::run && line.request != option->request)
      return usage_error("options '--yes' and '--check' exclude each other");
    line.request = option->request;
  }
  return line;
}

std::string usage_text() { return std::string(kUsage); }

std::string version_text(std::string_view version) {
  return std::string(kProgramName) + " " + std::string(version) + "\n";
}

std::string usage_error_text(std::string_view error) {
  std::string text(kProgramName);
  text += ": ";
  text += error;
  text += "\nTry '";
  text += kProgramName;
  text += " --help' for more information.\n";
  return text;
}

}  // namespace qm
