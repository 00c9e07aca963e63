#include "platform/terminal/terminal_questions.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/terminal/line_speed.h"

namespace qm {

namespace {

// The longest answers the questions get, together: the two colours, the
// cursor style and a device attributes list of some length.
constexpr std::size_t kLongestAnswerBytes = 96;
constexpr int kAnswerWaitMs = 200;

bool is_tmux_version(std::string_view version) { return version.starts_with("tmux "); }

// OSC number;text ST, as the questions end.
std::string osc_colour(int number, std::string_view text) {
  return "\x1b]" + std::to_string(number) + ";" + std::string(text) + "\x1b\\";
}

// The colour in the X11 form it was reported in, four digits a component.
std::string x11_rgb(const ReportedColour& colour) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "rgb:";
  for (double component : {colour.red, colour.green, colour.blue}) {
    const long value = static_cast<long>(std::clamp(component, 0.0, 1.0) * 65535.0 + 0.5);
    if (text.size() > 4) text += '/';
    for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  }
  return text;
}

}  // namespace

void TerminalQuestions::choose_for(const TerminalCaps& caps, std::string_view term) {
  if (!caps.addressable) return;
  fence_holds_ = !answers_device_attributes_itself(term);
  const auto choose = [this](Question question) { state_of(question) = State::chosen; };
  if (caps.shape_control == CursorShapeControl::decscusr) choose(Question::cursor_style);
  if (caps.colours != ColourMode::none) {
    choose(Question::background);
    choose(Question::cursor_colour);
  }
  if (caps.ansi_eight_colours()) choose(Question::palette_colour_9);
  // A screen terminal type is GNU screen's, or tmux's where it is set so:
  // tmux tells its name.
  if (!fence_holds_) choose(Question::version);
  if (state_of(Question::background) == State::chosen ||
      state_of(Question::palette_colour_9) == State::chosen)
    choose(Question::device_attributes);
}

std::string TerminalQuestions::ask() {
  constexpr std::pair<Question, std::string_view> kRequests[] = {
      {Question::cursor_style, kCursorStyleRequest},
      {Question::background, kBackgroundRequest},
      {Question::cursor_colour, kCursorColourRequest},
      {Question::palette_colour_9, kPaletteColour9Request},
      {Question::version, kVersionRequest},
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
      news_ = news_ || dark_background() || light_background();
      break;
    case Question::cursor_colour:
      cursor_colour_ = answer.colour;
      news_ = news_ || light_background();
      break;
    case Question::palette_colour_9:
      palette_colour_9_ = answer.colour.has_value();
      news_ = news_ || palette_colour_9_;
      break;
    case Question::version:
      version_ = answer.version;
      news_ = news_ || is_tmux_version(answer.version);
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

bool TerminalQuestions::light_background() const {
  return background_ && relative_luminance(*background_) > kLightLuminance;
}

void TerminalQuestions::refine(TerminalCaps& caps) const {
  // With colour erase black is drawn as black whatever the background; SGR
  // 49 is the default background only where the backgrounds are the ANSI
  // ones.
  if (dark_background() && !caps.back_colour_erase && caps.background[0] == "40")
    caps.default_background_black = true;
  if (light_background()) {
    caps.default_background_light = true;
    if (cursor_colour_ && relative_luminance(*cursor_colour_) < kCursorShowsOnBlackLuminance) {
      caps.cursor_colour = osc_colour(12, kCursorColourOnBlack);
      caps.cursor_colour_back = osc_colour(12, x11_rgb(*cursor_colour_));
    }
  }
  if (palette_colour_9_ && caps.ansi_eight_colours()) caps.use_bright_ansi_foregrounds();
  if (version_ && is_tmux_version(*version_)) caps.repeat = true;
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
