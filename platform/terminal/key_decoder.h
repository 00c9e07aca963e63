// Turns the bytes a terminal sends for its keys into Keys. Pure: no I/O and
// no clock. The caller feeds the bytes as they come and calls timeout() when
// no byte came for key_timeout_ms() while pending(), which is what tells a
// lone Esc from the start of a sequence; while holding_sequence() (a
// sequence begun past its Esc, or an Esc that may start an awaited answer)
// the wait is kSequenceHoldMs from its start instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/charset.h"
#include "platform/text/utf8.h"
#include "platform/terminal/key_sequences.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/terminal_questions.h"

namespace qm {

// How long a held Esc (or an unfinished sequence) waits for its next byte
// on a fast line: long enough for a key whose bytes a web console or a
// console server sends apart, far under what dialog and whiptail wait.
constexpr int kKeyTimeoutMs = 100;
// The longest wait ESCDELAY may ask for.
constexpr int kLongestKeyTimeoutMs = 10000;
// How long a sequence begun past its Esc (Esc [, Esc O, a control string)
// waits for its final byte: the gaps of a jittery link, and an answer
// whose bytes a slow link spreads out.
constexpr int kSequenceHoldMs = 1000;

// The wait for a line of this input speed (bits per second; 0 when unknown):
// `escdelay` milliseconds when the operator set ESCDELAY (as for ncurses
// programs) to a number; else kKeyTimeoutMs, or on a slow line the time
// three bytes take to arrive, so that a key's sequence is not cut apart
// between its bytes.
int key_timeout_ms(long bits_per_second, std::optional<std::string_view> escdelay = std::nullopt);

class KeyDecoder {
 public:
  // Characters above 7Fh are read in this charset (UTF-8 unless set); the
  // charset must outlive the decoder.
  void set_charset(const TerminalCharset& charset);
  // The terminal entry's own key strings, known besides the built-in set
  // (and before it, where both name the same bytes), for a terminal of
  // type `term` (which decides, with its answers, how Ctrl-Left comes).
  void set_entry_keys(std::vector<EntryKey> keys, std::string_view term = {});
  // Decodes one byte; any keys it completes are appended to out.
  void feed(uint8_t byte, std::vector<Key>& out);
  // No byte came in time: a held Esc becomes the Esc key, a held Esc [ or
  // Esc O becomes Alt with that key, and so does the introducer of a
  // control string with nothing after it; anything else held is dropped.
  void timeout(std::vector<Key>& out);
  // Bytes are held that may still become (part of) a key.
  bool pending() const { return state_ != State::ground; }
  // The bytes held are a sequence begun past its Esc, or an Esc that came
  // while answers are due: their wait is the long one.
  bool holding_sequence() const;
  void reset();
  // The terminal's answers are read for these questions (none while
  // unset). Every control string (after Esc P, Esc ], Esc X, Esc ^, Esc _
  // or their 8-bit forms) is read to its terminator (ST or BEL) and never
  // gives keys; those that answer a question asked go to `questions`, and
  // so do the device attributes (CSI ? ... c).
  void set_questions(TerminalQuestions& questions) { questions_ = &questions; }

 private:
  enum class State : uint8_t {
    ground,
    escape,          // Esc
    escape_escape,   // Esc Esc: an Esc key, or Alt with a sequence
    csi,             // Esc [ ... (or CSI)
    ss3,             // Esc O ... (or SS3)
    linux_function,  // Esc [ [ (the Linux console's F1-F5)
    utf8,            // inside a multi-byte character
    mouse_report,    // Esc [ M and its three units, dropped whole
    control_string,  // Esc P, Esc ] ... up to its terminator
  };

  // Longest parameter part kept; longer sequences are still swallowed whole.
  static constexpr std::size_t kMaxParameterBytes = 32;

  void feed_ground(uint8_t byte, std::vector<Key>& out);
  void feed_escape(uint8_t byte, std::vector<Key>& out);
  void feed_escape_escape(uint8_t byte, std::vector<Key>& out);
  void feed_sequence(uint8_t byte, std::vector<Key>& out);
  void feed_linux_function(uint8_t byte, std::vector<Key>& out);
  void feed_utf8(uint8_t byte, std::vector<Key>& out);
  void feed_mouse_report(uint8_t byte, std::vector<Key>& out);
  void feed_control_string(uint8_t byte, std::vector<Key>& out);
  bool ends_string_in_eight_bits(uint8_t byte);
  void end_control_string();
  void feed_c1(uint8_t code);
  std::optional<Key> sequence_key(char final_byte) const;
  void take_answer(const TerminalAnswer& answer);
  void start_utf8(uint8_t byte, bool with_alt);
  void start_sequence(State state, bool with_alt);
  void start_control_string(uint8_t introducer, bool after_escape);
  void emit_character(char32_t code_point, std::vector<Key>& out);
  void feed_high_byte(uint8_t byte, bool with_alt, std::vector<Key>& out);
  void abort_and_refeed(uint8_t byte, std::vector<Key>& out);

  const TerminalCharset* charset_ = &TerminalCharset::utf8();
  State state_ = State::ground;
  bool alt_ = false;  // an extra Esc came first: Alt is held with this key
  // The Esc held came while answers were due: it may begin one.
  bool escape_for_answer_ = false;
  // The parameter and intermediate bytes of a CSI or SS3 sequence.
  char parameters_[kMaxParameterBytes] = {};
  std::size_t parameter_length_ = 0;
  bool parameters_overflowed_ = false;
  // The character being decoded from UTF-8.
  Utf8Character utf8_;
  // A charset without characters above 7Fh (ASCII: the C locale) gets
  // UTF-8 from a terminal that sends it anyway; such a character is read
  // whole and refused once.
  bool high_bytes_are_utf8_ = false;
  bool foreign_utf8_ = false;
  MouseReportTail mouse_report_;
  // The control string being read: its text; whether its introducer came
  // after an Esc (not in 8 bits); an Esc just come, the first byte of ST or
  // of what follows; on a UTF-8 terminal, a C2h just come (C2h 9Ch is ST)
  // and the continuation bytes a character of its text still has.
  AnswerReader string_;
  bool string_after_escape_ = false;
  bool string_escape_held_ = false;
  bool string_c2_held_ = false;
  int string_continuations_due_ = 0;
  std::vector<EntryKey> entry_keys_;
  std::string term_;
  CtrlArrows ctrl_arrows_ = CtrlArrows::by_modifier;
  TerminalQuestions* questions_ = nullptr;
};

}  // namespace qm
