#include "platform/emulated_console/sequence_guard.h"

#include <algorithm>

#include "platform/emulated_console/video_memory.h"

namespace qm {

namespace {

constexpr unsigned char kCancel = 0x18;  // ends a sequence unperformed
constexpr int kMostSeparators = 15;      // 16 parameters
constexpr int kRowRepeat = kScreenColumns;

bool is_intermediate(unsigned char byte) { return byte >= 0x20 && byte <= 0x2F; }

}  // namespace

void SequenceGuard::pass(std::string_view bytes, std::string& out) {
  for (char byte : bytes) take(static_cast<unsigned char>(byte), out);
}

// The order of the tests is the parser's: NUL and DEL are ignored in every
// state, CAN and SUB cancel, ESC starts again (or may end a string), and
// the other controls are performed without a change of state, except BEL,
// which ends a string.
void SequenceGuard::take(unsigned char byte, std::string& out) {
  if (byte == 0x00 || byte == 0x7F) {
    out += static_cast<char>(byte);
    return;
  }
  if (byte == 0x18 || byte == 0x1A) {
    state_ = State::kText;
  } else if (byte == 0x1B) {
    state_ = state_ == State::kString ? State::kEscapeInString : State::kEscape;
  } else if (byte < 0x20 && !(byte == 0x07 && state_ == State::kString)) {
    // performed as it comes
  } else {
    switch (state_) {
      case State::kText:
        after_ascii_glyph_ = byte < 0x7F;
        break;
      case State::kString:
        if (byte == 0x07) state_ = State::kText;
        break;
      case State::kEscapeInString:
        if (byte == '\\') {
          state_ = State::kText;
          break;
        }
        take_escaped(byte);
        break;
      case State::kEscape:
        take_escaped(byte);
        break;
      case State::kCsiLeader:
      case State::kCsiParameters:
      case State::kCsiIntermediates:
        take_in_sequence(byte, out);
        return;
    }
  }
  out += static_cast<char>(byte);
}

void SequenceGuard::take_escaped(unsigned char byte) {
  if (byte == '[') {
    state_ = State::kCsiLeader;
    plain_sequence_ = true;
    separators_ = 0;
    first_parameter_ = 0;
  } else if (byte == 'P' || byte == ']') {
    state_ = State::kString;
  } else if (byte >= 0x30 && byte <= 0x7E) {
    state_ = State::kText;
  }
  // intermediates, and bytes above 7Fh, which the parser skips, stay escaped
}

void SequenceGuard::take_in_sequence(unsigned char byte, std::string& out) {
  if (state_ == State::kCsiLeader) {
    if (byte >= 0x3C && byte <= 0x3F) {
      plain_sequence_ = false;
      out += static_cast<char>(byte);
      return;
    }
    state_ = State::kCsiParameters;
  }
  if (state_ == State::kCsiParameters) {
    if (byte >= '0' && byte <= '9') {
      if (separators_ == 0) first_parameter_ = std::min(first_parameter_ * 10 + (byte - '0'), kRowRepeat + 1);
      if (separators_ <= kMostSeparators) out += static_cast<char>(byte);
      return;
    }
    if (byte == ';' || byte == ':') {
      if (++separators_ <= kMostSeparators) out += static_cast<char>(byte);
      return;
    }
    state_ = State::kCsiIntermediates;
  }
  if (is_intermediate(byte)) {
    plain_sequence_ = false;
    out += static_cast<char>(byte);
    return;
  }
  state_ = State::kText;  // a final byte, or one that ends the sequence as invalid
  if (byte == 'b' && plain_sequence_) {
    end_repeat(out);
    return;
  }
  out += static_cast<char>(byte);
}

void SequenceGuard::end_repeat(std::string& out) {
  if (!after_ascii_glyph_) {
    out += static_cast<char>(kCancel);
  } else if (first_parameter_ > kRowRepeat) {
    out += static_cast<char>(kCancel);
    out += "\x1b[" + std::to_string(kRowRepeat) + "b";
  } else {
    out += 'b';
  }
}

}  // namespace qm
