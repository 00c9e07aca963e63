/*
 * Renders bytes as plain text for a terminal that shows only lines. The program's own text is
 * mapped through the charset and goes straight to standard output; outside bytes first pass a
 * StreamFilter, then send() picks the way out.
 */
#include "platform/output/line_terminal.h"

#include <string>

namespace qm {

void LineTerminal::write_text(std::string_view pc_text) {
  output_.write(charset_.stream_text(pc_text));
}

void LineTerminal::write_echo(std::string_view pc_bytes) {
  std::string text;
  for (char c : pc_bytes) {
    if (c == '\r' || c == '\b' || c == '\a')
      text += c;
    else
      text += charset_.glyph(static_cast<uint8_t>(c));
  }
  output_.write(text);
}

void LineTerminal::write_data(std::string_view bytes) {
  // A filter of its own, finished at once, so an unfinished sequence here cannot disturb
  // command_stream_, which keeps its state between pieces.
  StreamFilter filter;
  std::string text;
  filter.feed(bytes, charset_, text);
  filter.finish(charset_, text);
  if (filter.take_bell()) text += '\a';
  send(text);
}

void LineTerminal::write_command_output(std::string_view bytes) {
  std::string text;
  command_stream_.feed(bytes, charset_, text);
  if (command_stream_.take_bell()) text += '\a';
  send(text);
}

void LineTerminal::end_command_output() {
  std::string text;
  command_stream_.finish(charset_, text);
  send(text);
}

void LineTerminal::send(std::string_view bytes) {
  if (bytes.empty()) return;
  if (output_.is_terminal())
    output_.write(bytes);
  else
    terminal_.write_all(bytes);
}

}  // namespace qm
