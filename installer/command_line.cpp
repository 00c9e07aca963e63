#include "installer/command_line.h"

#include <optional>

namespace qm {

namespace {

constexpr std::string_view kProgramName = "quillmod-install";

constexpr std::string_view kUsage =
    "Usage: quillmod-install [--help | --version]\n"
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
    "  --help, -h   this text\n"
    "  --version    the version\n"
    "\n"
    "More in: man quillmod-install\n";

// An option the installer knows, by its long name and its letter (0: none).
struct OptionRow {
  std::string_view long_name;
  char letter;
  CommandLine::Request request;
};
constexpr OptionRow kOptions[] = {
    {"help", 'h', CommandLine::Request::usage},
    {"version", 0, CommandLine::Request::version},
};

std::optional<OptionRow> option_named(std::string_view long_name) {
  for (const OptionRow& row : kOptions)
    if (row.long_name == long_name) return row;
  return std::nullopt;
}

std::optional<OptionRow> option_lettered(char letter) {
  for (const OptionRow& row : kOptions)
    if (row.letter != 0 && row.letter == letter) return row;
  return std::nullopt;
}

CommandLine usage_error(std::string error) {
  return CommandLine{.request = CommandLine::Request::usage_error, .error = std::move(error)};
}

}  // namespace

// Read in order, as getopt_long does: the first of --help and --version
// answers, and the first argument that is wrong before it is the error.
CommandLine read_command_line(const std::vector<std::string_view>& arguments) {
  CommandLine line;
  bool options_ended = false;
  for (std::string_view argument : arguments) {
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
      option = option_named(name.substr(0, equals));
      if (!option) return usage_error("unrecognized option '" + std::string(argument) + "'");
      if (equals != std::string_view::npos)
        return usage_error("option '--" + std::string(option->long_name) +
                           "' doesn't allow an argument");
    } else {
      // Letters may be grouped (-hh); the first one unknown is the error.
      for (char letter : argument.substr(1)) {
        std::optional<OptionRow> lettered = option_lettered(letter);
        if (!lettered) return usage_error("invalid option -- '" + std::string(1, letter) + "'");
        if (!option) option = lettered;
      }
    }
    if (line.request == CommandLine::Request::run) line.request = option->request;
    if (line.request == CommandLine::Request::usage ||
        line.request == CommandLine::Request::version)
      return line;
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
