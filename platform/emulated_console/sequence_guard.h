// What a child program writes, on its way to the terminal emulator, with the
// two inputs taken out that would make the emulator loop for ever or write
// past its fixed arrays. The guard follows the emulator's parser byte by
// byte, in the same states, so that it sees each sequence as the emulator
// will:
// - a repeat (CSI Pn b) draws the last glyph again and steps by that glyph's
//   width; with no glyph before it, or one of no width, the step is 0 and the
//   loop never ends. A repeat is passed only right after a printable ASCII
//   character (one cell, in every character set), and with a count of at
//   most a row, which is all a repeat can fill;
// - the parser keeps 16 parameters of a control sequence and writes any
//   further ones past its array: those are dropped;
// - a status request (DCS $ q) for a setting the emulator does not know is
//   answered through a format that takes the request's length for a
//   string: such a request ends in CAN instead of its terminator, so that
//   it is dropped unanswered.
// Everything else is passed as it is.
#pragma once

#include <string>
#include <string_view>

namespace qm {

class SequenceGuard {
 public:
  // Appends to `out` what of `bytes` the emulator may be given.
  void pass(std::string_view bytes, std::string& out);

 private:
  enum class State { text, escape, csi_leader, csi_parameters, csi_intermediates, string, escape_in_string };

  void take(unsigned char byte, std::string& out);
  void take_escaped(unsigned char byte);
  void take_in_sequence(unsigned char byte, std::string& out);
  void end_repeat(std::string& out);
  // The string ends (BEL, or ESC \ with the ESC passed): its terminator,
  // or CAN for a status request the emulator cannot answer.
  void end_string(unsigned char terminator, std::string& out);
  bool unanswerable_status_request() const;

  State state_ = State::text;
  bool after_ascii_glyph_ = false;  // the last text was a printable ASCII character
  bool plain_sequence_ = true;      // no leader and no intermediate bytes so far
  int separators_ = 0;              // of the parameters, so far
  int first_parameter_ = 0;         // held at most one more than a row
  bool device_control_ = false;     // the string is a DCS
  std::string control_string_;      // its start, up to a few bytes
};

}  // namespace qm
