// quillmod-command: the small command interpreter bundled with the installer.
// It runs one command line given after /C and knows one command, `copy`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The version of the programs, the project's own.
inline constexpr const char* kProgramVersion = QM_VERSION;

// The command line carried by the arguments after the program name: what
// follows "/C" (or "/c"), the remaining arguments joined with blanks.
// nullopt when there is no /C.
std::optional<std::string> command_line_from_arguments(const std::vector<std::string>& arguments);

// The interpreter's output, gathered in memory: written to a descriptor (its
// standard output) in one piece at the end, or in large pieces as it grows,
// or, without a descriptor, kept for the caller to read. A descriptor that
// stops taking data loses the rest of the output, never the command.
class Output {
 public:
  Output() = default;
  explicit Output(int fd) : fd_(fd) {}
  void write(std::string_view bytes);
  void flush();
  // What was written and not yet handed on.
  const std::string& text() const { return pending_; }

 private:
  int fd_ = -1;
  bool lost_ = false;
  std::string pending_;
};

// Writes `text` and the CR LF line end the interpreter's messages use.
void write_line(Output& out, std::string_view text);

// The words of a command line, split at blanks and tabs.
std::vector<std::string> split_words(std::string_view line);

// Runs the interpreter; messages go to `out` with CR LF line ends. The
// result is the exit status: 0 when the command did its work.
int run_interpreter(const std::vector<std::string>& arguments, Output& out);

// The copy command, with the words after "copy".
int run_copy(const std::vector<std::string>& words, Output& out);

}  // namespace qm
