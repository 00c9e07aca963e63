// Keys as the terminal sends them, seen at the first question: the entry's
// keypad-transmit mode and key strings, keys whose bytes arrive apart, the
// lone-Esc wait, mouse reports, and characters the PC set cannot show.
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "e2e/installer_session.h"

namespace e2e {
namespace {

constexpr std::string_view kKeypadOn = "\x1b[?1h\x1b=";
constexpr std::string_view kKeypadOff = "\x1b[?1l\x1b>";
constexpr int kTyping = 31;  // the column the first answer starts at

class TerminalKeys : public InstallerTest {
 protected:
  Launch launch_with(std::string term_name, std::string locale = "C.UTF-8") {
    Launch launch = installer_in(folder);
    for (auto& [name, value] : launch.set_environment) {
      if (name == "TERM") value = term_name;
      if (name == "LC_ALL" || name == "LANG") value = locale;
    }
    return launch;
  }
  ::testing::AssertionResult answer_is(std::string_view text) {
    const std::string shown = term.row_text(10, kTyping, kTyping + static_cast<int>(text.size()));
    if (shown == std::string(text) + " ") return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row 10 from column 31: [" << shown << "]\n" << term.screen_text();
  }
  static void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// st sends its entry's strings only in keypad-transmit mode: smkx comes
// before the first question, rmkx at the end, and the entry's Home,
// Delete, Insert and End act as such. Left arriving as Esc and, 60 ms
// later, [D is still Left.
TEST_F(TerminalKeys, StInKeypadTransmitModeAndAKeyWhoseBytesArriveApart) {
  ASSERT_TRUE(start(launch_with("st-256color")));
  ASSERT_TRUE(at_first_question());
  const std::size_t keypad_on = term.output().find(kKeypadOn);
  ASSERT_NE(keypad_on, std::string::npos);
  term.send("abcd");
  term.send("\x1b[1~\x1b[3~");  // Home, Delete
  term.send("\x1b[2~X");        // Insert, X
  ASSERT_TRUE(cursor_comes_to(10, kTyping + 1));
  EXPECT_TRUE(answer_is("Xbcd"));
  term.send("\x1b[4~");  // End
  term.send("\x1b");
  pause_ms(60);
  term.send("[D");
  term.send("Y");  // over the d: Left ends insert mode
  ASSERT_TRUE(cursor_comes_to(10, kTyping + 4));
  EXPECT_TRUE(answer_is("XbcY"));
  term.signal(SIGTERM);
  expect_clean_end();
  EXPECT_NE(term.output().find(kKeypadOff, keypad_on), std::string::npos);
}

// PuTTY under TERM=xterm, its default: in keypad-transmit mode its plain
// arrows are Esc O D and Esc O C, and Ctrl-Left Esc [ D, known by its
// answer to the device attributes: Ctrl-Left goes to the word before.
TEST_F(TerminalKeys, PuttysCtrlLeftMovesByWords) {
  AnswerScript putty;
  putty.device_attributes_as = "?6";
  term.answer_with(putty);
  ASSERT_TRUE(start(launch_with("xterm")));
  ASSERT_TRUE(at_first_question());
  ASSERT_NE(term.output().find(kKeypadOn), std::string::npos);
  term.send("abc def");
  term.send("\x1b[D");  // Ctrl-Left: to the d
  term.send("X");
  term.send("\x1bOD\x1bOD");  // Left twice: onto the blank
  term.send("Y");
  ASSERT_TRUE(cursor_comes_to(10, kTyping + 4));
  EXPECT_TRUE(answer_is("abcYXef"));
}

// With ESCDELAY=10 a lone Esc acts after 10 ms: an Esc and, 60 ms later,
// [D are the Esc key (the entry is erased) and the two characters.
TEST_F(TerminalKeys, EscDelaySetsTheLoneEscWait) {
  Launch launch = launch_with("xterm-256color");
  launch.set_environment.emplace_back("ESCDELAY", "10");
  ASSERT_TRUE(start(launch));
  ASSERT_TRUE(at_first_question());
  term.send("abc");
  ASSERT_TRUE(cursor_comes_to(10, kTyping + 3));
  term.send("\x1b");
  pause_ms(60);
  term.send("[D");
  ASSERT_TRUE(cursor_comes_to(10, kTyping + 2));
  EXPECT_TRUE(answer_is("[D"));
}

// A terminal left in a mouse mode: the reports of each form type nothing.
TEST_F(TerminalKeys, MouseReportsAreNeverTyped) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(at_first_question());
  term.send("a");
  term.send("\x1b[M !!");
  term.send("\x1b[M \xc3\xa8\xc2\x84");
  term.send("\x1b[32;10;5M");
  term.send("\x1b[<0;10;5M\x1b[<0;10;5m");
  term.send("b");
  ASSERT_TRUE(cursor_comes_to(10, kTyping + 2));
  EXPECT_TRUE(answer_is("ab"));
  EXPECT_EQ(term.bells(), 0);
}

// 中 and 😀 in UTF-8, and é sent as UTF-8 to a program in the C locale: one
// bell each, and the answer stays as it was.
TEST_F(TerminalKeys, ACharacterThePcSetCannotShowRingsTheBell) {
  struct Case {
    const char* name;
    const char* locale;
    std::string_view typed;
  };
  const Case cases[] = {
      {"CJK", "C.UTF-8", "\xe4\xb8\xad"},
      {"emoji", "C.UTF-8", "\xf0\x9f\x98\x80"},
      {"e acute in the C locale", "C", "\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalSession session;
    Launch launch = launch_with("xterm-256color", c.locale);
    session.preload_junk();
    ASSERT_TRUE(session.start(launch)) << session.last_error();
    ASSERT_TRUE(session.wait_until([&] {
      return session.row_text(10, 1, static_cast<int>(kFirstQuestion.size())) == kFirstQuestion;
    }));
    session.wait_quiet();
    session.send("ab");
    session.send(c.typed);
    session.wait_until([&] { return session.bells() >= 1; }, 5000);
    session.wait_quiet();
    EXPECT_EQ(session.bells(), 1);
    EXPECT_EQ(session.row_text(10, kTyping, kTyping + 2), "ab ");
    EXPECT_EQ(session.cursor_col(), kTyping + 2);
    session.signal(SIGTERM);
    session.wait_exit();
  }
}

}  // namespace
}  // namespace e2e
