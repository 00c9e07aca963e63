/*
 * Turns the program's arguments into one command line, splits it into words and hands those after
 * the command name to run_copy, whose result becomes the exit status. Replies go through Output,
 * which gathers bytes and passes them to its descriptor once 64 KiB are pending. Nothing here
 * flushes at the end, so the caller must call flush() after run_interpreter or the last piece
 * stays in memory.
 */
#include "interpreter/command.h"

#include "platform/dos/dos_names.h"
#include "platform/posix/posix_io.h"

namespace qm {

namespace {

constexpr std::string_view kBanner = "Quillmod command interpreter: runs one copy command given after /C.";

constexpr std::string_view kUsageLines[] = {
    "Runs one command and ends.",
    "",
    "QUILLMOD-COMMAND /C command-line",
    "",
    "Known command:",
    "  COPY source [destination]",
};

// --help and -h: the usage in the Linux convention, with LF line ends.
constexpr std::string_view kLinuxUsage =
    "Usage: quillmod-command /C COMMAND-LINE\n"
    "\n"
    "Runs one command line and ends: the command interpreter the Quillmod\n"
    "installer runs its copies with. It knows one command:\n"
    "\n"
    "  COPY source [destination]\n"
    "\n"
    "Names are DOS names; the drive letters are the folders named by\n"
    "DOS_DRIVE_C, DOS_DRIVE_D and so on.\n"
    "\n"
    "  /?           the usage in the old form\n"
    "  --help, -h   this text\n"
    "  --version    the version\n"
    "\n"
    "More in: man quillmod-command\n";

constexpr std::string_view kBadCommand = "Bad command or file name";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Only the first two characters count, so "/Ccopy" passes too; the length check also keeps the
// caller's substr(2) in range.
bool is_run_switch(std::string_view argument) {
  return argument.size() >= 2 && argument[0] == '/' && (argument[1] == 'C' || argument[1] == 'c');
}

// Handed on at this size, so that a large file shown on CON never stays in
// memory whole.
constexpr std::size_t kOutputPiece = 64 * 1024;

}  // namespace

void Output::write(std::string_view bytes) {
  if (lost_) return;
  pending_ += bytes;
  if (fd_ >= 0 && pending_.size() >= kOutputPiece) flush();
}

// Without a descriptor it returns before the clear, so text() still holds everything. After a
// failed write the pending bytes are dropped and lost_ makes later writes do nothing, while the
// command runs on.
void Output::flush() {
  if (fd_ < 0) return;
  if (!lost_ && !pending_.empty() && write_all(fd_, pending_) != 0) lost_ = true;
  pending_.clear();
}

void write_line(Output& out, std::string_view text) {
  out.write(text);
  out.write("\r\n");
}

std::optional<std::string> command_line_from_arguments(const std::vector<std::string>& arguments) {
  if (arguments.empty() || !is_run_switch(arguments[0])) return std::nullopt;
  // "/Ccopy a b" carries the start of the line in the switch itself.
  std::string line = arguments[0].substr(2);
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    // No blank goes before the first text: "/C", "copy", "a" gives "copy a", as does "/Ccopy",
    // "a".
    if (!line.empty()) line += ' ';
    line += arguments[i];
  }
  return line;
}

std::vector<std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    // Trailing blanks leave start equal to i, so no empty word is added. Quotes have no meaning
    // here: an argument holding a blank becomes two words.
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

int run_interpreter(const std::vector<std::string>& arguments, Output& out) {
  // The old switch and the usual Linux options, as the first argument; the
  // Linux ones answer with Linux line ends.
  if (!arguments.empty() && arguments[0] == "/?") {
    for (std::string_view text : kUsageLines) write_line(out, text);
    return 0;
  }
  if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
    out.write(kLinuxUsage);
    return 0;
  }
  if (!arguments.empty() && arguments[0] == "--version") {
    out.write(std::string("quillmod-command ") + kProgramVersion + "\n");
    return 0;
  }
  std::optional<std::string> line = command_line_from_arguments(arguments);
  std::vector<std::string> words = line ? split_words(*line) : std::vector<std::string>{};
  // A missing /C and a /C with nothing after it both end here, with status 0. Past this point
  // words[0] exists.
  if (words.empty()) {
    write_line(out, kBanner);
    return 0;
  }
  // Stays 1 for an unknown command.
  int status = 1;
  if (same_dos_name(words[0], "copy")) {
    status = run_copy(std::vector<std::string>(words.begin() + 1, words.end()), out);
  } else {
    write_line(out, kBadCommand);
  }
  return status;
}

}  // namespace qm
