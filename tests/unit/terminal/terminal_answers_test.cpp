// The terminal's answers to the program's questions: which questions each
// kind of terminal is asked, how the key decoder reads the answers from
// among the keys (whole, cut anywhere, broken off, garbage), the colours in
// them, and what the capabilities become.
#include "platform/terminal/terminal_questions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "decoded_keys.h"
#include "platform/terminal/key_decoder.h"

namespace qm {
namespace {

using Keys = std::vector<Key>;
using testing::joined_keys;
using testing::typed_keys;

// tmux: no colour erase, a settable cursor style, 256 colours.
TerminalCaps tmux_caps() {
  TerminalCaps caps;
  caps.back_colour_erase = false;
  return caps;
}

// GNU screen: no colour erase, eight ANSI colours, no cursor style.
TerminalCaps screen_caps() {
  TerminalCaps caps = tmux_caps();
  caps.colours = ColourMode::eight;
  for (int i = 8; i < 16; ++i) caps.foreground[i].clear();
  caps.shape_control = CursorShapeControl::none;
  return caps;
}

// The Linux console: colour erase, eight ANSI colours, its own cursor size.
TerminalCaps linux_caps() {
  TerminalCaps caps = screen_caps();
  caps.back_colour_erase = true;
  caps.shape_control = CursorShapeControl::linux_console;
  return caps;
}

TerminalCaps monochrome_caps() {
  TerminalCaps caps = tmux_caps();
  caps.colours = ColourMode::none;
  caps.foreground.fill("");
  caps.background.fill("");
  return caps;
}

const std::string kCursor(kCursorStyleRequest);
const std::string kBackground(kBackgroundRequest);
const std::string kCursorColour(kCursorColourRequest);
const std::string kPalette(kPaletteColour9Request);
const std::string kFence(kDeviceAttributesRequest);

// Only what the terminfo entry cannot tell is asked, and the fence only
// after a question it fences: the background and the cursor's colour on
// every terminal with ANSI colours, colour erase or not.
TEST(TerminalQuestions, EachKindOfTerminalIsAskedWhatItsEntryCannotTell) {
  struct Case {
    const char* name;
    TerminalCaps caps;
    std::string asked;
  } cases[] = {
      {"xterm", TerminalCaps::xterm(), kCursor + kBackground + kCursorColour + kFence},
      {"tmux", tmux_caps(), kCursor + kBackground + kCursorColour + kFence},
      {"screen", screen_caps(), kBackground + kCursorColour + kPalette + kFence},
      {"linux", linux_caps(), kBackground + kCursorColour + kPalette + kFence},
      {"monochrome", monochrome_caps(), kCursor},
      {"line terminal", TerminalCaps::line_terminal(), ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalQuestions questions;
    questions.choose_for(c.caps);
    EXPECT_EQ(questions.ask(), c.asked);
    EXPECT_EQ(questions.ask(), "");  // once
    EXPECT_EQ(questions.answers_due(), c.asked.ends_with(kFence));
  }
}

TEST(TerminalQuestions, ColoursAndHowDarkTheyAre) {
  struct Case {
    std::string_view text;
    bool colour;
    bool dark;
  } cases[] = {
      {"rgb:0000/0000/0000", true, true},  {"rgb:ffff/ffff/ffff", true, false},
      {"rgb:1e1e/1e1e/1e1e", true, true},  {"rgb:3333/3333/3333", true, true},
      {"rgb:4040/4040/4040", true, false}, {"rgb:00/2b/36", true, true},
      {"rgb:f/f/f", true, false},          {"rgb:FFFF/FFFF/FFFF", true, false},
      {"rgb:0000/0000", false, false},     {"rgb:00000/0/0", false, false},
      {"rgb:zz/00/00", false, false},      {"rgb:0/0/0/0", false, false},
      {"#000000", false, false},           {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const std::optional<ReportedColour> colour = parse_rgb(c.text);
    EXPECT_EQ(colour.has_value(), c.colour);
    if (colour) {
      EXPECT_EQ(relative_luminance(*colour) < kDarkLuminance, c.dark);
    }
  }
  EXPECT_NEAR(relative_luminance(*parse_rgb("rgb:ffff/0000/0000")), 0.2126, 1e-4);
}

// The luminance is computed without the maths library: on greys over the
// whole range (both sides of the curve's linear foot) it is the sRGB curve.
TEST(TerminalQuestions, LuminanceFollowsTheSrgbCurve) {
  for (int level :
       {0x0000, 0x00ff, 0x0a3d, 0x0a3e, 0x1000, 0x3333, 0x4040, 0x8000, 0xc0c0, 0xfffe, 0xffff}) {
    SCOPED_TRACE(level);
    const double c = level / 65535.0;
    const double expected = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    EXPECT_NEAR(relative_luminance({c, c, c}), expected, 1e-14);
  }
}

// What the answers make of the capabilities.
TEST(TerminalQuestions, AnswersRefineTheCapabilities) {
  TerminalQuestions questions;
  TerminalCaps caps = screen_caps();
  questions.choose_for(caps);
  questions.ask();
  questions.take({Question::background, {}, parse_rgb("rgb:1e1e/1e1e/1e1e"), {}});
  questions.take({Question::palette_colour_9, {}, parse_rgb("rgb:ffff/5555/5555"), {}});
  questions.take({Question::device_attributes, {}, {}, "?1;2"});
  questions.refine(caps);
  EXPECT_TRUE(caps.default_background_black);
  EXPECT_EQ(caps.colours, ColourMode::sixteen);
  EXPECT_EQ(caps.foreground[9], "91");
  EXPECT_EQ(caps.foreground[15], "97");

  // A light background, no palette answer: the colours as the entry says,
  // the background light; a cursor colour that would not show on black is
  // set for the run and put back as the terminal told it, one that shows
  // is left alone, and with none told nothing is set.
  struct Case {
    const char* name;
    std::optional<std::string> cursor;
    std::string set, back;
  } cases[] = {
      {"black cursor", "rgb:0000/0000/0000", "\x1b]12;rgb:aaaa/aaaa/aaaa\x1b\\",
       "\x1b]12;rgb:0000/0000/0000\x1b\\"},
      {"dark blue cursor", "rgb:00/00/80", "\x1b]12;rgb:aaaa/aaaa/aaaa\x1b\\",
       "\x1b]12;rgb:0000/0000/8080\x1b\\"},
      {"red cursor", "rgb:ffff/0000/0000", "", ""},
      {"no cursor colour", std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalQuestions light;
    TerminalCaps light_caps = screen_caps();
    light.choose_for(light_caps);
    light.ask();
    light.take({Question::background, {}, parse_rgb("rgb:ffff/ffff/ffff"), {}});
    if (c.cursor) light.take({Question::cursor_colour, {}, parse_rgb(*c.cursor), {}});
    light.take({Question::device_attributes, {}, {}, "?1;2"});
    light.refine(light_caps);
    TerminalCaps expected = screen_caps();
    expected.default_background_light = true;
    expected.cursor_colour = c.set;
    expected.cursor_colour_back = c.back;
    EXPECT_EQ(light_caps, expected);
    EXPECT_EQ(light_caps.cursor_colour, c.set);
    EXPECT_EQ(light_caps.cursor_colour_back, c.back);
  }

  // A dark background on a terminal with colour erase: black stays black.
  TerminalQuestions dark;
  TerminalCaps dark_caps = linux_caps();
  dark.choose_for(dark_caps);
  dark.ask();
  dark.take({Question::background, {}, parse_rgb("rgb:1e1e/1e1e/1e1e"), {}});
  dark.take({Question::cursor_colour, {}, parse_rgb("rgb:0000/0000/0000"), {}});
  dark.refine(dark_caps);
  EXPECT_EQ(dark_caps, linux_caps());
}

// On a terminal type of GNU screen's the version is asked: tmux, set to
// such a type, tells its name and gets the repeat of a glyph; any other
// answer, or none, leaves the entry's capabilities.
TEST(TerminalQuestions, TmuxUnderAScreenTypeIsKnownByItsVersion) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"tmux 3.3a", true}, {"xterm(380)", false}, {std::nullopt, false}};
  for (const auto& [version, repeat] : cases) {
    SCOPED_TRACE(version.value_or("no answer"));
    TerminalQuestions questions;
    TerminalCaps caps = screen_caps();
    questions.choose_for(caps, "screen");
    EXPECT_NE(questions.ask().find(kVersionRequest), std::string::npos);
    if (version) {
      AnswerReader reader;
      reader.start('P');
      for (char c : ">|" + *version) reader.add(static_cast<uint8_t>(c));
      const std::optional<TerminalAnswer> answer = reader.answer(questions);
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->question, Question::version);
      questions.take(*answer);
    }
    questions.refine(caps);
    EXPECT_EQ(caps.repeat, repeat);
  }
  TerminalQuestions elsewhere;
  elsewhere.choose_for(tmux_caps(), "tmux-256color");
  EXPECT_EQ(elsewhere.ask().find(kVersionRequest), std::string::npos);
}

// One wait for all the answers: longer on a slow line only.
TEST(TerminalQuestions, WaitForTheFence) {
  EXPECT_EQ(answer_wait_ms(0, 20), 200);
  EXPECT_EQ(answer_wait_ms(38400, 20), 200);
  EXPECT_EQ(answer_wait_ms(9600, 20), 200);
  EXPECT_EQ(answer_wait_ms(1200, 20), (20 + 96) * 10 * 1000 / 1200 + 1);
}

struct DecodedAnswers {
  Keys keys;
  TerminalQuestions questions;
};

// The questions for `caps` asked, then `bytes` fed; the wait for the next
// byte runs out at the end, as at the end of input.
void decode(const TerminalCaps& caps, std::string_view bytes, DecodedAnswers& result) {
  result.questions.choose_for(caps);
  result.questions.ask();
  KeyDecoder decoder;
  decoder.set_questions(result.questions);
  for (char c : bytes) decoder.feed(static_cast<uint8_t>(c), result.keys);
  if (decoder.pending()) decoder.timeout(result.keys);
}

const std::string kBlack = "\x1b]11;rgb:0000/0000/0000\x1b\\";
const std::string kDa = "\x1b[?1;2c";

// The answers are taken, never typed; keys around them are keys. Every
// control string is read to its end and dropped, asked for or not, with
// whatever terminator and in either form; an answer after the fence is
// still taken.
TEST(TerminalAnswers, ReadFromAmongTheKeys) {
  struct Case {
    const char* name;
    TerminalCaps caps;
    std::string bytes;
    Keys keys;
    bool dark;
    bool palette;
    bool fenced;
  };
  const Key alt_bracket = Key::alt_key(']');
  const Case cases[] = {
      {"black, with ST", tmux_caps(), kBlack + kDa, {}, true, false, true},
      {"black, with BEL", tmux_caps(), "\x1b]11;rgb:0000/0000/0000\a" + kDa, {}, true, false, true},
      {"black, 8-bit",
       tmux_caps(),
       "\x9d"
       "11;rgb:0000/0000/0000\x9c\x9b?1;2c",
       {},
       true,
       false,
       true},
      {"black, 8-bit with BEL",
       tmux_caps(),
       "\x9d"
       "11;rgb:0000/0000/0000\a\x9b?1;2c",
       {},
       true,
       false,
       true},
      {"black, 8-bit controls in UTF-8",
       tmux_caps(),
       "\xc2\x9d"
       "11;rgb:0000/0000/0000\xc2\x9c\xc2\x9b?1;2c",
       {},
       true,
       false,
       true},
      {"white", tmux_caps(), "\x1b]11;rgb:ffff/ffff/ffff\x1b\\" + kDa, {}, false, false, true},
      {"keys around", tmux_caps(), "ab" + kBlack + "c" + kDa + "d", typed_keys("abcd"), true, false,
       true},
      {"only the fence", tmux_caps(), kDa, {}, false, false, true},
      {"nothing yet", tmux_caps(), "", {}, false, false, false},
      {"colour 9 and the background",
       screen_caps(),
       "\x1b]11;rgb:1e1e/1e1e/1e1e\x1b\\\x1b]4;9;rgb:ffff/5555/5555\x1b\\" + kDa,
       {},
       true,
       true,
       true},
      {"colour 9 not a colour", screen_caps(), "\x1b]4;9;?\x1b\\" + kDa, {}, false, false, true},
      {"background not a colour",
       tmux_caps(),
       "\x1b]11;default\x1b\\" + kDa,
       {},
       false,
       false,
       true},
      {"garbage after the answers",
       tmux_caps(),
       kBlack + kDa + "\x1b[>0;95;0c",
       {},
       true,
       false,
       true},
      {"a colour not asked for is dropped",
       tmux_caps(),
       "\x1b]4;9;rgb:ffff/5555/5555\x1b\\" + kDa,
       {},
       false,
       false,
       true},
      {"after the fence, still taken", tmux_caps(), kDa + kBlack, {}, true, false, true},
      {"strings nobody asked for", tmux_caps(),
       "a\x1b_app\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\\x1b]0;title\a\x1bP>|xterm(380)\x1b\\"
       "\x9f"
       "app\x9c\x90"
       "1$r\x9c"
       "b" +
           kDa,
       typed_keys("ab"), false, false, true},
      {"another program's answer",
       tmux_caps(),
       "\x1b]11;rgb:ffff/ffff/ffff\x1b\\" + kDa + "\x1b]11;rgb:0/0/0\x1b\\",
       {},
       false,
       false,
       true},
      {"Alt+] typed alone while awaited", tmux_caps(), "\x1b]", {alt_bracket}, false, false, false},
      {"Alt+] and keys are a string", tmux_caps(), "\x1b]xy" + kDa, {}, false, false, true},
      {"broken off by Enter",
       tmux_caps(),
       "\x1b]11;rgb:00\r" + kDa,
       {Key::character('\r')},
       false,
       false,
       true},
      {"cancelled", tmux_caps(), "\x1b]11;rgb:00\x18z" + kDa, typed_keys("z"), false, false, true},
      {"begun and never ended", tmux_caps(), "\x1b]11;rgb:00", {}, false, false, false},
      {"too long",
       tmux_caps(),
       "\x1b]11;" + std::string(70, '0') + "\x1b\\" + kDa,
       {},
       false,
       false,
       true},
      {"UTF-8 text in a string", tmux_caps(), "\x1b]0;\xe2\x80\x9c\xc3\xa9\x1b\\z" + kDa,
       typed_keys("z"), false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedAnswers result;
    decode(c.caps, c.bytes, result);
    EXPECT_EQ(result.keys, c.keys);
    EXPECT_EQ(result.questions.dark_background(), c.dark);
    EXPECT_EQ(result.questions.has_palette_colour_9(), c.palette);
    EXPECT_EQ(!result.questions.awaits(Question::device_attributes), c.fenced);
  }
}

// A decoder reading the answers to what tmux is asked.
struct AskedAsTmux {
  AskedAsTmux() {
    questions.choose_for(tmux_caps());
    questions.ask();
    decoder.set_questions(questions);
  }
  void feed(std::string_view bytes) {
    for (char c : bytes) decoder.feed(static_cast<uint8_t>(c), keys);
  }
  TerminalQuestions questions;
  KeyDecoder decoder;
  Keys keys;
};

// An answer cut anywhere is held (with the long wait of a sequence, and an
// Esc that comes while the answers are due too) and read whole once the
// rest comes; the same holds for the cursor style's answer, and for the
// 8-bit forms.
TEST(TerminalAnswers, CutAnywhere) {
  const std::string style = "\x1bP1$r2 q\x1b\\";
  const std::string answers[] = {kBlack,
                                 kDa,
                                 style,
                                 "\x1bP1$r2 q\a",
                                 "\x9d"
                                 "11;rgb:0000/0000/0000\x9c",
                                 "\xc2\x9d"
                                 "11;rgb:0000/0000/0000\xc2\x9c",
                                 "\x9b?1;2c"};
  for (const std::string& answer : answers) {
    for (std::size_t cut = 1; cut < answer.size(); ++cut) {
      SCOPED_TRACE(::testing::PrintToString(answer.substr(0, cut)));
      AskedAsTmux asked;
      TerminalQuestions& questions = asked.questions;
      asked.feed(answer.substr(0, cut));
      const bool inside_utf8_introducer = answer.starts_with("\xc2") && cut == 1;
      EXPECT_EQ(asked.decoder.holding_sequence(), !inside_utf8_introducer);
      asked.feed(answer.substr(cut));
      EXPECT_TRUE(asked.keys.empty());
      EXPECT_FALSE(asked.decoder.pending());
      if (answer.find("11;") != std::string::npos) {
        EXPECT_TRUE(questions.dark_background());
      } else if (answer.ends_with('c')) {
        EXPECT_FALSE(questions.awaits(Question::device_attributes));
      } else {
        EXPECT_EQ(questions.cursor_style(), 2);
      }
    }
  }
}

// An answer that comes after the fence is still taken (and its news told
// once, so that the next paint uses it); a second answer to the same
// question is dropped.
TEST(TerminalAnswers, ALateAnswerIsStillTaken) {
  DecodedAnswers result;
  decode(tmux_caps(), kDa + "\x1bP1$r2 q\x1b\\" + kBlack + "\x1b]11;rgb:ffff/ffff/ffff\x1b\\",
         result);
  EXPECT_TRUE(result.keys.empty());
  EXPECT_EQ(result.questions.cursor_style(), 2);
  EXPECT_TRUE(result.questions.dark_background());
  EXPECT_TRUE(result.questions.take_news());
  EXPECT_FALSE(result.questions.take_news());
  std::string put_back;
  result.questions.append_put_back(tmux_caps(), put_back);
  EXPECT_EQ(put_back, "\x1b[2 q");
}

// A lone Esc waits as long as an answer's introducer may while the answers
// are due, and only the short wait once they are in.
TEST(TerminalAnswers, ALoneEscWaitsLongOnlyWhileAnswersAreDue) {
  AskedAsTmux asked;
  asked.feed("\x1b");
  EXPECT_TRUE(asked.decoder.holding_sequence());
  asked.decoder.timeout(asked.keys);
  EXPECT_EQ(asked.keys, Keys{Key::character(0x1b)});
  asked.feed(kDa + "\x1b");
  EXPECT_FALSE(asked.decoder.holding_sequence());
  EXPECT_TRUE(asked.decoder.pending());
}

}  // namespace
}  // namespace qm
