// The output to a line terminal: a terminal without cursor addressing,
// which shows the program's text only as lines, as redirected output does.
// The program's own text goes there in the terminal's charset; bytes from
// outside the program (the NO87 text, a command's output) only as text: no
// sequence, no control code but the line ends and tabs, each character in
// the terminal's charset, one bell at most for each piece.
#pragma once

#include <string_view>

#include "platform/output/standard_output.h"
#include "platform/terminal/terminal.h"
#include "platform/text/charset.h"
#include "platform/text/stream_filter.h"

namespace qm {

class LineTerminal {
 public:
  // `charset` and `terminal` are the display's and must outlive this.
  LineTerminal(StandardOutput& output, Terminal& terminal, const TerminalCharset& charset)
      : output_(output), terminal_(terminal), charset_(charset) {}

  // The program's text in PC codes: glyphs in the terminal's charset, line
  // ends, tabs and bells as they are.
  void write_text(std::string_view pc_text);
  // The echo of an entry in PC codes, where CR, BS and BEL act.
  void write_echo(std::string_view pc_bytes);
  // Bytes from outside the program, whole.
  void write_data(std::string_view bytes);
  // A command's output, piece by piece, ringing once at most for each, as
  // each piece is shown by one flush on a painted terminal; then its end.
  void write_command_output(std::string_view bytes);
  void end_command_output();

 private:
  // Standard output when it is the terminal; otherwise (a command's standard
  // error on it) the terminal itself.
  void send(std::string_view bytes);

  StandardOutput& output_;
  Terminal& terminal_;
  const TerminalCharset& charset_;
  StreamFilter command_stream_;
};

}  // namespace qm
