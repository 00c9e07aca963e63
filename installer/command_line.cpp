/*
 * Decides from the argument list alone whether a run ends with a text or goes ahead. The whole
 * list is searched for each option in turn, and the result is an owned string or nothing. Writing
 * it out is left to the caller.
 */
#include "installer/command_line.h"

#include <algorithm>

namespace qm {

namespace {

// The adjacent literals join into one text, so each line needs its own \n; the caller writes it
// out unchanged.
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

// Matches whole arguments, case included: "--help=all" or "--HELP" does not count as "--help".
bool given(const std::vector<std::string_view>& arguments, std::string_view option) {
  return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

}  // namespace

std::optional<std::string> command_line_answer(const std::vector<std::string_view>& arguments,
                                               std::string_view version) {
  // Tested before the version, so "--version --help" gives the usage whatever the order.
  if (given(arguments, "--help") || given(arguments, "-h")) return std::string(kUsage);
  // The view becomes a string first because + cannot join a literal to a string_view.
  if (given(arguments, "--version")) return "quillmod-install " + std::string(version) + "\n";
  // An empty list also ends here.
  return std::nullopt;
}

}  // namespace qm
