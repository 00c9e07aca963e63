#include "platform/text/stream_filter.h"

#include "platform/text/cp437.h"
#include "platform/text/control_codes.h"
#include "platform/text/control_sequences.h"
#include "platform/text/utf8.h"

namespace qm {

void StreamFilter::feed(std::string_view bytes, const TerminalCharset& charset, std::string& out) {
  decode(bytes, charset, out, false);
}

void StreamFilter::finish(const TerminalCharset& charset, std::string& out) {
  decode({}, charset, out, true);
  state_ = State::text;
  after_carriage_return_ = false;
}

bool StreamFilter::take_bell() {
  const bool rang = bell_;
  bell_ = false;
  return rang;
}

void StreamFilter::decode(std::string_view bytes, const TerminalCharset& charset, std::string& out,
                          bool whole) {
  utf8_.read(
      bytes, whole, [&](char32_t code_point, std::string_view) { take(code_point, charset, out); },
      // A PC character is never a C1 code.
      [&](uint8_t byte) { take(cp437_to_unicode(byte), charset, out); });
}

void StreamFilter::take(char32_t c, const TerminalCharset& charset, std::string& out) {
  const bool in_string = state_ == State::control_string || state_ == State::operating_system_command;
  if (c == kCancel || c == kSubstitute) {
    state_ = State::text;
  } else if (c == kEscape) {
    state_ = State::escape;  // in a string, the start of its ST or of what follows
  } else if (is_c1_control(c)) {
    take_c1(c);
  } else if (c < 0x20 || c == kDelete) {
    if (!in_string)
      take_control(c, out);
    else if (c == kBell && state_ == State::operating_system_command)
      state_ = State::text;
  } else {
    switch (state_) {
      case State::text: show(c, charset, out); break;
      case State::escape: take_escape_byte(c, charset, out); break;
      case State::escape_intermediate:
        if (is_intermediate_byte(c)) break;
        state_ = State::text;
        if (!is_escape_final_byte(c)) show(c, charset, out);
        break;
      case State::control_sequence:
        if (is_parameter_byte(c) || is_intermediate_byte(c)) break;
        state_ = State::text;
        if (!is_final_byte(c)) show(c, charset, out);
        break;
      case State::control_string:
      case State::operating_system_command: break;  // the string's own text
    }
  }
}

// Inside a sequence too, as on a terminal; the other controls would move or
// change what a stream of lines cannot show.
// A carriage return right after one adds nothing (a terminal of the
// command's that adds one to each line end makes CR CR LF of CR LF).
void StreamFilter::take_control(char32_t c, std::string& out) {
  if (c == kCarriageReturn) {
    if (!after_carriage_return_) out += '\r';
    after_carriage_return_ = true;
  } else if (c == kLineFeed || c == kTab) {
    out += static_cast<char>(c);
    after_carriage_return_ = false;
  } else if (c == kBell) {
    bell_ = true;
  }
}

void StreamFilter::take_c1(char32_t c) {
  switch (c) {
    case kControlSequenceIntroducer: state_ = State::control_sequence; break;
    case kOperatingSystemCommand: state_ = State::operating_system_command; break;
    case kDeviceControlString:
    case kStartOfString:
    case kPrivacyMessage:
    case kApplicationProgramCommand: state_ = State::control_string; break;
    default: state_ = State::text; break;  // ST, or a control of its own
  }
}

void StreamFilter::take_escape_byte(char32_t c, const TerminalCharset& charset, std::string& out) {
  switch (c) {
    case '[': state_ = State::control_sequence; return;
    case ']': state_ = State::operating_system_command; return;
    case 'P':
    case 'X':
    case '^':
    case '_': state_ = State::control_string; return;
    default: break;
  }
  if (is_intermediate_byte(c)) {
    state_ = State::escape_intermediate;
    return;
  }
  state_ = State::text;
  if (!is_escape_final_byte(c)) show(c, charset, out);  // not a sequence after all
}

void StreamFilter::show(char32_t c, const TerminalCharset& charset, std::string& out) {
  out += charset.glyph(cp437_from_unicode(c).value_or(uint8_t{'?'}));
  after_carriage_return_ = false;
}

}  // namespace qm
