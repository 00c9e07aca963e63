// What the program asks the terminal that its terminfo entry cannot tell,
// and what the terminal answers: its cursor style (DECRQSS), to be put back
// at the end; its default background (OSC 11), which on a terminal without
// colour erase decides whether black blanks need painting, and which when
// light has the cursor's colour (OSC 12, asked with it) set where the
// cursor would not show on black, and the rows below the screen given back
// to the terminal's colours at the end; whether it has a
// palette colour 9 (OSC 4), which on an entry of eight ANSI colours shows
// that the bright colours exist; and its device attributes (primary DA),
// which every terminal answers. That last answer is the fence: it comes
// after the answers to everything asked before it, so once it is in, the
// wait for the others ends. GNU screen answers it itself at once and passes
// the colour questions on to the terminal outside: there the fence proves
// nothing, and the wait lasts until the colours have come or its time is up.
//
// The answers arrive among the keys, whenever they come: in the wait before
// the first paint, or late, to the end of the run. The key decoder reads
// every control string (after Esc P, Esc ], Esc X, Esc ^ or Esc _, or their
// 8-bit forms) whole, types none of it, and hands the text of each to an
// AnswerReader, which tells whether it answers a question asked; the
// TerminalQuestions keep the answers. Pure: no I/O and no clock.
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
inline constexpr std::string_view kCursorColourRequest = "\x1b]12;?\x1b\\";
inline constexpr std::string_view kDeviceAttributesRequest = "\x1b[c";
// XTVERSION: tmux answers DCS > | tmux 3.3a ST, GNU screen nothing.
inline constexpr std::string_view kVersionRequest = "\x1b[>q";

enum class Question : uint8_t {
  cursor_style,
  background,
  cursor_colour,
  palette_colour_9,
  version,
  device_attributes
};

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
// dark themes; above the other, light: white and the light themes. A cursor
// below the last would not show on black.
inline constexpr double kDarkLuminance = 0.05;
inline constexpr double kLightLuminance = 0.4;
inline constexpr double kCursorShowsOnBlackLuminance = 0.2;
// The cursor's colour set on a light terminal: the screen's light grey.
inline constexpr std::string_view kCursorColourOnBlack = "rgb:aaaa/aaaa/aaaa";

struct TerminalAnswer {
  Question question = Question::device_attributes;
  // The cursor style's DECSCUSR number; none where the terminal said it
  // has no such setting.
  std::optional<int> cursor_style;
  // The colour reported; none where its text was not a colour.
  std::optional<ReportedColour> colour;
  // The device attributes' parameters, as sent ("?1;2", "?6").
  std::string device_attributes;
  // The terminal's name and version, as sent ("tmux 3.3a").
  std::string version = {};
};

class TerminalQuestions;

// The text of one control string, from its introducer to its terminator,
// as the key decoder reads it; once the string has ended, the answer it
// gives to a question asked, if it gives one.
class AnswerReader {
 public:
  // Longest text kept after the introducer; a longer string answers
  // nothing (it is still read to its end).
  static constexpr std::size_t kMaxText = 64;

  // `introducer` is the byte after Esc in the 7-bit form (P, ], X, ^, _).
  void start(uint8_t introducer);
  // One byte of the string's text.
  void add(uint8_t byte);
  uint8_t introducer() const { return introducer_; }
  // Nothing came after the introducer.
  bool empty() const { return length_ == 0 && !overflowed_; }
  // What the string answers, read as a whole: the cursor style after
  // Esc P, a colour asked for after Esc ].
  std::optional<TerminalAnswer> answer(const TerminalQuestions& questions) const;

 private:
  std::string_view text() const { return std::string_view(text_, length_); }

  uint8_t introducer_ = 0;
  char text_[kMaxText] = {};
  std::size_t length_ = 0;
  // The text ran past kMaxText, or held a byte no answer has.
  bool overflowed_ = false;
};

class TerminalQuestions {
 public:
  // Chooses what to ask this terminal (of type `term`): the cursor style
  // where it has a DECSCUSR one; on a terminal with colours, the default
  // background and the cursor's colour; on an entry of eight ANSI colours,
  // palette colour 9; and the
  // fence after any of those. Called only where the keys come from the
  // terminal, which must read the answers.
  void choose_for(const TerminalCaps& caps, std::string_view term = {});
  // The bytes of the questions chosen, once (then they are awaited); empty
  // when there is nothing to ask.
  std::string ask();
  // The caller waits for the answers: the fence has not come (or, on GNU
  // screen, a colour asked for has not), and the wait has not been ended.
  bool answers_due() const;
  // The wait is over; an answer that comes later is still taken.
  void end_wait() { waiting_ = false; }

  // Asked, whether answered or not.
  bool asked(Question question) const {
    const State state = state_of(question);
    return state == State::awaited || state == State::answered;
  }
  // Asked and not answered yet.
  bool awaits(Question question) const { return state_of(question) == State::awaited; }
  // An answer to a question asked and not yet answered is kept; any other
  // is dropped.
  void take(const TerminalAnswer& answer);
  // True once after an answer came that changes what refine() gives.
  bool take_news();

  // What the answers told.
  std::optional<int> cursor_style() const { return cursor_style_; }
  std::optional<ReportedColour> background() const { return background_; }
  bool dark_background() const;
  bool light_background() const;
  std::optional<ReportedColour> cursor_colour() const { return cursor_colour_; }
  bool has_palette_colour_9() const { return palette_colour_9_; }
  const std::optional<std::string>& device_attributes() const { return device_attributes_; }
  // The capabilities as the answers show them: on a terminal without colour
  // erase a dark default background stands in for black; a light one is
  // given back below the screen at the end, with the cursor's colour set
  // for the run and put back where the terminal told a colour that would
  // not show on black; bright colours where colour 9 exists; the repeat of
  // a glyph on tmux, which its terminal types of GNU screen hide.
  void refine(TerminalCaps& caps) const;

  // The bytes that leave the terminal as it was in what the program asked:
  // its cursor style (the terminal's default where it did not say).
  void append_put_back(const TerminalCaps& caps, std::string& out) const;

 private:
  enum class State : uint8_t { not_asked, chosen, awaited, answered };
  static constexpr std::size_t kQuestions = 6;

  State state_of(Question question) const { return states_[static_cast<std::size_t>(question)]; }
  State& state_of(Question question) { return states_[static_cast<std::size_t>(question)]; }

  State states_[kQuestions] = {};
  // The device attributes come after the other answers (not on GNU screen).
  bool fence_holds_ = true;
  bool waiting_ = false;
  bool news_ = false;
  std::optional<int> cursor_style_;
  std::optional<ReportedColour> background_;
  std::optional<ReportedColour> cursor_colour_;
  bool palette_colour_9_ = false;
  std::optional<std::string> version_;
  std::optional<std::string> device_attributes_;
};

// GNU screen, by its terminal types (screen, screen-256color, screen.xterm-
// 256color...): it answers the device attributes itself.
bool answers_device_attributes_itself(std::string_view term);

// How long to wait for the answers: 200 ms, or on a slow line the time the
// questions and their answers take to cross it.
int answer_wait_ms(long bits_per_second, std::size_t question_bytes);

}  // namespace qm
