#include "platform/display/display.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "painter_fixtures.h"
#include "platform/terminal/terminfo.h"
#include "unit/pty_pair.h"
#include "vterm_screen.h"

namespace qm {
namespace {

using testing::VtermScreen;
using testing_pty::PtyPair;

termios modes_of(int fd) {
  termios modes{};
  EXPECT_EQ(0, tcgetattr(fd, &modes));
  return modes;
}

bool canonical(const termios& modes) { return (modes.c_lflag & ICANON) != 0; }

// What the program has written so far, waiting `quiet_ms` for more.
std::string written_by_now(const PtyPair& pty, int quiet_ms = 100) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    pollfd entry{pty.master, POLLIN, 0};
    if (::poll(&entry, 1, quiet_ms) != 1) return bytes;
    const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// The display over a scripted terminal: a pseudo-terminal of 80x25 whose
// other side the test plays, with the operator's modes line editing and
// echo.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(0, ioctl(pty.slave, TIOCSWINSZ, &size));
    termios modes = modes_of(pty.slave);
    modes.c_lflag |= ICANON | ECHO | ISIG;
    ASSERT_EQ(0, tcsetattr(pty.slave, TCSANOW, &modes));
    operator_modes = modes_of(pty.slave);
    settings.term = "xterm-256color";
    settings.locale_name = "C.UTF-8";
    settings.terminal_fd = pty.slave;
  }

  void draw_settings_screen() {
    video = testing::settings_screen();
    video.drawn = true;
  }

  PtyPair pty;
  termios operator_modes{};
  VideoMemory video;
  Display display{video};
  DisplaySettings settings;
  VtermScreen screen;
};

// The operator's modes stay until the start-up has read them; the program's
// raw modes then hold the terminal for the whole run, also around a
// command, and the hand-back puts the operator's back.
TEST_F(DisplayTest, ModesAreTheOperatorsUntilRawAndAgainAfterTheHandBack) {
  const int entries_read = terminfo::entries_read();
  display.take_over(settings);
  EXPECT_EQ(entries_read + 1, terminfo::entries_read())
      << "the terminal's entry is read once, for its capabilities and its keys";
  ASSERT_TRUE(display.usable());
  EXPECT_TRUE(canonical(modes_of(pty.slave)));
  const std::optional<termios> read = display.operator_modes();
  ASSERT_TRUE(read);
  EXPECT_TRUE(canonical(*read));

  display.enter_raw_modes();
  EXPECT_FALSE(canonical(modes_of(pty.slave)));
  display.restore_modes(*read);  // around a command
  EXPECT_FALSE(canonical(modes_of(pty.slave))) << "no switching back and forth";
  ASSERT_TRUE(display.operator_modes());
  EXPECT_TRUE(canonical(*display.operator_modes())) << "what the commands get";
  display.enter_raw_modes();

  display.hand_back(Painter::EndCursor::at_cursor);
  EXPECT_FALSE(display.usable());
  const termios after = modes_of(pty.slave);
  EXPECT_EQ(operator_modes.c_lflag, after.c_lflag);
  EXPECT_EQ(operator_modes.c_iflag, after.c_iflag);
}

// A flush paints what changed since the last one, nothing when nothing did;
// the hand-back leaves the screen as it is, the cursor where the video
// memory has it and shown.
TEST_F(DisplayTest, FlushPaintsTheDifferenceAndTheHandBackLeavesTheScreen) {
  display.take_over(settings);
  display.enter_raw_modes();
  draw_settings_screen();
  display.flush();
  screen.feed(written_by_now(pty));
  EXPECT_EQ(U"VBBS TEXT PATH            : C:\\VBBS\\TXT", screen.row_text(6).substr(0, 39));

  display.flush();
  EXPECT_EQ("", written_by_now(pty));
  testing::put_text(video, 6, 29, "D", 0x0C);
  display.flush();
  const std::string one_cell = written_by_now(pty);
  EXPECT_LT(one_cell.size(), 16u);
  screen.feed(one_cell);
  EXPECT_EQ(U"D:\\VBBS\\TXT", screen.row_text(6).substr(28, 11));

  testing::show_cursor_at(video, 10, 31);
  video.cursor_visible = false;
  EXPECT_FALSE(display.hand_back(Painter::EndCursor::at_cursor))
      << "standard error is not this terminal";
  screen.feed(written_by_now(pty));
  EXPECT_EQ(10, screen.cursor_row());
  EXPECT_EQ(31, screen.cursor_column());
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_EQ(U"D:\\VBBS\\TXT", screen.row_text(6).substr(28, 11));
}

