#include "platform/terminal/keyboard.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "unit/pty_pair.h"

namespace qm {
namespace {

using testing_pty::PtyPair;

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(terminal.open_fd(pty.slave));
    ASSERT_TRUE(terminal.take_over());
  }
  void TearDown() override { terminal.restore(); }

  PtyPair pty;
  Terminal terminal;
  Keyboard keyboard{terminal};
};

TEST_F(KeyboardTest, ReadsDecodedKeysInOrder) {
  ASSERT_TRUE(pty.type("a\x1b[1;5D\xc3\xa9\x7f\r"));
  EXPECT_EQ(Key::character('a'), keyboard.read_key());
  EXPECT_EQ(Key::named_key(KeyName::left, mod_ctrl), keyboard.read_key());
  EXPECT_EQ(Key::character(0x82), keyboard.read_key());
  EXPECT_EQ(Key::character(8), keyboard.read_key());
  EXPECT_EQ(Key::character(13), keyboard.read_key());
}

TEST_F(KeyboardTest, LoneEscBecomesTheEscKeyOnceNothingFollows) {
  ASSERT_TRUE(pty.type("\x1b"));
  EXPECT_EQ(Key::character(27), keyboard.read_key());
  ASSERT_TRUE(pty.type("x"));
  EXPECT_EQ(Key::character('x'), keyboard.read_key());
}

TEST_F(KeyboardTest, KeyWaitingSeesTypedKeysWithoutTakingThem) {
  EXPECT_FALSE(keyboard.key_waiting());
  ASSERT_TRUE(pty.type("q"));
  ASSERT_TRUE(pty.slave_readable());
  EXPECT_TRUE(keyboard.key_waiting());
  EXPECT_TRUE(keyboard.key_waiting());
  EXPECT_EQ(Key::character('q'), keyboard.read_key());
  EXPECT_FALSE(keyboard.key_waiting());
}

TEST_F(KeyboardTest, BytesThatMakeNoKeyAreNotAWaitingKey) {
  // A focus report and a cursor report: readable bytes, but no key.
  ASSERT_TRUE(pty.type("\x1b[I\x1b[3;7R"));
  ASSERT_TRUE(pty.slave_readable());
  EXPECT_FALSE(keyboard.key_waiting());
  ASSERT_TRUE(pty.type("b"));
  EXPECT_EQ(Key::character('b'), keyboard.read_key());
}

// On a slow line the bytes of one key arrive apart; the longer wait set for
// such a line keeps them one key.
TEST_F(KeyboardTest, ASequenceWhoseBytesArriveApartWithinTheWaitIsOneKey) {
  keyboard.set_key_timeout_ms(3000);
  ASSERT_TRUE(pty.type("\x1b"));
  std::thread rest([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty.type("[A");
  });
  const std::optional<Key> key = keyboard.read_key();
  rest.join();
  EXPECT_EQ(Key::named_key(KeyName::up), key);
}

TEST_F(KeyboardTest, KeyWaitingGivesAHeldEscItsTime) {
  ASSERT_TRUE(pty.type("\x1b"));
  ASSERT_TRUE(pty.slave_readable());
  EXPECT_TRUE(keyboard.key_waiting());
  EXPECT_EQ(Key::character(27), keyboard.read_key());
}

TEST_F(KeyboardTest, DiscardTypeaheadForgetsQueuedAndUnreadKeys) {
  ASSERT_TRUE(pty.type("ab"));
  ASSERT_TRUE(pty.slave_readable());
  ASSERT_TRUE(keyboard.key_waiting());  // decoded and queued
  ASSERT_TRUE(pty.type("cd\x1b["));
  ASSERT_TRUE(pty.slave_readable());
  keyboard.discard_typeahead();
  ASSERT_TRUE(pty.type("e"));
  EXPECT_EQ(Key::character('e'), keyboard.read_key());
}

TEST_F(KeyboardTest, CallsBeforeWaitBeforeWaiting) {
  int waits = 0;
  keyboard.before_wait = [&] {
    ++waits;
    if (waits == 1) pty.type("z");  // the key comes only after the flush
  };
  EXPECT_EQ(Key::character('z'), keyboard.read_key());
  EXPECT_GE(waits, 1);
}

// The flush before each wait is where a resize is taken: a resize ends the
// wait and comes to the next before_wait untaken.
TEST_F(KeyboardTest, AResizeWakesTheWaitAndIsLeftToBeforeWait) {
  int waits = 0;
  bool resize_seen = false;
  keyboard.before_wait = [&] {
    ++waits;
    if (waits == 1) {
      raise(SIGWINCH);
    } else if (waits == 2) {
      resize_seen = terminal.take_resize();
      pty.type("r");
    }
  };
  EXPECT_EQ(Key::character('r'), keyboard.read_key());
  EXPECT_EQ(2, waits);
  EXPECT_TRUE(resize_seen);
}

