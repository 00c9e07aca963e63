#include "platform/emulated_console/sequence_guard.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "platform/emulated_console/video_memory.h"
#include "platform/text/control_codes.h"
#include "platform/text/control_sequences.h"

namespace qm {

namespace {

constexpr int kMostSeparators = 15;      // 16 parameters
constexpr int kRowRepeat = kScreenColumns;

// The status requests the emulator answers, after "$q"; the longest of them
// gives how much of a string is kept.
constexpr std::string_view kStatusRequest = "$q";
constexpr std::string_view kAnsweredSettings[] = {"m", "r", "s", " q", "\"q"};
constexpr std::size_t kKeptOfAString = kStatusRequest.size() + 3;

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
        if (byte == kBell) {
          end_string(byte, out);
          return;
        }
        if (device_control_ && control_string_.size() < kKeptOfAString)
          control_string_ += static_cast<char>(byte);
        break;
      case State::escape_in_string:
        if (byte == '\\') {
          end_string(byte, out);
          return;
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
    device_control_ = byte == 'P';
    control_string_.clear();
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

void SequenceGuard::end_string(unsigned char terminator, std::string& out) {
  state_ = State::text;
  out += static_cast<char>(unanswerable_status_request() ? kCancel : terminator);
}

bool SequenceGuard::unanswerable_status_request() const {
  if (!device_control_ || !control_string_.starts_with(kStatusRequest)) return false;
  const std::string_view setting = std::string_view(control_string_).substr(kStatusRequest.size());
  return std::find(std::begin(kAnsweredSettings), std::end(kAnsweredSettings), setting) ==
         std::end(kAnsweredSettings);
}

}  // namespace qm
