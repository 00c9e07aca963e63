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

void KeyDecoder::reset() {
  state_ = State::ground;
  alt_ = false;
  parameter_length_ = 0;
  parameters_overflowed_ = false;
  foreign_utf8_ = false;
  mouse_report_ = MouseReportTail{};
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
    case State::answer: feed_answer(byte, out); break;
  }
}

void KeyDecoder::timeout(std::vector<Key>& out) {
  // An answer that began and never ended is dropped, never typed; its
  // introducer alone was Alt with a key.
  if (state_ == State::answer) {
    const bool alone = answer_.held().empty();
    const bool esc_held = answer_.after_escape();
    const uint8_t introducer = answer_.introducer();
    reset();
    if (alone) out.push_back(Key::alt_key(introducer));
    if (alone && esc_held) out.push_back(Key::character(kEscape));
    return;
  }
  const State held = state_;
  const bool held_alt = alt_;
  const bool held_foreign_character = foreign_utf8_;
  const bool nothing_after_introducer = parameter_length_ == 0 && !parameters_overflowed_;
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
    case State::utf8:
      // Cut short; on a terminal of another charset it was a character.
      if (held_foreign_character) out.push_back(Key::unshowable_character());
      break;
    case State::ground:
    case State::linux_function:
    case State::mouse_report:
    case State::answer:
      break;  // an unfinished sequence or character is dropped
  }
}

void KeyDecoder::feed_ground(uint8_t byte, std::vector<Key>& out) {
  if (byte == kEscape) {
    state_ = State::escape;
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
  } else if (questions_ != nullptr && AnswerReader::starts_answer(byte, *questions_)) {
    state_ = State::answer;
    answer_.start(byte, *questions_);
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
// terminal's single-byte charset.
void KeyDecoder::feed_high_byte(uint8_t byte, bool with_alt, std::vector<Key>& out) {
  if (charset_->kind() == CharsetKind::utf8) {
    start_utf8(byte, with_alt);
    return;
  }
  if (const std::optional<uint8_t> code = charset_->typed_code(byte)) {
    push_typed(*code, with_alt, out);
  } else if (high_bytes_are_utf8_) {
    start_utf8(byte, with_alt);
    foreign_utf8_ = state_ == State::utf8;
    if (!foreign_utf8_) out.push_back(Key::unshowable_character());  // no lead byte
  } else if (!is_c1_control(byte)) {
    out.push_back(Key::unshowable_character());  // 80h-9Fh are controls there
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
    if (final_byte == 'c' && device_attributes_awaited())
      questions_->take(TerminalAnswer{Question::device_attributes, {}, {}});
    const bool with_alt = alt_;
    reset();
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
  return state_ == State::csi ? csi_key(parameters, final_byte) : ss3_key(parameters, final_byte);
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

bool KeyDecoder::device_attributes_awaited() const {
  return state_ == State::csi && parameter_length_ > 0 && parameters_[0] == '?' &&
         questions_ != nullptr && questions_->awaits(Question::device_attributes);
}

bool KeyDecoder::holding_answer() const {
  return state_ == State::answer || device_attributes_awaited();
}

// The terminal's answer to a question, read by the AnswerReader. A byte the
// answer cannot have next shows that the operator typed Alt with the
// introducer and more keys (a paste, a held key, keys arriving together on
// a slow line): they are decoded as keys again.
void KeyDecoder::feed_answer(uint8_t byte, std::vector<Key>& out) {
  switch (answer_.feed(byte)) {
    case AnswerReader::Fit::so_far: return;
    case AnswerReader::Fit::whole: {
      const TerminalAnswer answer = answer_.answer();
      reset();
      questions_->take(answer);
      return;
    }
    case AnswerReader::Fit::no: break;
  }
  // An Esc inside starts afresh after the keys.
  const bool esc_held = answer_.after_escape();
  replay_answer_as_keys(out);
  if (esc_held) feed(kEscape, out);
  feed(byte, out);
}

// Esc, the introducer and the bytes kept after it become Alt with the
// introducer and those keys.
void KeyDecoder::replay_answer_as_keys(std::vector<Key>& out) {
  char text[AnswerReader::kMaxText];
  const std::string_view held = answer_.held();
  const std::size_t length = held.size();
  std::copy_n(held.data(), length, text);
  const uint8_t introducer = answer_.introducer();
  reset();
  out.push_back(Key::alt_key(introducer));
  for (std::size_t i = 0; i < length; ++i) feed(static_cast<uint8_t>(text[i]), out);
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
  // was one all the same, and is refused.
  if (foreign_utf8_) out.push_back(Key::unshowable_character());
  abort_and_refeed(byte, out);
}

void KeyDecoder::emit_character(char32_t code_point, std::vector<Key>& out) {
  const bool with_alt = alt_;
  const bool foreign = foreign_utf8_;
  reset();
  const std::optional<uint8_t> code = foreign ? std::nullopt : cp437_from_unicode(code_point);
  if (code)
    push_typed(*code, with_alt, out);
  else
    out.push_back(Key::unshowable_character());
}

}  // namespace qm
