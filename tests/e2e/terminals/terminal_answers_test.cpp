// The installer asking its terminal what the terminfo entry cannot tell:
// the answers are never shown or typed however they come (whole, cut
// across reads or after their Esc by a pause, late, ended by BEL, in 8-bit
// form, with garbage after them), a late dark background still gives the
// next paint its erases, keys typed before and between them are read in
// order, the cursor style's answer split by a pause does not open the edit
// fields, and on GNU screen the wait goes on past its own answer to the
// device attributes for the background from outside.
#include <unistd.h>

#include <filesystem>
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

// How the first paint comes out: dark (the answer came in the wait: black
// blanks are left to the erases), not dark (no usable answer), or dark
// late (the first paint paints every blank; the answer, come after it,
// makes the next paint a dark one).
enum class Paint { dark, not_dark, dark_late };

struct AnswerCase {
  const char* name;
  AnswerScript answers;
  Paint paint;
};

AnswerScript black_answer() {
  AnswerScript script;
  script.background = kBlack;
  return script;
}

// "\e]11;rgb:000" and the rest, or "\e" and the rest.
AnswerScript cut(AnswerScript script, std::size_t at, int ms) {
  script.cut_at = at;
  script.cut_ms = ms;
  return script;
}
constexpr std::size_t kInsideTheText = 12;
constexpr std::size_t kAfterTheEsc = 1;

AnswerScript late(int ms) {
  AnswerScript script = black_answer();
  script.delay_ms = ms;
  return script;
}

AnswerScript with_bell() {
  AnswerScript script = black_answer();
  script.bell_terminator = true;
  return script;
}

AnswerScript eight_bit(bool bell) {
  AnswerScript script = black_answer();
  script.eight_bit = true;
  script.bell_terminator = bell;
  return script;
}

AnswerScript with_garbage() {
  AnswerScript script;
  script.background = "rgb:zz/zz/zz";
  script.after_answers = "\x1b[>0;95;0c\x1b[12;40R\x1b_app\x1b\\\x1b]4;1;rgb:0/0/0\x1b\\";
  return script;
}

AnswerScript never() {
  AnswerScript script;
  script.device_attributes = false;
  return script;
}

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class AnswersComing : public TerminalAnswers, public ::testing::WithParamInterface<AnswerCase> {};

// The first paint ends at the first question; a later paint follows a
// late answer once it has come.
TEST_P(AnswersComing, AreNeverTyped) {
  const AnswerCase& c = GetParam();
  ASSERT_TRUE(start(tmux_on_black(c.answers)));
  ASSERT_TRUE(at_first_question());
  const std::size_t painted = wire::painted_bytes(term.output());
  if (c.paint == Paint::dark) {
    EXPECT_LE(painted, 440u) << readable(term.output());
  } else {
    // Every black blank painted, a row's run as a blank and a repeat.
    EXPECT_GT(painted, 500u) << readable(term.output());
  }
  if (c.paint == Paint::dark_late) {
    const std::size_t first = term.output().size();
    const int due_ms = c.answers.delay_ms + c.answers.cut_ms;
    ASSERT_TRUE(term.wait_until([&] { return term.output().size() > first; }, due_ms + 3000))
        << "no paint after the late answer";
    term.wait_quiet();
    const std::string repaint = term.output().substr(first);
    EXPECT_LE(repaint.size(), 500u) << readable(repaint);
  }
  expect_untyped_question_then_install();
}

INSTANTIATE_TEST_SUITE_P(
    HowEverTheyCome, AnswersComing,
    ::testing::Values(
        AnswerCase{"whole", black_answer(), Paint::dark},
        AnswerCase{"cut_across_reads", cut(black_answer(), kInsideTheText, 5), Paint::dark},
        AnswerCase{"split_by_50_ms", cut(black_answer(), kInsideTheText, 50), Paint::dark},
        AnswerCase{"split_by_150_ms", cut(black_answer(), kInsideTheText, 150), Paint::dark},
        AnswerCase{"split_by_900_ms", cut(black_answer(), kInsideTheText, 900), Paint::dark_late},
        AnswerCase{"cut_after_the_esc_by_150_ms", cut(black_answer(), kAfterTheEsc, 150),
                   Paint::dark},
        AnswerCase{"cut_after_the_esc_by_900_ms", cut(black_answer(), kAfterTheEsc, 900),
                   Paint::dark_late},
        AnswerCase{"late_by_500_ms", late(500), Paint::dark_late},
        AnswerCase{"late_by_1500_ms", late(1500), Paint::dark_late},
        AnswerCase{"ended_by_bel", with_bell(), Paint::dark},
        AnswerCase{"eight_bit", eight_bit(false), Paint::dark},
        AnswerCase{"eight_bit_ended_by_bel", eight_bit(true), Paint::dark},
        AnswerCase{"garbage", with_garbage(), Paint::not_dark},
        AnswerCase{"never", never(), Paint::not_dark}),
    [](const auto& param) { return std::string(param.param.name); });

