// Reading the terminal's answers (declared in terminal_questions.h): the
// shapes of the strings it sends back and the colours in them.

#include "platform/terminal/terminal_questions.h"
#include "platform/text/control_sequences.h"

namespace qm {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One to four hexadecimal digits, scaled to 0..1 by their count.
std::optional<double> colour_component(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  long value = 0;
  for (char c : digits) {
    const int v = hex_value(c);
    if (v < 0) return std::nullopt;
    value = value * 16 + v;
  }
  const long full = (1L << (4 * digits.size())) - 1;
  return static_cast<double>(value) / static_cast<double>(full);
}

// The fifth root of `value` in 0..1, by Newton's method from 1: the steps
// fall towards the root and stop once rounding no longer lowers them.
double fifth_root(double value) {
  double root = 1.0;
  for (int step = 0; step < 64; ++step) {
    const double square = root * root;
    const double next = (4.0 * root + value / (square * square)) / 5.0;
    if (!(next < root)) break;
    root = next;
  }
  return root;
}

// The sRGB transfer: the power 2.4 as x squared times the fifth root of x
// squared, by arithmetic alone, so that the programs need no maths library
// for it (within a few units in the last place of the library's power).
double linear(double component) {
  if (component <= 0.04045) return component / 12.92;
  const double base = (component + 0.055) / 1.055;
  const double square = base * base;
  return square * fifth_root(square);
}

// The answer to the cursor style request: a digit, "$r", and for a style
// it knows one or two digits and " q" ("0$r" alone: the terminal did not
// understand the request).
bool is_cursor_style_answer(std::string_view text) {
  if (text.size() < 3 || !is_digit(text[0]) || text.substr(1, 2) != "$r") return false;
  text.remove_prefix(3);
  if (text.empty()) return true;
  std::size_t digits = 0;
  while (digits < text.size() && is_digit(text[digits])) ++digits;
  return digits >= 1 && digits <= 2 && text.substr(digits) == " q";
}

// DECRQSS answers "1 $ r <style> SP q" for the cursor style (some older
// terminals mark a valid answer with 0 instead of 1); "0 $ r" alone says
// the terminal has no such setting.
std::optional<int> cursor_style_of(std::string_view text) {
  if (text.size() < 5 || (text[0] != '0' && text[0] != '1')) return std::nullopt;
  const std::string_view digits = text.substr(3, text.size() - 5);
  int style = 0;
  for (char c : digits) style = style * 10 + (c - '0');
  return style;
}

constexpr std::string_view kBackgroundPrefix = "11;";
constexpr std::string_view kPalettePrefix = "4;9;";
constexpr std::string_view kCursorColourPrefix = "12;";

}  // namespace

std::optional<ReportedColour> parse_rgb(std::string_view text) {
  constexpr std::string_view kPrefix = "rgb:";
  if (!text.starts_with(kPrefix)) return std::nullopt;
  text.remove_prefix(kPrefix.size());
  double components[3] = {};
  for (int i = 0; i < 3; ++i) {
    const std::size_t slash = text.find('/');
    if ((slash == std::string_view::npos) != (i == 2)) return std::nullopt;
    std::optional<double> value = colour_component(text.substr(0, slash));
    if (!value) return std::nullopt;
    components[i] = *value;
    text.remove_prefix(slash == std::string_view::npos ? text.size() : slash + 1);
  }
  return ReportedColour{components[0], components[1], components[2]};
}

double relative_luminance(const ReportedColour& colour) {
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) +
         0.0722 * linear(colour.blue);
}

void AnswerReader::start(uint8_t introducer) {
  introducer_ = introducer;
  length_ = 0;
  overflowed_ = false;
}

void AnswerReader::add(uint8_t byte) {
  if (overflowed_) return;
  if (!is_graphic_byte(byte) || length_ == kMaxText) {
    overflowed_ = true;
    return;
  }
  text_[length_++] = static_cast<char>(byte);
}

// "11;", "12;" or "4;9;" and the colour's text after Esc ], as far as those
// questions were asked; the cursor style after Esc P.
std::optional<TerminalAnswer> AnswerReader::answer(const TerminalQuestions& questions) const {
  if (overflowed_) return std::nullopt;
  const std::string_view text = this->text();
  TerminalAnswer answer;
  if (introducer_ == 'P' && text.starts_with(">|")) {
    if (!questions.asked(Question::version)) return std::nullopt;
    answer.question = Question::version;
    answer.version = std::string(text.substr(2));
    return answer;
  }
  if (introducer_ == 'P') {
    if (!questions.asked(Question::cursor_style) || !is_cursor_style_answer(text))
      return std::nullopt;
    answer.question = Question::cursor_style;
    answer.cursor_style = cursor_style_of(text);
    return answer;
  }
  if (introducer_ != ']') return std::nullopt;
  for (auto [question, prefix] : {std::pair{Question::background, kBackgroundPrefix},
                                  std::pair{Question::cursor_colour, kCursorColourPrefix},
                                  std::pair{Question::palette_colour_9, kPalettePrefix}}) {
    if (!questions.asked(question) || text.size() <= prefix.size() || !text.starts_with(prefix))
      continue;
    answer.question = question;
    answer.colour = parse_rgb(text.substr(prefix.size()));
    return answer;
  }
  return std::nullopt;
}

}  // namespace qm
