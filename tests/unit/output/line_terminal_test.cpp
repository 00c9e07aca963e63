#include "platform/output/line_terminal.h"

#include <termios.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "unit/output/scripted_handles.h"
#include "unit/pty_pair.h"

namespace qm {
namespace {

using testing::ScriptedHandles;
using testing_pty::PtyPair;

// A line terminal on standard output (scripted) and the operator's
// terminal (a pseudo-terminal, which gets what standard output does not
// show: a command's standard error on it).
class LineTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    termios modes{};
    ASSERT_EQ(0, tcgetattr(pty.slave, &modes));
    cfmakeraw(&modes);  // the bytes as they are written
    ASSERT_EQ(0, tcsetattr(pty.slave, TCSANOW, &modes));
    ASSERT_TRUE(terminal.open_fd(pty.slave));
  }
  static ScriptedHandles terminal_on_standard_output() {
    ScriptedHandles handles;
    handles.terminal[1] = true;
    return handles;
  }

  LineTerminal make(const TerminalCharset& charset) {
    return LineTerminal(output, terminal, charset);
  }

  PtyPair pty;
  Terminal terminal;
  ScriptedHandles handles = terminal_on_standard_output();
  StandardOutput output{handles, "quillmod-install"};
};

// The program's own text and the echo of an entry keep the controls that
// act on a line; every other byte shows as the terminal's glyph for it.
TEST_F(LineTerminalTest, TheProgramsTextAndTheEchoInTheTerminalsCharset) {
  const TerminalCharset latin1 = TerminalCharset::for_codeset("ISO-8859-1");
  struct Case {
    const char* name;
    const TerminalCharset& charset;
    std::string text_sent;
    std::string echo_sent;
  };
  const Case cases[] = {
      {"UTF-8", TerminalCharset::utf8(), "Caf\u00E9\u2190\r\n\t\a", "Caf\u00E9\r\b\a\u2192"},
      {"ISO-8859-1", latin1, "Caf\xE9<\r\n\t\a", "Caf\xE9\r\b\a>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handles.written[1].clear();
    LineTerminal line = make(c.charset);
    line.write_text("Caf\x82\x1B\r\n\t\a");
    EXPECT_EQ(c.text_sent, handles.written[1]);
    handles.written[1].clear();
    line.write_echo("Caf\x82\r\b\a\x1A");
    EXPECT_EQ(c.echo_sent, handles.written[1]);
  }
}

// Bytes from outside the program (the NO87 text) come as text only: no
// sequence, and their bells as one.
TEST_F(LineTerminalTest, DataFromOutsideKeepsNoSequenceAndRingsOnce) {
  LineTerminal line = make(TerminalCharset::utf8());
  line.write_data("x\x1b[31mred\a\x1b]0;title\a\a!\r\n");
  EXPECT_EQ("xred!\r\n\a", handles.written[1]);
}

// A command's output comes in pieces: a character or a sequence cut
// between two goes on in the next, each piece rings at most once, and the
// end shows what was left cut.
TEST_F(LineTerminalTest, ACommandsOutputPieceByPiece) {
  LineTerminal line = make(TerminalCharset::utf8());
  line.write_command_output("1 file\xC3");
  line.write_command_output("\xA9 \x1b[");
  line.write_command_output("1mcopied\a\a\r\n");
  EXPECT_EQ("1 file\u00E9 copied\r\n\a", handles.written[1]);
  handles.written[1].clear();
  line.write_command_output("cut \xE2\x99");
  line.end_command_output();
  EXPECT_EQ("cut \u0393\u00D6", handles.written[1]) << "the cut character as PC characters";
}

// Where standard output is not the terminal (redirected to a file) the
// command's output on the terminal still reaches the operator there.
TEST_F(LineTerminalTest, WithStandardOutputElsewhereACommandsOutputGoesToTheTerminal) {
  ScriptedHandles file_handles;
  StandardOutput file_output(file_handles, "quillmod-install");
  LineTerminal line(file_output, terminal, TerminalCharset::utf8());
  line.write_command_output("Access denied\r\n");
  line.end_command_output();
  EXPECT_EQ("", file_handles.written[1]);
  EXPECT_EQ("Access denied\r\n", pty.read_output(15));
}

// Standard output lost while a command writes: the rest is dropped and told
// once.
TEST_F(LineTerminalTest, StandardOutputLostDuringACommandDropsTheRest) {
  LineTerminal line = make(TerminalCharset::utf8());
  line.write_command_output("before\r\n");
  handles.refuse_from_now(EIO);
  line.write_command_output("during\r\n");
  line.write_data("NO87 text\r\n");
  line.end_command_output();
  EXPECT_EQ("before\r\n", handles.written[1]);
  EXPECT_EQ(1u, std::count(handles.written[2].begin(), handles.written[2].end(), '\n'));
}

}  // namespace
}  // namespace qm