// Keys typed between two answers are read in order with those typed after.
TEST_F(TerminalAnswers, KeysTypedBetweenThemAreReadInOrderOnce) {
  AnswerScript between = black_answer();
  between.cut_at = std::string("\x1b]11;" + kBlack + "\x1b\\").size();
  between.cut_ms = 100;
  between.typed_at_cut = "n\rQui";
  ASSERT_TRUE(start(tmux_on_black(between)));
  ASSERT_TRUE(cursor_comes_to(5, 32));
  term.send("et");
  EXPECT_TRUE(cursor_comes_to(5, 34));
  EXPECT_EQ(term.row_text(5, 29, 34), "Quiet ") << term.screen_text();
  EXPECT_EQ(term.row_text(10, 31, 31), "n") << term.screen_text();
}

// GNU screen answers the device attributes itself at once, and the
// terminal outside answers the background after it: the wait goes on for
// it, so the first paint is a dark one; where nothing answers from
// outside, the wait ends at its limit and the paint is whole.
TEST_F(TerminalAnswers, OnGnuScreenTheBackgroundFromOutsideIsAwaited) {
  struct Case {
    const char* name;
    bool outside_answers;
    std::size_t most_bytes;
  } cases[] = {{"dark outside", true, 500}, {"nothing from outside", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalSession session;
    session.emulate({.colour_erase = false, .light_background = false});
    AnswerScript script;
    if (c.outside_answers) script.background = kBlack;
    script.device_attributes_at_once = true;
    script.delay_ms = 80;
    session.answer_with(script);
    ASSERT_TRUE(session.start(with_term(installer_in(folder), "screen")));
    ASSERT_TRUE(session.wait_until([&] {
      return session.row_text(10, 1, static_cast<int>(kFirstQuestion.size())) == kFirstQuestion &&
             session.cursor_row() == 10 && session.cursor_col() == 31;
    }));
    session.wait_quiet();
    const std::size_t painted = wire::painted_bytes(session.output());
    if (c.outside_answers) {
      EXPECT_LE(painted, c.most_bytes) << readable(session.output());
    } else {
      EXPECT_GT(painted, 1000u) << readable(session.output());
    }
    EXPECT_TRUE(blanks_are(session, 10, 31, 80)) << session.screen_text();
    session.send_line("y");
    EXPECT_TRUE(session.wait_for_text(2, kListingHeading)) << session.screen_text();
    session.signal(SIGTERM);
    session.wait_exit();
  }
}

// A real GNU screen inside a terminal that answers its background black:
// screen answers the device attributes itself and passes the background
// question out; its answer comes back after the fence, and is never typed.
TEST_F(TerminalAnswers, InsideARealGnuScreenTheBackgroundsAnswerIsNotTyped) {
  constexpr const char* kScreen = "/usr/bin/screen";
  if (access(kScreen, X_OK) != 0) GTEST_SKIP() << "no GNU screen at " << kScreen;
  const std::filesystem::path sockets = folder / "screen-sockets";
  std::filesystem::create_directories(sockets);
  std::filesystem::permissions(sockets, std::filesystem::perms::owner_all);
  folder.write("screenrc", "startup_message off\nterm screen\n");
  Launch launch = installer_in(folder);
  launch.arguments = {"-q", "-c", folder.file("screenrc"), "-S", "qm-answers", launch.program};
  launch.program = kScreen;
  launch.set_environment.emplace_back("SCREENDIR", sockets.string());
  launch.unset_environment.push_back("STY");
  term.answer_with(black_answer());
  ASSERT_TRUE(term.start(launch)) << term.last_error();
  ASSERT_TRUE(at_first_question());
  EXPECT_NE(term.output().find(qm::kBackgroundRequest), std::string::npos)
      << "screen kept the question";
  EXPECT_TRUE(cursor_comes_to(10, 31));
  EXPECT_TRUE(blanks_are(term, 10, 31, 80)) << term.screen_text();
  // The package check follows (the folder has no package files) and the
  // program ends, and screen with it, leaving its screen one row up.
  term.send_line("y");
  EXPECT_TRUE(term.wait_exit().has_value());
  EXPECT_NE(term.screen_text().find("It seems that one or more files are missing."),
            std::string::npos)
      << term.screen_text();
}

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
