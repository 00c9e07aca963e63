// The keyboard of the controlling terminal: bytes from the Terminal, keys
// from the KeyDecoder, and the short wait that tells Esc from a sequence.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_questions.h"

namespace qm {

class Keyboard {
 public:
  explicit Keyboard(Terminal& terminal) : terminal_(terminal) {}

  // Waits for the next key; nullopt when the terminal has gone or a stop
  // was requested.
  std::optional<Key> read_key();
  // A key can be read without waiting for the operator. Bytes that decode
  // to no key (a terminal report) do not count; an unfinished sequence is
  // given its short time to complete.
  bool key_waiting();
  // Forgets everything typed so far.
  void discard_typeahead();
  // The terminal's answers go to these questions (see KeyDecoder); they
  // must outlive this.
  void set_questions(TerminalQuestions& questions);
  // Reads what the terminal sends until the answers are in (the fence has
  // come; on GNU screen, the colours asked for) or timeout_ms have passed;
  // then the wait is over. Keys typed meanwhile are kept, in order, for
  // read_key. Answers that come later are read with the keys.
  void await_answers(int timeout_ms);
  // Takes the cursor style's answer if it has already come, without
  // waiting: an answer the keys brought in part is read on as far as it is
  // there. With nothing pending nothing is read, since those bytes were
  // typed for whatever runs next.
  void take_cursor_style_already_sent();

  // How long an unfinished sequence waits for its next byte (key_timeout_ms).
  void set_key_timeout_ms(int ms) { key_timeout_ms_ = ms; }
  // Characters above 7Fh are read in this charset; it must outlive this.
  void set_charset(const TerminalCharset& charset) { decoder_.set_charset(charset); }
  // The terminal entry's own key strings (see KeyDecoder).
  void set_entry_keys(std::vector<EntryKey> keys, std::string_view term = {}) {
    decoder_.set_entry_keys(std::move(keys), term);
  }

  // Called each time read_key is about to wait, also after a resize woke
  // the wait (the display flushes there and takes the new size).
  std::function<void()> before_wait;

 private:
  using Clock = std::chrono::steady_clock;

  // Reads what arrives within timeout_ms and decodes it; false when the
  // terminal has gone or a stop was requested.
  bool read_and_decode(int timeout_ms);
  void decode(const uint8_t* bytes, int count);
  // What is left of the decoder's wait for its next byte, in milliseconds:
  // a key's wait, or while a sequence is held, what is left of the second
  // its final byte may take, if that is longer.
  int decoder_time_left_ms() const;
  // What is left of a key's wait alone.
  int key_time_left_ms() const;
  static int time_left_ms(Clock::time_point deadline);
  void time_out_decoder();

  Terminal& terminal_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  std::vector<Key> decoded_;
  Clock::time_point last_byte_time_{};
  Clock::time_point sequence_start_time_{};
  int key_timeout_ms_ = kKeyTimeoutMs;
  TerminalQuestions* questions_ = nullptr;
};

}  // namespace qm