TEST_F(KeyboardTest, NoKeyOnceTheTerminalHasGone) {
  pty.close_master();
  EXPECT_EQ(std::nullopt, keyboard.read_key());
  EXPECT_EQ(std::nullopt, keyboard.read_key());
  EXPECT_FALSE(keyboard.key_waiting());
}

TEST_F(KeyboardTest, NoKeyOnceAStopWasRequested) {
  ASSERT_TRUE(pty.type("k"));
  raise(SIGTERM);
  EXPECT_EQ(std::nullopt, keyboard.read_key());
  EXPECT_FALSE(keyboard.key_waiting());
}

// At the end the cursor style's answer is taken only as far as it has come,
// without waiting and without taking what was typed after it: those bytes
// stay in the terminal's input for whatever runs next.
struct EndCase {
  const char* name;
  const char* with_last_key;  // read along with the last key, an 'x'
  const char* after_it;       // arrived since, unread
  int style;                  // -1: none taken
  const char* left_unread;
};

class CursorStyleAtTheEnd : public KeyboardTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CursorStyleAtTheEnd, TakesOnlyTheAnswerAlreadySent) {
  const EndCase& c = GetParam();
  TerminalQuestions questions;
  questions.choose_for(TerminalCaps::xterm());
  questions.ask();
  keyboard.set_questions(questions);
  ASSERT_TRUE(pty.type(c.with_last_key));
  ASSERT_TRUE(pty.slave_readable());
  ASSERT_EQ(Key::character('x'), keyboard.read_key());
  if (*c.after_it != '\0') {
    ASSERT_TRUE(pty.type(c.after_it));
    ASSERT_TRUE(pty.slave_readable());
  }
  keyboard.take_cursor_style_already_sent();
  EXPECT_EQ(c.style, questions.cursor_style().value_or(-1));
  std::string unread;
  char buffer[64];
  for (pollfd entry{pty.slave, POLLIN, 0}; ::poll(&entry, 1, 0) == 1;) {
    const ssize_t n = ::read(pty.slave, buffer, sizeof buffer);
    if (n <= 0) break;
    unread.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(c.left_unread, unread);
}

INSTANTIATE_TEST_SUITE_P(
    Keyboard, CursorStyleAtTheEnd,
    ::testing::Values(
        EndCase{"AnswerBegunWithTheKeyRestAndTypeaheadSince", "x\x1bP1$r", "2 q\x1b\\ls", 2, "ls"},
        EndCase{"AnswerBegunWithTheKeyRestNotCome", "x\x1bP1$r", "", -1, ""},
        EndCase{"AnswerBrokenOffByAKey", "x\x1bP1$r", "\x1b[Dls", -1, "ls"},
        EndCase{"NothingPendingTypeahead", "x", "ls", -1, "ls"},
        EndCase{"NothingPendingAnswerAfterTheKey", "x", "\x1bP1$r2 q\x1b\\", -1,
                "\x1bP1$r2 q\x1b\\"}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return std::string(param.param.name); });

// The questions a terminal without colour erase is asked (its cursor
// style, its background, the fence), as they go out at the start.
TerminalQuestions asked_without_colour_erase() {
  TerminalCaps caps;
  caps.back_colour_erase = false;
  TerminalQuestions questions;
  questions.choose_for(caps);
  questions.ask();
  return questions;
}

// Keys typed between the questions and the answers are kept and read after
// the wait, in order and once; the wait ends with the fence's answer.
TEST_F(KeyboardTest, KeysTypedBeforeTheAnswersAreReadInOrderOnce) {
  TerminalQuestions questions = asked_without_colour_erase();
  keyboard.set_questions(questions);
  ASSERT_TRUE(pty.type("ab"));
  std::thread answers([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pty.type("\x1b]11;rgb:0000/0000/0000\x1b\\c\x1b[?1;2cd");
  });
  keyboard.await_answers(5000);
  answers.join();
  EXPECT_FALSE(questions.awaits(Question::device_attributes));
  EXPECT_TRUE(questions.dark_background());
  for (char expected : std::string("abcd"))
    EXPECT_EQ(Key::character(expected), keyboard.read_key());
  EXPECT_FALSE(keyboard.key_waiting());
}

// A terminal that never answers: the wait ends at its limit, the keys
// stay, and the questions are still open: answers that come late are
// still taken, and typed as nothing.
TEST_F(KeyboardTest, TheWaitForTheAnswersEndsAtItsLimit) {
  TerminalQuestions questions = asked_without_colour_erase();
  keyboard.set_questions(questions);
  ASSERT_TRUE(pty.type("y"));
  keyboard.await_answers(50);
  EXPECT_FALSE(questions.answers_due());
  EXPECT_TRUE(questions.awaits(Question::device_attributes));
  EXPECT_EQ(Key::character('y'), keyboard.read_key());
  ASSERT_TRUE(pty.type("\x1b]11;rgb:0000/0000/0000\x1b\\z"));
  EXPECT_EQ(Key::character('z'), keyboard.read_key());
  EXPECT_TRUE(questions.dark_background());
  EXPECT_TRUE(questions.take_news());
}

// GNU screen answers the device attributes itself at once and passes the
// colour questions on: the wait goes on for the colour from outside.
TEST_F(KeyboardTest, OnGnuScreenTheWaitIsForTheColoursNotTheFence) {
  TerminalCaps caps;
  caps.back_colour_erase = false;
  TerminalQuestions questions;
  questions.choose_for(caps, "screen");
  questions.ask();
  keyboard.set_questions(questions);
  ASSERT_TRUE(pty.type("\x1b[?1;2c"));
  std::thread outside([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    pty.type("\x1b]11;rgb:0000/0000/0000\x1b\\");
  });
  keyboard.await_answers(5000);
  outside.join();
  EXPECT_TRUE(questions.dark_background());
  EXPECT_FALSE(questions.answers_due());
}

// An awaited answer is never cut by the short wait for a key's next byte
// (here 10 ms, as ESCDELAY may set it): its bytes are held until its
// terminator, split by 50 ms or not, and never typed.
TEST_F(KeyboardTest, AnAnswerSplitAcrossReadsIsHeldWhole) {
  keyboard.set_key_timeout_ms(10);
  struct Case {
    const char* first;
    const char* rest;
  } cases[] = {
      {"\x1b]11;rgb:00", "00/0000/0000\x1b\\\x1b[?1;2cy"},
      {"\x1b]11;rgb:0000/0000/0000\x1b", "\\\x1b[?1;2cy"},
      {"\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[?1", ";2cy"},
      {"\x1bP1$r", "2 q\x1b\\\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[?1;2cy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    TerminalQuestions questions = asked_without_colour_erase();
    keyboard.set_questions(questions);
    ASSERT_TRUE(pty.type(c.first));
    std::thread rest([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pty.type(c.rest);
    });
    EXPECT_EQ(Key::character('y'), keyboard.read_key());
    rest.join();
    EXPECT_TRUE(questions.dark_background());
    EXPECT_FALSE(questions.awaits(Question::device_attributes));
  }
}

// A key whose bytes a jittery link spreads out: once the bytes are plainly
// a key's (past Esc [ or Esc O), the gap may be up to a second, and its
// tail is never typed; only a lone Esc uses the short wait, and a sequence
// whose final byte never comes is dropped.
TEST_F(KeyboardTest, AKeySplitPastItsIntroducerIsHeldForItsFinalByte) {
  keyboard.set_key_timeout_ms(50);
  struct Case {
    const char* first;
    const char* rest;
    Key key;
  } cases[] = {
      {"\x1b[", "D", Key::named_key(KeyName::left)},
      {"\x1bO", "D", Key::named_key(KeyName::left)},
      {"\x1b[1;5", "D", Key::named_key(KeyName::left, mod_ctrl)},
      {"\x1b[", "1;5D", Key::named_key(KeyName::left, mod_ctrl)},
      {"\x1b[3", "~", Key::named_key(KeyName::del)},
      {"\x1b[", "3~", Key::named_key(KeyName::del)},
  };
  for (int gap_ms : {150, 400}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.first + 1) + " then " + c.rest + " after " +
                   std::to_string(gap_ms));
      ASSERT_TRUE(pty.type(c.first));
      std::thread rest([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
        pty.type(std::string(c.rest) + "y");
      });
      EXPECT_EQ(c.key, keyboard.read_key());
      EXPECT_EQ(Key::character('y'), keyboard.read_key());
      rest.join();
    }
  }
  // Esc alone, then [D 150 ms later: the Esc key and two characters.
  ASSERT_TRUE(pty.type("\x1b"));
  EXPECT_EQ(Key::character(27), keyboard.read_key());
  ASSERT_TRUE(pty.type("[D"));
  EXPECT_EQ(Key::character('['), keyboard.read_key());
  EXPECT_EQ(Key::character('D'), keyboard.read_key());
  // Esc [ 1 ; 5 and nothing more: no key waits meanwhile, and after the
  // hold it is dropped, not typed.
  ASSERT_TRUE(pty.type("\x1b[1;5"));
  EXPECT_FALSE(keyboard.key_waiting());
  std::this_thread::sleep_for(std::chrono::milliseconds(kSequenceHoldMs + 50));
  EXPECT_FALSE(keyboard.key_waiting());
  ASSERT_TRUE(pty.type("y"));
  EXPECT_EQ(Key::character('y'), keyboard.read_key());
}

}  // namespace
}  // namespace qm