// A line terminal is not painted: a flush only forgets the scrolls and
// bells it cannot show, and the terminal gets no byte from the display.
TEST_F(DisplayTest, ALineTerminalIsNotPainted) {
  settings.term = "dumb";
  display.take_over(settings);
  display.enter_raw_modes();
  EXPECT_TRUE(display.is_line_terminal());
  EXPECT_FALSE(display.painting());
  draw_settings_screen();
  video.ring_bell();
  video.scroll_up(2, 20, 0x07);
  display.flush();
  EXPECT_EQ(0, video.pending_bells);
  EXPECT_TRUE(video.scrolls.empty());
  display.hand_back(Painter::EndCursor::at_cursor);
  EXPECT_EQ("", written_by_now(pty));
}

// The cursor style the terminal answers with, read among the keys, is put
// back at the hand-back; the answer types nothing.
TEST_F(DisplayTest, TheCursorStyleAnsweredIsPutBack) {
  settings.keys_from_terminal = true;
  display.take_over(settings);
  display.enter_raw_modes();
  EXPECT_TRUE(written_by_now(pty).starts_with(kCursorStyleRequest));
  ASSERT_TRUE(pty.type("\x1bP1$r4 q\x1b\\"));
  ASSERT_TRUE(pty.slave_readable());
  EXPECT_FALSE(display.key_waiting());
  draw_settings_screen();
  display.hand_back(Painter::EndCursor::at_cursor);
  const std::string end = written_by_now(pty);
  EXPECT_TRUE(end.ends_with("\x1b[4 q")) << ::testing::PrintToString(end);
}

// Redirected input is read byte by byte to its end, which is a way out and
// stays one; the display is kept painted meanwhile.
TEST_F(DisplayTest, RedirectedInputIsReadToItsEnd) {
  int input[2];
  ASSERT_EQ(0, pipe(input));
  ASSERT_EQ(2, write(input[1], "y\n", 2));
  close(input[1]);
  display.take_over(settings);
  display.enter_raw_modes();
  draw_settings_screen();
  EXPECT_EQ('y', display.read_byte_of(input[0]));
  screen.feed(written_by_now(pty));
  EXPECT_EQ(U"MAIN VBBS PATH", screen.row_text(8).substr(0, 14)) << "painted before the wait";
  EXPECT_EQ('\n', display.read_byte_of(input[0]));
  EXPECT_EQ(-1, display.read_byte_of(input[0]));
  EXPECT_EQ(-1, display.read_byte_of(input[0]));
  close(input[0]);
  display.hand_back(Painter::EndCursor::at_cursor);
}

// A light terminal that tells a black cursor: the run's cursor is light
// grey, the hand-back puts the black back and gives the rows below the
// screen's last line back to the terminal's own colours; the rows in use
// keep theirs.
TEST_F(DisplayTest, ALightTerminalGetsItsCursorColourAndItsRowsBack) {
  settings.keys_from_terminal = true;
  display.take_over(settings);
  ASSERT_TRUE(
      pty.type("\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b]12;rgb:0000/0000/0000\x1b\\\x1b[?1;2c"));
  display.enter_raw_modes();
  const std::string asked = written_by_now(pty);
  EXPECT_NE(asked.find(kBackgroundRequest), std::string::npos);
  EXPECT_NE(asked.find(kCursorColourRequest), std::string::npos);
  draw_settings_screen();
  display.flush();
  const std::string painted = written_by_now(pty);
  EXPECT_NE(painted.find("\x1b]12;rgb:aaaa/aaaa/aaaa\x1b\\"), std::string::npos)
      << ::testing::PrintToString(painted);
  screen.feed(painted);
  video.cursor_row = 10;
  video.cursor_column = 1;
  display.hand_back(Painter::EndCursor::at_cursor);
  const std::string end = written_by_now(pty);
  EXPECT_NE(end.find("\x1b]12;rgb:0000/0000/0000\x1b\\"), std::string::npos)
      << ::testing::PrintToString(end);
  screen.feed(end);
  const int last = lowest_row_in_use(video);
  ASSERT_GT(last, 0);
  ASSERT_LT(last, kScreenRows);
  for (int column = 1; column <= kScreenColumns; ++column) {
    EXPECT_EQ(screen.cell(last + 1, column).background, -1) << column;
    EXPECT_EQ(screen.cell(kScreenRows, column).background, -1) << column;
  }
  EXPECT_NE(screen.cell(1, 1).background, -1) << "the title keeps its blue";
}

