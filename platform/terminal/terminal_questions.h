// What the program asks the terminal that its terminfo entry cannot tell,
// and what the terminal answers: its cursor style (DECRQSS), to be put back
// at the end; its default background (OSC 11), which on a terminal without
// colour erase decides whether black blanks need painting; whether it has a
// palette colour 9 (OSC 4), which on an entry of eight ANSI colours shows
// that the bright colours exist; and its device attributes (primary DA),
// which every terminal answers. That last answer is the fence: it comes
// after the answers to everything asked before it, so once it is in, an
// answer not yet come will not come.
//
// The answers arrive among the keys. The key decoder hands the bytes of a
// string answer (after Esc P or Esc ]) to an AnswerReader and gives what it
// reads to the TerminalQuestions, which keeps the answers. Pure: no I/O and
// no clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/terminal_caps.h"

namespace qm {

// The questions' bytes. OSC strings end with ST: the terminal answers with
// the terminator it was asked with.
inline constexpr std::string_view kCursorStyleRequest = "\x1bP$q q\x1b\\";
inline constexpr std::string_view kBackgroundRequest = "\x1b]11;?\x1b\\";
inline constexpr std::string_view kPaletteColour9Request = "\x1b]4;9;?\x1b\\";
inline constexpr std::string_view kDeviceAttributesRequest = "\x1b[c";

enum class Question : uint8_t { cursor_style, background, palette_colour_9, device_attributes };

// A colour as the terminal reports it, each component from 0 to 1.
struct ReportedColour {
  double red = 0;
  double green = 0;
  double blue = 0;
};

// The X11 form a terminal reports colours in, "rgb:R/G/B" with one to four
// hexadecimal digits a component; nullopt for anything else.
std::optional<ReportedColour> parse_rgb(std::string_view text);
// The colour's relative luminance (sRGB), from 0 for black to 1 for white.
double relative_luminance(const ReportedColour& colour);
// Backgrounds below this are dark: black, and the near-black of the common
// dark themes.
inline constexpr double kDarkLuminance = 0.05;

struct TerminalAnswer {
  Question question = Question::device_attributes;
  // The cursor style's DECSCUSR number; none where the terminal said it
  // has no such setting.
  std::optional<int> cursor_style;
  // The colour reported; none where its text was not a colour.
  std::optional<ReportedColour> colour;
};

class TerminalQuestions;

// The bytes of a string answer as they come, after its introducer (Esc P
// for the cursor style, Esc ] for a colour) up to its terminator (ST, or
// also BEL after Esc ]). Each byte either fits what an awaited answer can
// have next, completes it, or shows that the bytes are no answer (then
// they were keys: Alt with the introducer and the bytes held).
class AnswerReader {
 public:
  enum class Fit : uint8_t { no, so_far, whole };

  // Longest text kept after the introducer; a longer one is no answer.
  static constexpr std::size_t kMaxText = 64;

  // Esc and `introducer` came while `questions` await an answer it starts.
  static bool starts_answer(uint8_t introducer, const TerminalQuestions& questions);
  void start(uint8_t introducer, const TerminalQuestions& questions);
  Fit feed(uint8_t byte);
  // The answer read, once feed() said whole.
  TerminalAnswer answer() const;

  uint8_t introducer() const { return introducer_; }
  // The bytes held after the introducer, without an Esc just come.
  std::string_view held() const { return std::string_view(text_, length_); }
  // An Esc came last: the terminator's first byte, or a key's.
  bool after_escape() const { return after_escape_; }

 private:
  Fit fit_so_far() const;
  Fit dcs_fit() const;
  Fit osc_fit() const;
  // The text after the OSC prefix ("11;" or "4;9;"), once it is complete.
  std::optional<std::string_view> osc_body() const;

  uint8_t introducer_ = 0;
  bool background_open_ = false;
  bool palette_open_ = false;
  char text_[kMaxText] = {};
  std::size_t length_ = 0;
  bool after_escape_ = false;
};

class TerminalQuestions {
 public:
  // Chooses what to ask this terminal: the cursor style where it has a
  // DECSCUSR one; on a terminal without colour erase whose backgrounds are
  // the ANSI ones, the default background; on an entry of eight ANSI
  // colours, palette colour 9; and the fence after either of those. Called
  // only where the keys come from the terminal, which must read the
  // answers.
  void choose_for(const TerminalCaps& caps);
  // The bytes of the questions chosen, once (then they are awaited); empty
  // when there is nothing to ask.
  std::string ask();
  // The fence was asked and its answer has not come: the caller waits.
  bool fence_awaited() const { return awaits(Question::device_attributes); }

  // An answer to `question` is expected now.
  bool awaits(Question question) const {
    return state_of(question) == State::awaited;
  }
  void take(const TerminalAnswer& answer);

  // What the answers told.
  std::optional<int> cursor_style() const { return cursor_style_; }
  std::optional<ReportedColour> background() const { return background_; }
  bool dark_background() const;
  bool has_palette_colour_9() const { return palette_colour_9_; }
  // The capabilities as the answers show them: a dark default background
  // stands in for black, and bright colours where colour 9 exists.
  void refine(TerminalCaps& caps) const;

  // The bytes that leave the terminal as it was in what the program asked:
  // its cursor style (the terminal's default where it did not say).
  void append_put_back(const TerminalCaps& caps, std::string& out) const;

 private:
  enum class State : uint8_t { not_asked, chosen, awaited, answered, unanswered };
  static constexpr std::size_t kQuestions = 4;

  State state_of(Question question) const { return states_[static_cast<std::size_t>(question)]; }
  State& state_of(Question question) { return states_[static_cast<std::size_t>(question)]; }

  State states_[kQuestions] = {};
  std::optional<int> cursor_style_;
  std::optional<ReportedColour> background_;
  bool palette_colour_9_ = false;
};

// How long to wait for the fence's answer: 200 ms, or on a slow line the
// time the questions and their answers take to cross it.
int answer_wait_ms(long bits_per_second, std::size_t question_bytes);

}  // namespace qm
