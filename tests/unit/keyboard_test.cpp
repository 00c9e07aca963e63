/*
 * Types raw bytes at the master end of a pseudo-terminal and checks which keys a Keyboard on the
 * slave end makes of them. The fixture takes the terminal over before each test and restores it
 * afterwards. Tests that ask key_waiting about fresh input first assert slave_readable, so that
 * the answer does not hang on when the bytes arrive.
 */
#include "platform/keyboard.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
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
  // Declared after terminal because it is built from it: members are made in this order and
  // destroyed in reverse.
  Keyboard keyboard{terminal};
};

TEST_F(KeyboardTest, ReadsDecodedKeysInOrder) {
  // Five keys: a, Ctrl+Left, é (two UTF-8 bytes that become the single CP437 code 82h), DEL read
  // as 8, and CR as 13.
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
  // Typed only once Esc is back, since ESC and x arriving together could be taken for one
  // sequence.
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
  // Joined before the check, as destroying a joinable thread would end the program.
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
  // The unfinished ESC [ must go too: if it were kept, the e typed below would complete a sequence
  // instead of being a key.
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
      // raise returns after the handler has run, so the resize comes before the wait begins, and
      // the wait must still notice it.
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
  // SIGTERM ends the process by default, so this relies on a handler being in place. The stop wins
  // over the k already typed.
  raise(SIGTERM);
  EXPECT_EQ(std::nullopt, keyboard.read_key());
  EXPECT_FALSE(keyboard.key_waiting());
}

}  // namespace
}  // namespace qm
