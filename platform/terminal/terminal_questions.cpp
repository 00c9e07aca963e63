#include "platform/terminal/terminal_questions.h"

#include <algorithm>
#include <utility>

#include "platform/terminal/line_speed.h"

namespace qm {

namespace {

// The longest answers the questions get, together: the two colours, the
// cursor style and a device attributes list of some length.
constexpr std::size_t kLongestAnswerBytes = 96;
constexpr int kAnswerWaitMs = 200;

}  // namespace

void TerminalQuestions::choose_for(const TerminalCaps& caps, std::string_view term) {
  if (!caps.addressable) return;
  fence_holds_ = !answers_device_attributes_itself(term);
  const auto choose = [this](Question question) { state_of(question) = State::chosen; };
  if (caps.shape_control == CursorShapeControl::decscusr) choose(Question::cursor_style);
  // SGR 49 is the default background only where the backgrounds are the
  // ANSI ones.
  if (!caps.back_colour_erase && caps.colours != ColourMode::none && caps.background[0] == "40")
    choose(Question::background);
  if (caps.ansi_eight_colours()) choose(Question::palette_colour_9);
  if (state_of(Question::background) == State::chosen ||
      state_of(Question::palette_colour_9) == State::chosen)
    choose(Question::device_attributes);
}

std::string TerminalQuestions::ask() {
  constexpr std::pair<Question, std::string_view> kRequests[] = {
      {Question::cursor_style, kCursorStyleRequest},
      {Question::background, kBackgroundRequest},
      {Question::palette_colour_9, kPaletteColour9Request},
      {Question::device_attributes, kDeviceAttributesRequest},  // last: the fence
  };
  std::string bytes;
  for (const auto& [question, request] : kRequests) {
    if (state_of(question) != State::chosen) continue;
    bytes += request;
    state_of(question) = State::awaited;
  }
  if (!bytes.empty()) waiting_ = true;
  return bytes;
}

bool TerminalQuestions::answers_due() const {
  if (!waiting_) return false;
  if (fence_holds_) return awaits(Question::device_attributes);
  return awaits(Question::background) || awaits(Question::palette_colour_9);
}

bool TerminalQuestions::take_news() { return std::exchange(news_, false); }

void TerminalQuestions::take(const TerminalAnswer& answer) {
  if (!awaits(answer.question)) return;
  state_of(answer.question) = State::answered;
  switch (answer.question) {
    case Question::cursor_style: cursor_style_ = answer.cursor_style; break;
    case Question::background:
      background_ = answer.colour;
      news_ = news_ || dark_background();
      break;
    case Question::palette_colour_9:
      palette_colour_9_ = answer.colour.has_value();
      news_ = news_ || palette_colour_9_;
      break;
    case Question::device_attributes:
      device_attributes_ = answer.device_attributes;
      // The terminal answers in order: the others have come or will come
      // late.
      if (fence_holds_) waiting_ = false;
      break;
  }
}

bool TerminalQuestions::dark_background() const {
  return background_ && relative_luminance(*background_) < kDarkLuminance;
}

void TerminalQuestions::refine(TerminalCaps& caps) const {
  if (dark_background()) caps.default_background_black = true;
  if (palette_colour_9_ && caps.ansi_eight_colours()) caps.use_bright_ansi_foregrounds();
}

void TerminalQuestions::append_put_back(const TerminalCaps& caps, std::string& out) const {
  caps.append_original_cursor_shape(cursor_style_.value_or(-1), out);
}

bool answers_device_attributes_itself(std::string_view term) {
  return term == "screen" || term.starts_with("screen-") || term.starts_with("screen.");
}

int answer_wait_ms(long bits_per_second, std::size_t question_bytes) {
  if (bits_per_second <= 0) return kAnswerWaitMs;
  const long bytes = static_cast<long>(question_bytes + kLongestAnswerBytes);
  return static_cast<int>(std::max<long>(serial_line_ms(bytes, bits_per_second), kAnswerWaitMs));
}

}  // namespace qm
