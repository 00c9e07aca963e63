// The installer asking its terminal what the terminfo entry cannot tell:
// the answers are never shown or typed however they come (whole, cut
// across reads, split by a pause, with garbage after them), keys typed
// before them are read after them, and the cursor style's answer split by
// a pause does not open the edit fields.
#include <ostream>
#include <string>

#include "e2e/installer_session.h"
#include "e2e/wire_bytes.h"
#include "platform/terminal/terminal_questions.h"
#include "readable_bytes.h"
#include "vterm_screen.h"

namespace e2e {
namespace {

using qm::testing::readable;

const std::string kBlack = "rgb:0000/0000/0000";

// On a terminal of this type, with the shortest wait for a key's next byte
// an operator may set (ESCDELAY), so that a pause inside an answer outlasts
// it.
Launch with_term(Launch launch, const std::string& type) {
  for (auto& [name, value] : launch.set_environment)
    if (name == "TERM") value = type;
  launch.set_environment.emplace_back("ESCDELAY", "10");
  return launch;
}

class TerminalAnswers : public InstallerTest {
 protected:
  // tmux on a black background: no colour erase.
  Launch tmux_on_black(const AnswerScript& answers) {
    term.emulate({.colour_erase = false, .light_background = false});
    term.answer_with(answers);
    return with_term(installer_in(folder), "tmux-256color");
  }

  // Nothing typed at the question yet; y and Enter then start the install.
  void expect_untyped_question_then_install() {
    ASSERT_TRUE(at_first_question());
    EXPECT_TRUE(cursor_comes_to(10, 31));
    EXPECT_TRUE(blanks_are(term, 10, 31, 80)) << term.screen_text();
    term.send_line("y");
    EXPECT_TRUE(term.wait_for_text(2, kListingHeading)) << term.screen_text();
    expect_clean_end();
  }
};

struct AnswerCase {
  const char* name;
  AnswerScript answers;
  bool dark;  // the answer was read: the first paint leaves black blanks to the erases
};

AnswerScript black_answer() {
  AnswerScript script;
  script.background = kBlack;
  return script;
}

AnswerScript cut(AnswerScript script, int ms) {
  script.cut_at = 12;  // "\e]11;rgb:000" and the rest
  script.cut_ms = ms;
  return script;
}

AnswerScript with_garbage() {
  AnswerScript script;
  script.background = "rgb:zz/zz/zz";
  script.after_answers = "\x1b[>0;95;0c\x1b[12;40R";
  return script;
}

AnswerScript never() {
  AnswerScript script;
  script.device_attributes = false;
  return script;
}

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class AnswersComing : public TerminalAnswers, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswersComing, AreNeverTyped) {
  const AnswerCase& c = GetParam();
  ASSERT_TRUE(start(tmux_on_black(c.answers)));
  ASSERT_TRUE(at_first_question());
  const std::size_t painted = wire::painted_bytes(term.output());
  if (c.dark) {
    EXPECT_LE(painted, 440u) << readable(term.output());
  } else {
    // Every black blank painted, a row's run as a blank and a repeat.
    EXPECT_GT(painted, 500u) << readable(term.output());
  }
  expect_untyped_question_then_install();
}

INSTANTIATE_TEST_SUITE_P(
    HowEverTheyCome, AnswersComing,
    ::testing::Values(AnswerCase{"whole", black_answer(), true},
                      AnswerCase{"cut_across_reads", cut(black_answer(), 5), true},
                      AnswerCase{"split_by_50_ms", cut(black_answer(), 50), true},
                      AnswerCase{"garbage", with_garbage(), false},
                      AnswerCase{"never", never(), false}),
    [](const auto& param) { return std::string(param.param.name); });

// Keys typed while the answers are on their way are read once they have
// come, in order and once.
TEST_F(TerminalAnswers, KeysTypedBeforeThemAreReadInOrderOnce) {
  AnswerScript late = black_answer();
  late.delay_ms = 150;
  ASSERT_TRUE(start(tmux_on_black(late)));
  ASSERT_TRUE(term.wait_until(
      [&] { return term.output().find(qm::kBackgroundRequest) != std::string::npos; }));
  term.send("n\rQuiet");
  EXPECT_TRUE(cursor_comes_to(5, 34));
  EXPECT_EQ(term.row_text(5, 29, 34), "Quiet ") << term.screen_text();
  EXPECT_LE(wire::painted_bytes(term.output()), 600u) << readable(term.output());
}

// The cursor style's answer, the one question a terminal with colour erase
// and sixteen colours is asked, comes while the program waits for keys: cut
// by a pause of 50 ms it is still read whole, and the y typed after it
// starts the install.
class CursorStyleAnswer : public TerminalAnswers,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(CursorStyleAnswer, SplitByAPauseIsNotTyped) {
  AnswerScript split;
  split.cut_at = 5;  // "\eP1$r" and the rest
  split.cut_ms = 50;
  term.answer_with(split);
  ASSERT_TRUE(start(with_term(installer_in(folder), GetParam())));
  term.wait_quiet(300);
  expect_untyped_question_then_install();
}

INSTANTIATE_TEST_SUITE_P(Terminals, CursorStyleAnswer,
                         ::testing::Values("xterm-256color", "st-256color"), [](const auto& param) {
                           std::string name = param.param;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace e2e
