/*
 * Keeps a queue of keys between the terminal and the callers: blocks of bytes go through the
 * decoder, and the keys they complete wait in keys_. The decoder has no clock, so the loops here
 * time it: before a wait they work out how long held bytes may still wait, and at zero they time
 * the decoder out and look again. Answers to questions come in the same byte stream, so keys typed
 * among them are queued too.
 */
#include "platform/terminal/keyboard.h"

#include <algorithm>
#include <cstdint>

namespace qm {

std::optional<Key> Keyboard::read_key() {
  for (;;) {
    if (terminal_.stop_requested()) return std::nullopt;
    if (!keys_.empty()) {
      const Key key = keys_.front();
      keys_.pop_front();
      return key;
    }
    // With no bytes held there is no deadline to keep, and the wait stays -1.
    int wait_ms = -1;
    if (decoder_.pending()) {
      wait_ms = decoder_time_left_ms();
      if (wait_ms == 0) {
        time_out_decoder();
        // Timing out may drop the held bytes without giving a key, so the queue is checked again.
        continue;
      }
    }
    if (before_wait) before_wait();
    if (!read_and_decode(wait_ms)) return std::nullopt;
  }
}

bool Keyboard::key_waiting() {
  for (;;) {
    if (!keys_.empty()) return true;
    if (terminal_.stop_requested() || terminal_.gone()) return false;
    int wait_ms = 0;
    if (decoder_.pending()) {
      wait_ms = decoder_time_left_ms();
      if (wait_ms == 0) {
        time_out_decoder();
        continue;
      }
      // A sequence held past a key's wait may take up to its hold to end:
      // no key is waiting meanwhile, and the screen is not held up for it.
      const int key_wait_ms = key_time_left_ms();
      // With a key wait of 100 ms, an Esc [ that came 150 ms ago has 850 ms of its hold left but
      // gives false here; its bytes stay held for a later call.
      if (key_wait_ms == 0) return false;
      wait_ms = std::min(wait_ms, key_wait_ms);
    } else if (!terminal_.input_ready()) {
      return false;
    }
    if (!read_and_decode(wait_ms)) return false;
  }
}

// Input can sit in three places: unread, half decoded, or queued as keys. Leaving one out would
// let an old key through.
void Keyboard::discard_typeahead() {
  terminal_.discard_input();
  decoder_.reset();
  keys_.clear();
}

bool Keyboard::read_and_decode(int timeout_ms) {
  uint8_t buffer[256];
  const int count = terminal_.read_some(buffer, sizeof buffer, timeout_ms);
  if (count < 0) return false;
  if (count == 0) return true;  // the caller looks at the clock again
  decode(buffer, count);
  return true;
}

void Keyboard::set_questions(TerminalQuestions& questions) {
  questions_ = &questions;
  decoder_.set_questions(questions);
}

void Keyboard::await_answers(int timeout_ms) {
  if (questions_ == nullptr) return;
  // Fixed once, so that typing during the wait cannot prolong it.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (questions_->answers_due()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || terminal_.stop_requested() || terminal_.gone()) break;
    int wait_ms = static_cast<int>(left);
    if (decoder_.pending()) {
      const int decoder_ms = decoder_time_left_ms();
      if (decoder_ms == 0) {
        time_out_decoder();
        continue;
      }
      wait_ms = std::min(wait_ms, decoder_ms);
    }
    if (!read_and_decode(wait_ms)) break;
  }
  questions_->end_wait();
}

void Keyboard::decode(const uint8_t* bytes, int count) {
  last_byte_time_ = Clock::now();
  decoded_.clear();
  for (int i = 0; i < count; ++i) {
    const bool held_before = decoder_.holding_sequence();
    decoder_.feed(bytes[i], decoded_);
    // Set only when a hold begins, so later bytes of the sequence do not extend it.
    if (!held_before && decoder_.holding_sequence()) sequence_start_time_ = last_byte_time_;
  }
  keys_.insert(keys_.end(), decoded_.begin(), decoded_.end());
}

// One byte at a time, so that nothing typed after the answer is taken.
void Keyboard::take_cursor_style_already_sent() {
  uint8_t byte = 0;
  while (questions_ != nullptr && questions_->awaits(Question::cursor_style) &&
         decoder_.pending() && terminal_.read_some(&byte, 1, 0) == 1)
    decode(&byte, 1);
}

int Keyboard::key_time_left_ms() const {
  return time_left_ms(last_byte_time_ + std::chrono::milliseconds(key_timeout_ms_));
}

int Keyboard::decoder_time_left_ms() const {
  using std::chrono::milliseconds;
  auto deadline = last_byte_time_ + milliseconds(key_timeout_ms_);
  // With a key wait of 100 ms and a sequence begun at 0, a last byte at 30 gives a deadline of
  // 1000, and one at 950 gives 1050.
  if (decoder_.holding_sequence())
    deadline = std::max(deadline, sequence_start_time_ + milliseconds(kSequenceHoldMs));
  return time_left_ms(deadline);
}

int Keyboard::time_left_ms(Clock::time_point deadline) {
  using std::chrono::milliseconds;
  const auto now = Clock::now();
  // Callers take 0 as time run out; 0.2 ms left must therefore come out as 1.
  if (now >= deadline) return 0;
  // Rounded up, so that the wait never ends just short of the deadline.
  const auto left = std::chrono::ceil<milliseconds>(deadline - now).count();
  return static_cast<int>(left);
}

void Keyboard::time_out_decoder() {
  decoded_.clear();
  decoder_.timeout(decoded_);
  keys_.insert(keys_.end(), decoded_.begin(), decoded_.end());
}

}  // namespace qm
