#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/terminal/key_sequences.h"
#include "platform/terminal/line_speed.h"
#include "platform/text/control_codes.h"
#include "platform/text/control_sequences.h"
#include "platform/text/cp437.h"

namespace qm {

namespace {

// A character that arrived as its glyph. The codes below 20h are also the
// Ctrl keys: as glyphs they are marked so, and only type where the key
// table stores them.
void push_typed(uint8_t code, bool with_alt, std::vector<Key>& out) {
  if (is_untypable_code(code)) return;
  if (with_alt)
    out.push_back(Key::alt_key(code));
  else if (code < 0x20)
    out.push_back(Key::glyph_key(code));
  else
    out.push_back(Key::character(code));
}

}  // namespace

// ---------------------------------------------------------------------------

int key_timeout_ms(long bits_per_second, std::optional<std::string_view> escdelay) {
  constexpr long kBytes = 3;
  if (escdelay && !escdelay->empty() && escdelay->size() <= 9 &&
      std::all_of(escdelay->begin(), escdelay->end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int ms = 0;
    for (char c : *escdelay) ms = ms * 10 + (c - '0');
    return std::min(ms, kLongestKeyTimeoutMs);
  }
  if (bits_per_second <= 0) return kKeyTimeoutMs;
  const long ms = serial_line_ms(kBytes, bits_per_second);
  return ms > kKeyTimeoutMs ? static_cast<int>(ms) : kKeyTimeoutMs;
}

void KeyDecoder::set_charset(const TerminalCharset& charset) {
  charset_ = &charset;
  high_bytes_are_utf8_ = charset.kind() == CharsetKind::locale_charset;
  for (int byte = 0x80; byte <= 0xFF && high_bytes_are_utf8_; ++byte)
    if (charset.typed_code(static_cast<uint8_t>(byte))) high_bytes_are_utf8_ = false;
}

void KeyDecoder::set_entry_keys(std::vector<EntryKey> keys, std::string_view term) {
  entry_keys_ = std::move(keys);
  term_ = term;
  ctrl_arrows_ = ctrl_arrows_of(term_, entry_keys_);
}

void KeyDecoder::reset() {
  state_ = State::ground;
  alt_ = false;
  escape_for_answer_ = false;
  parameter_length_ = 0;
  parameters_overflowed_ = false;
  foreign_utf8_ = false;
  mouse_report_ = MouseReportTail{};
  string_after_escape_ = false;
  string_escape_held_ = false;
  string_c2_held_ = false;
  string_continuations_due_ = 0;
}

void KeyDecoder::feed(uint8_t byte, std::vector<Key>& out) {
  switch (state_) {
    case State::ground: feed_ground(byte, out); break;
    case State::escape: feed_escape(byte, out); break;
    case State::escape_escape: feed_escape_escape(byte, out); break;
    case State::csi:
    case State::ss3: feed_sequence(byte, out); break;
    case State::linux_function: feed_linux_function(byte, out); break;
    case State::utf8: feed_utf8(byte, out); break;
    case State::mouse_report: feed_mouse_report(byte, out); break;
    case State::control_string: feed_control_string(byte, out); break;
  }
}

bool KeyDecoder::holding_sequence() const {
  switch (state_) {
    case State::csi:
    case State::ss3:
    case State::linux_function:
    case State::mouse_report:
    case State::control_string: return true;
    case State::escape: return escape_for_answer_;
    case State::ground:
    case State::escape_escape:
    case State::utf8: return false;
  }
  return false;
}

void KeyDecoder::timeout(std::vector<Key>& out) {
  const State held = state_;
  const bool held_alt = alt_;
  const bool held_foreign_character = foreign_utf8_;
  const bool nothing_after_introducer = parameter_length_ == 0 && !parameters_overflowed_;
  // A control string that never ended is dropped, never typed; its
  // introducer alone (after an Esc) was Alt with a key.
  const bool string_alone = string_.empty() && string_after_escape_ && !string_c2_held_;
  const bool string_escape_held = string_escape_held_;
  reset();
  switch (held) {
    case State::escape:
      out.push_back(Key::character(kEscape));
      break;
    case State::escape_escape:
      out.push_back(Key::character(kEscape));
      out.push_back(Key::character(kEscape));
      break;
    case State::csi:
    case State::ss3:
      // Esc [ or Esc O and then nothing: the operator typed Alt with [ or O.
      if (nothing_after_introducer) {
        if (held_alt) out.push_back(Key::character(kEscape));
        out.push_back(Key::alt_key(held == State::csi ? '[' : 'O'));
      }
      break;
    case State::control_string:
      if (string_alone) {
        out.push_back(Key::alt_key(string_.introducer()));
        if (string_escape_held) out.push_back(Key::character(kEscape));
      }
      break;
    case State::utf8:
      // Cut short; on a terminal of another charset it was a character.
      if (held_foreign_character) out.push_back(Key::unshowable_character());
      break;
    case State::ground:
    case State::linux_function:
    case State::mouse_report: break;  // an unfinished sequence or character is dropped
  }
}

void KeyDecoder::feed_ground(uint8_t byte, std::vector<Key>& out) {
  if (byte == kEscape) {
    state_ = State::escape;
    escape_for_answer_ = questions_ != nullptr && questions_->answers_due();
  } else if (byte == kDelete) {
    out.push_back(Key::character(kBackspace));  // what most terminals send for Backspace
  } else if (byte < 0x80) {
    out.push_back(Key::character(byte));
  } else {
    feed_high_byte(byte, false, out);
  }
}

void KeyDecoder::feed_escape(uint8_t byte, std::vector<Key>& out) {
  if (byte == kEscape) {
    state_ = State::escape_escape;
  } else if (byte == '[') {
    start_sequence(State::csi, false);
  } else if (byte == 'O') {
    start_sequence(State::ss3, false);
  } else if (opens_control_string(byte)) {
    start_control_string(byte, true);
  } else if (byte == kDelete || byte == kBackspace) {
    state_ = State::ground;
    out.push_back(Key::alt_key(kBackspace));
  } else if (byte == kCtrlC) {
    // Esc and then Ctrl-C typed ahead: the break key is never lost in an
    // Alt combination.
    state_ = State::ground;
    out.push_back(Key::character(kEscape));
    out.push_back(Key::character(kCtrlC));
  } else if (byte < 0x80) {
    state_ = State::ground;
    out.push_back(Key::alt_key(byte));
  } else {
    state_ = State::ground;
    feed_high_byte(byte, true, out);
  }
}

// A byte above 7Fh starts a UTF-8 character, or is one character of the
// terminal's single-byte charset; where it is neither, 80h-9Fh are the C1
// controls in their 8-bit form (a terminal's answers may come so).
void KeyDecoder::feed_high_byte(uint8_t byte, bool with_alt, std::vector<Key>& out) {
  if (charset_->kind() == CharsetKind::utf8) {
    if (is_c1_control(byte))
      feed_c1(byte);  // no UTF-8 character starts with it
    else
      start_utf8(byte, with_alt);
    return;
  }
  if (const std::optional<uint8_t> code = charset_->typed_code(byte)) {
    push_typed(*code, with_alt, out);
  } else if (is_c1_control(byte)) {
    feed_c1(byte);
  } else if (high_bytes_are_utf8_) {
    start_utf8(byte, with_alt);
    foreign_utf8_ = state_ == State::utf8;
    if (!foreign_utf8_) out.push_back(Key::unshowable_character());  // no lead byte
  } else {
    out.push_back(Key::unshowable_character());
  }
}

// CSI and SS3 start their sequences, and DCS, SOS, OSC, PM and APC their
// strings, as Esc with the byte 40h lower does; no other C1 control is a
// key's.
void KeyDecoder::feed_c1(uint8_t code) {
  reset();
  if (code == kControlSequenceIntroducer) {
    start_sequence(State::csi, false);
  } else if (code == kSingleShift3) {
    start_sequence(State::ss3, false);
  } else if (opens_control_string(c1_escape_byte(code))) {
    start_control_string(c1_escape_byte(code), false);
  }
}

// Esc Esc: some terminals (rxvt and others) send Alt with an arrow as Esc
// followed by the arrow's sequence; otherwise the first Esc was a key.
void KeyDecoder::feed_escape_escape(uint8_t byte, std::vector<Key>& out) {
  if (byte == '[') {
    start_sequence(State::csi, true);
  } else if (byte == 'O') {
    start_sequence(State::ss3, true);
  } else {
    out.push_back(Key::character(kEscape));
    state_ = State::escape;
    feed_escape(byte, out);
  }
}

void KeyDecoder::start_sequence(State state, bool with_alt) {
  state_ = state;
  alt_ = with_alt;
  parameter_length_ = 0;
  parameters_overflowed_ = false;
}

void KeyDecoder::start_control_string(uint8_t introducer, bool after_escape) {
  state_ = State::control_string;
  string_.start(introducer);
  string_after_escape_ = after_escape;
  string_escape_held_ = false;
  string_c2_held_ = false;
  string_continuations_due_ = 0;
}

void KeyDecoder::feed_sequence(uint8_t byte, std::vector<Key>& out) {
  if (state_ == State::csi && parameter_length_ == 0 && byte == '[') {
    state_ = State::linux_function;
  } else if (is_parameter_byte(byte) || is_intermediate_byte(byte)) {
    if (parameter_length_ < kMaxParameterBytes) {
      parameters_[parameter_length_++] = static_cast<char>(byte);
    } else {
      parameters_overflowed_ = true;  // still swallowed up to its final byte
    }
  } else if (state_ == State::csi && parameter_length_ == 0 && byte == 'M') {
    // A mouse report of the X10 or normal form: its three units follow.
    state_ = State::mouse_report;
    mouse_report_ = MouseReportTail{};
  } else if (is_final_byte(byte)) {
    const char final_byte = static_cast<char>(byte);
    std::optional<Key> key = parameters_overflowed_ ? std::nullopt : sequence_key(final_byte);
    // The device attributes: CSI ? <numbers> c.
    const std::string_view parameters(parameters_, parameter_length_);
    std::optional<TerminalAnswer> attributes;
    if (state_ == State::csi && final_byte == 'c' && parameters.starts_with('?') &&
        !parameters_overflowed_)
      attributes = TerminalAnswer{Question::device_attributes, {}, {}, std::string(parameters)};
    const bool with_alt = alt_;
    reset();
    if (attributes) take_answer(*attributes);
    if (key) {
      if (with_alt && key->kind == Key::Kind::named) key->modifiers |= mod_alt;
      out.push_back(*key);
    }
    // Anything else (an unknown key, a terminal report, paste markers) is
    // swallowed.
  } else {
    abort_and_refeed(byte, out);
  }
}

// The entry's own string for a key first, then the built-in set.
std::optional<Key> KeyDecoder::sequence_key(char final_byte) const {
  const std::string_view parameters(parameters_, parameter_length_);
  if (!entry_keys_.empty()) {
    std::string bytes = state_ == State::csi ? "\x1b[" : "\x1bO";
    bytes.append(parameters);
    bytes += final_byte;
    if (std::optional<Key> key = entry_key(entry_keys_, bytes)) return key;
  }
  return state_ == State::csi ? csi_key(parameters, final_byte, ctrl_arrows_)
                              : ss3_key(parameters, final_byte);
}

// The report's units are dropped; a byte that turns out not to be one is
// a key's again.
void KeyDecoder::feed_mouse_report(uint8_t byte, std::vector<Key>& out) {
  switch (mouse_report_.take(byte)) {
    case MouseReportTail::Progress::more: return;
    case MouseReportTail::Progress::done: reset(); return;
    case MouseReportTail::Progress::done_before: abort_and_refeed(byte, out); return;
  }
}

void KeyDecoder::feed_linux_function(uint8_t byte, std::vector<Key>& out) {
  if (!is_graphic_byte(byte)) {
    abort_and_refeed(byte, out);
    return;
  }
  const bool with_alt = alt_;
  reset();
  if (std::optional<Key> key = linux_function_key(static_cast<char>(byte), with_alt ? mod_alt : mod_none))
    out.push_back(*key);
}

// A byte that cannot belong to the sequence ends it unfinished: the
// sequence is dropped and the byte counts on its own (an Esc starts afresh).
void KeyDecoder::abort_and_refeed(uint8_t byte, std::vector<Key>& out) {
  reset();
  feed_ground(byte, out);
}

// A control string's text, up to ST (Esc backslash, or 9Ch) or BEL; CAN and
// SUB cancel it. No key sends one, so none of it is typed: an Esc and
// another byte cut it short (the Esc then starts what follows), and a
// control code a key sends (Enter, Ctrl-C...) ends it and acts.
void KeyDecoder::feed_control_string(uint8_t byte, std::vector<Key>& out) {
  if (string_escape_held_) {
    if (byte == '\\') {
      end_control_string();
      return;
    }
    reset();
    feed(kEscape, out);
    feed(byte, out);
    return;
  }
  if (byte == kEscape) {
    string_escape_held_ = true;
  } else if (byte == kBell) {
    end_control_string();
  } else if (byte == kCancel || byte == kSubstitute) {
    reset();
  } else if (byte == kDelete) {
    // ignored, as terminals do inside a string
  } else if (byte < 0x20) {
    abort_and_refeed(byte, out);
  } else if (byte < 0x80) {
    string_.add(byte);
  } else if (ends_string_in_eight_bits(byte)) {
    end_control_string();
  }
}

// ST in its 8-bit form, 9Ch; on a UTF-8 terminal also as the character
// U+009C, and not where 9Ch continues a character of the text.
bool KeyDecoder::ends_string_in_eight_bits(uint8_t byte) {
  if (charset_->kind() != CharsetKind::utf8) {
    if (byte == kStringTerminator && !charset_->typed_code(byte)) return true;
    string_.add(byte);
    return false;
  }
  if (string_c2_held_) {
    string_c2_held_ = false;
    if (byte == kStringTerminator) return true;
    string_.add(0xC2);
    string_continuations_due_ = 1;
  }
  if (string_continuations_due_ > 0 && is_utf8_continuation_byte(byte)) {
    --string_continuations_due_;
  } else if (byte == kStringTerminator) {
    return true;
  } else if (byte == 0xC2) {
    string_c2_held_ = true;
    return false;
  } else {
    string_continuations_due_ = std::max(utf8_length_from_lead(byte) - 1, 0);
  }
  string_.add(byte);
  return false;
}

void KeyDecoder::end_control_string() {
  std::optional<TerminalAnswer> answer;
  if (questions_ != nullptr) answer = string_.answer(*questions_);
  reset();
  if (answer) take_answer(*answer);
}

// The device attributes tell PuTTY under TERM=xterm, and with it how its
// Ctrl arrows come.
void KeyDecoder::take_answer(const TerminalAnswer& answer) {
  if (questions_ == nullptr) return;
  questions_->take(answer);
  if (answer.question == Question::device_attributes)
    ctrl_arrows_ = ctrl_arrows_of(term_, entry_keys_, answer.device_attributes);
}

void KeyDecoder::start_utf8(uint8_t byte, bool with_alt) {
  state_ = State::utf8;
  alt_ = with_alt;
  if (!utf8_.start(byte)) reset();  // a stray continuation byte or an invalid lead byte
}

void KeyDecoder::feed_utf8(uint8_t byte, std::vector<Key>& out) {
  switch (utf8_.take(byte)) {
    case Utf8Character::Step::more: return;
    case Utf8Character::Step::done: emit_character(utf8_.code_point(), out); return;
    case Utf8Character::Step::broken: break;
  }
  // The broken character is dropped; on a terminal of another charset it
  // was one all the same, and is refused. A continuation byte that broke
  // it (an overlong form, a surrogate) goes with it: it is no C1 control.
  if (foreign_utf8_) out.push_back(Key::unshowable_character());
  if (is_utf8_continuation_byte(byte) && charset_->kind() == CharsetKind::utf8)
    reset();
  else
    abort_and_refeed(byte, out);
}

void KeyDecoder::emit_character(char32_t code_point, std::vector<Key>& out) {
  const bool with_alt = alt_;
  const bool foreign = foreign_utf8_;
  reset();
  if (!foreign && is_c1_control(code_point)) {
    feed_c1(static_cast<uint8_t>(code_point));  // a C1 control written in UTF-8
    return;
  }
  const std::optional<uint8_t> code = foreign ? std::nullopt : cp437_from_unicode(code_point);
  if (code)
    push_typed(*code, with_alt, out);
  else
    out.push_back(Key::unshowable_character());
}

}  // namespace qm