enum : int { kHandedBack = 0, kNoTerminal = 10, kNoKey, kSurvived };

// A stop of the job, played by the test as the shell: the display of a
// child process hands the screen back (cursor shown, no scroll region, the
// operator's modes) while the job is stopped, and once continued takes its
// modes again and repaints the whole screen over what the shell wrote.
TEST_F(DisplayTest, AStopOfTheJobHandsTheScreenBackAndRepaintsItAfter) {
  struct Case {
    const char* name;
    int stop_signal;
    bool handed_back_while_stopped;  // SIGSTOP cannot be seen coming
  };
  for (const Case& c : {Case{"SIGTSTP", SIGTSTP, true}, Case{"SIGSTOP", SIGSTOP, false}}) {
    SCOPED_TRACE(c.name);
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      // A process group of its own in this session, as a shell's job has:
      // the kernel then carries out the stop.
      setpgid(0, 0);
      signal(SIGTSTP, SIG_DFL);
      display.take_over(settings);
      if (!display.usable()) _exit(kNoTerminal);
      display.enter_raw_modes();
      draw_settings_screen();
      display.flush();
      const ssize_t told = write(ready[1], "r", 1);
      (void)told;
      // Waits for a key, flushing (and so attending to the stop) first.
      if (!display.read_key()) _exit(kNoKey);
      display.hand_back(Painter::EndCursor::at_cursor);
      _exit(kHandedBack);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    close(ready[0]);
    VtermScreen shown;
    shown.feed(written_by_now(pty));
    ASSERT_EQ(U"VBBS TEXT PATH", shown.row_text(6).substr(0, 14));

    kill(child, c.stop_signal);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, WUNTRACED));
    ASSERT_TRUE(WIFSTOPPED(status));
    const std::string while_stopped = written_by_now(pty);
    if (c.handed_back_while_stopped) {
      shown.feed(while_stopped);
      EXPECT_TRUE(shown.cursor_visible());
      EXPECT_TRUE(canonical(modes_of(pty.slave))) << "the shell's modes while stopped";
    } else {
      EXPECT_EQ("", while_stopped);
    }
    // The shell writes over the screen and changes the modes.
    shown.feed("\r\n[1]+  Stopped\r\n$ fg\r\n\x1b[2J");
    termios shell_modes = modes_of(pty.slave);
    shell_modes.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(0, tcsetattr(pty.slave, TCSANOW, &shell_modes));

    kill(child, SIGCONT);
    // The repaint comes once the display flushes again.
    const std::string repaint = written_by_now(pty, 1000);
    shown.feed(repaint);
    EXPECT_EQ(U"VBBS TEXT PATH            : C:\\VBBS\\TXT", shown.row_text(6).substr(0, 39));
    EXPECT_EQ(U" KVR Quillmod V1.02", shown.row_text(1).substr(0, 19));
    EXPECT_FALSE(canonical(modes_of(pty.slave))) << "the program's raw modes again";

    ASSERT_TRUE(pty.type("q"));
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(kHandedBack, WEXITSTATUS(status));
    written_by_now(pty);
  }
}

// A fatal signal writes the emergency restore's bytes as the display last
// set them: the screen as painted stays, and the cursor is shown below its
// lowest row in use, where the shell's prompt then comes.
TEST_F(DisplayTest, TheEmergencyRestoreFollowsTheScreenAsPainted) {
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    signal(SIGUSR1, SIG_DFL);
    display.take_over(settings);
    if (!display.usable()) _exit(kNoTerminal);
    display.enter_raw_modes();
    draw_settings_screen();
    display.flush();
    kill(getpid(), SIGUSR1);
    _exit(kSurvived);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(SIGUSR1, WTERMSIG(status));
  screen.feed(written_by_now(pty));
  EXPECT_EQ(U"MAIN VBBS PATH            : C:\\VBBS", screen.row_text(8).substr(0, 35));
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_EQ(9, screen.cursor_row());
  EXPECT_EQ(1, screen.cursor_column());
  EXPECT_TRUE(canonical(modes_of(pty.slave)));
}

}  // namespace
}  // namespace qm
