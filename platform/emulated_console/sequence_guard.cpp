#include "platform/emulated_console/sequence_guard.h"

#include <algorithm>

#include "platform/emulated_console/video_memory.h"
#include "platform/text/control_codes.h"
#include "platform/text/control_sequences.h"

namespace qm {

namespace {

constexpr int kMostSeparators = 15;      // 16 parameters
constexpr int kRowRepeat = kScreenColumns;

}  // namespace

void SequenceGuard::pass(std::string_view bytes, std::string& out) {
  for (char byte : bytes) take(static_cast<unsigned char>(byte), out);
}

// The order of the tests is the parser's: NUL and DEL are ignored in every
// state, CAN and SUB cancel, ESC starts again (or may end a string), and
// the other controls are performed without a change of state, except BEL,
// which ends a string.
void SequenceGuard::take(unsigned char byte, std::string& out) {
  if (byte == kNull || byte == kDelete) {
    out += static_cast<char>(byte);
    return;
  }
  if (byte == kCancel || byte == kSubstitute) {
    state_ = State::text;
  } else if (byte == kEscape) {
    state_ = state_ == State::string ? State::escape_in_string : State::escape;
  } else if (byte < 0x20 && !(byte == kBell && state_ == State::string)) {
    // performed as it comes
  } else {
    switch (state_) {
      case State::text:
        after_ascii_glyph_ = byte < 0x7F;
        break;
      case State::string:
        if (byte == kBell) state_ = State::text;
        break;
      case State::escape_in_string:
        if (byte == '\\') {
          state_ = State::text;
          break;
        }
        take_escaped(byte);
        break;
      case State::escape:
        take_escaped(byte);
        break;
      case State::csi_leader:
      case State::csi_parameters:
      case State::csi_intermediates:
        take_in_sequence(byte, out);
        return;
    }
  }
  out += static_cast<char>(byte);
}

void SequenceGuard::take_escaped(unsigned char byte) {
  if (byte == '[') {
    state_ = State::csi_leader;
    plain_sequence_ = true;
    separators_ = 0;
    first_parameter_ = 0;
  } else if (byte == 'P' || byte == ']') {
    state_ = State::string;
  } else if (is_escape_final_byte(byte)) {
    state_ = State::text;
  }
  // intermediates, and bytes above 7Fh, which the parser skips, stay escaped
}

void SequenceGuard::take_in_sequence(unsigned char byte, std::string& out) {
  if (state_ == State::csi_leader) {
    if (is_private_marker(byte)) {
      plain_sequence_ = false;
      out += static_cast<char>(byte);
      return;
    }
    state_ = State::csi_parameters;
  }
  if (state_ == State::csi_parameters) {
    if (byte >= '0' && byte <= '9') {
      if (separators_ == 0) first_parameter_ = std::min(first_parameter_ * 10 + (byte - '0'), kRowRepeat + 1);
      if (separators_ <= kMostSeparators) out += static_cast<char>(byte);
      return;
    }
    if (byte == ';' || byte == ':') {
      if (++separators_ <= kMostSeparators) out += static_cast<char>(byte);
      return;
    }
    state_ = State::csi_intermediates;
  }
  if (is_intermediate_byte(byte)) {
    plain_sequence_ = false;
    out += static_cast<char>(byte);
    return;
  }
  state_ = State::text;  // a final byte, or one that ends the sequence as invalid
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
    out += static_cast<char>(kEscape);
    out += "[" + std::to_string(kRowRepeat) + "b";
  } else {
    out += 'b';
  }
}

}  // namespace qm
