// What another program writes for a terminal (the NO87 text, a command's
// output), made fit for a line terminal, which shows text only as lines:
// every escape and control sequence is taken out, every control code but
// the line ends and tabs is dropped (and a CR that repeats one), bells are
// only noted, and each character is sent as the terminal's glyph for it.
// Characters are read as UTF-8 where the bytes are valid UTF-8 and otherwise
// byte by byte as PC characters, as the emulated console reads them.
//
// The sequences are recognised as a terminal would parse them (ECMA-48): ESC
// with intermediates and a final byte, CSI with parameters, OSC up to BEL or
// ST, DCS, SOS, PM and APC up to ST, and the C1 controls in their UTF-8
// form. Control codes inside a sequence act as they would on a terminal; CAN
// and SUB cancel it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/charset.h"
#include "platform/text/utf8.h"

namespace qm {

class StreamFilter {
 public:
  // Appends to `out` the terminal's bytes for this piece of the stream. A
  // sequence or a UTF-8 character cut at the end of the piece goes on with
  // the next one.
  void feed(std::string_view bytes, const TerminalCharset& charset, std::string& out);
  // The stream has ended: a UTF-8 character left cut shows as PC
  // characters, an unfinished sequence is dropped, and the next stream
  // starts afresh.
  void finish(const TerminalCharset& charset, std::string& out);
  // True when a bell came since the last call.
  bool take_bell();

 private:
  enum class State : uint8_t {
    text,
    escape,
    escape_intermediate,
    control_sequence,
    control_string,            // DCS, SOS, PM, APC: up to ST
    operating_system_command,  // up to BEL or ST
  };

  void take(char32_t code_point, const TerminalCharset& charset, std::string& out);
  void take_control(char32_t code_point, std::string& out);
  void take_c1(char32_t code_point);
  void take_escape_byte(char32_t code_point, const TerminalCharset& charset, std::string& out);
  void show(char32_t code_point, const TerminalCharset& charset, std::string& out);
  void decode(std::string_view bytes, const TerminalCharset& charset, std::string& out, bool whole);

  State state_ = State::text;
  bool bell_ = false;
  bool after_carriage_return_ = false;  // the last byte sent was CR
  Utf8Stream utf8_;
};

}  // namespace qm
