// Reading the terminal's answers (declared in terminal_questions.h): the
// shapes of the strings it sends back and the colours in them.

#include "platform/terminal/terminal_questions.h"
#include "platform/text/control_codes.h"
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

// How far `text` matches the answer to the cursor style request: a digit,
// "$r", and for a style it knows one or two digits and " q" ("0$r" alone:
// the terminal did not understand the request).
AnswerReader::Fit cursor_style_fit(std::string_view text) {
  using Fit = AnswerReader::Fit;
  std::size_t i = 0;
  const auto at_end = [&] { return i == text.size(); };
  if (at_end()) return Fit::so_far;
  if (!is_digit(text[i++])) return Fit::no;
  for (char expected : {'$', 'r'}) {
    if (at_end()) return Fit::so_far;
    if (text[i++] != expected) return Fit::no;
  }
  if (at_end()) return Fit::whole;
  std::size_t digits = 0;
  while (!at_end() && is_digit(text[i])) {
    if (++digits > 2) return Fit::no;
    ++i;
  }
  if (at_end()) return Fit::so_far;
  if (digits == 0 || text[i++] != ' ') return Fit::no;
  if (at_end()) return Fit::so_far;
  if (text[i++] != 'q') return Fit::no;
  return at_end() ? Fit::whole : Fit::no;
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

bool AnswerReader::starts_answer(uint8_t introducer, const TerminalQuestions& questions) {
  if (introducer == 'P') return questions.awaits(Question::cursor_style);
  if (introducer == ']')
    return questions.awaits(Question::background) ||
           questions.awaits(Question::palette_colour_9);
  return false;
}

void AnswerReader::start(uint8_t introducer, const TerminalQuestions& questions) {
  introducer_ = introducer;
  background_open_ = questions.awaits(Question::background);
  palette_open_ = questions.awaits(Question::palette_colour_9);
  length_ = 0;
  after_escape_ = false;
}

AnswerReader::Fit AnswerReader::feed(uint8_t byte) {
  if (after_escape_) {
    // ST ends the answer, where its text is whole.
    if (byte == '\\' && fit_so_far() == Fit::whole) return Fit::whole;
    return Fit::no;
  }
  if (byte == kEscape) {
    after_escape_ = true;
    return Fit::so_far;
  }
  if (byte == kBell && introducer_ == ']') return osc_fit() == Fit::whole ? Fit::whole : Fit::no;
  if (!is_graphic_byte(byte) || length_ == kMaxText) return Fit::no;
  text_[length_++] = static_cast<char>(byte);
  if (fit_so_far() != Fit::no) return Fit::so_far;
  --length_;  // the byte is not the answer's: it is handed back on its own
  return Fit::no;
}

AnswerReader::Fit AnswerReader::fit_so_far() const {
  return introducer_ == 'P' ? dcs_fit() : osc_fit();
}

AnswerReader::Fit AnswerReader::dcs_fit() const { return cursor_style_fit(held()); }

// "11;" or "4;9;" (as far as those questions are open), then the colour's
// text: any printable characters, read once the answer is whole.
AnswerReader::Fit AnswerReader::osc_fit() const {
  const std::string_view text = held();
  bool prefix_so_far = false;
  for (auto [open, prefix] : {std::pair{background_open_, kBackgroundPrefix},
                              std::pair{palette_open_, kPalettePrefix}}) {
    if (!open) continue;
    if (text.size() > prefix.size() && text.starts_with(prefix)) return Fit::whole;
    if (prefix.starts_with(text)) prefix_so_far = true;
  }
  return prefix_so_far ? Fit::so_far : Fit::no;
}

std::optional<std::string_view> AnswerReader::osc_body() const {
  const std::string_view text = held();
  for (std::string_view prefix : {kBackgroundPrefix, kPalettePrefix})
    if (text.starts_with(prefix)) return text.substr(prefix.size());
  return std::nullopt;
}

TerminalAnswer AnswerReader::answer() const {
  TerminalAnswer answer;
  if (introducer_ == 'P') {
    answer.question = Question::cursor_style;
    answer.cursor_style = cursor_style_of(held());
    return answer;
  }
  const std::string_view text = held();
  answer.question = background_open_ && text.starts_with(kBackgroundPrefix)
                        ? Question::background
                        : Question::palette_colour_9;
  if (std::optional<std::string_view> body = osc_body()) answer.colour = parse_rgb(*body);
  return answer;
}

}  // namespace qm
