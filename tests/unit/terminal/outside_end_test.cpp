// Ends that come from outside the program: every signal whose default
// action ends the process gets the terminal back before it takes its
// course, and the screen is left with the cursor below its lowest row in
// use, so that the shell's prompt does not print over it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "painter_fixtures.h"
#include "platform/painting/painter.h"
#include "platform/posix/ending_signals.h"
#include "platform/terminal/terminal.h"
#include "unit/pty_pair.h"

namespace qm {
namespace {

using testing_pty::PtyPair;

// Each catchable signal whose default action ends the process, besides the
// four that end the run in order (SIGTERM, SIGHUP, SIGQUIT, SIGINT) and
// SIGPIPE and SIGXFSZ, which the platform ignores.
std::vector<int> ending_signals() {
  std::vector<int> signals = {SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,   SIGTRAP, SIGVTALRM,
                              SIGPROF, SIGSYS,  SIGPWR,  SIGSTKFLT, SIGIO,   SIGSEGV,
                              SIGBUS,  SIGFPE,  SIGILL,  SIGABRT};
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
  return signals;
}

enum : int { kNoTerminal = 10, kNoTakeOver, kSurvived };

// A child takes the terminal over and is sent `signal_number` (ignored
// first when `ignore_first`); its wait status.
int status_of_child_sent(const PtyPair& pty, int signal_number, bool ignore_first,
                         const std::string& reset_bytes) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    struct sigaction action {};
    action.sa_handler = ignore_first ? SIG_IGN : SIG_DFL;
    sigemptyset(&action.sa_mask);
    // The sanitizer's own handler of a fault it reports stays in place.
    if (ignore_first || !sanitizer_reports_fault(signal_number))
      sigaction(signal_number, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    Terminal dying;
    if (!dying.open_fd(pty.slave)) _exit(kNoTerminal);
    dying.set_emergency_bytes(reset_bytes);
    if (!dying.take_over()) _exit(kNoTakeOver);
    kill(getpid(), signal_number);
    _exit(kSurvived);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(OutsideEnd, EachEndingSignalRestoresTheTerminalAndEndsAsItsDefaultWould) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const std::string kResetBytes = "\x1b[r\x1b[0m\x1b[?1l\x1b>\x1b[?25h\x1b[2 q";
  termios operator_modes{};
  ASSERT_EQ(0, tcgetattr(pty.slave, &operator_modes));
  operator_modes.c_lflag |= ECHO | ICANON | ISIG;
  operator_modes.c_iflag |= IXON | ICRNL;
  ASSERT_EQ(0, tcsetattr(pty.slave, TCSANOW, &operator_modes));
  termios before{};
  ASSERT_EQ(0, tcgetattr(pty.slave, &before));
  for (const int signal_number : ending_signals()) {
    SCOPED_TRACE(strsignal(signal_number) + std::string(" (") + std::to_string(signal_number) + ")");
    const int status = status_of_child_sent(pty, signal_number, false, kResetBytes);
    if (sanitizer_reports_fault(signal_number)) {
      // The sanitizer's report ends the process: no handler of ours hid it.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
                  WEXITSTATUS(status) != kSurvived);
      ASSERT_EQ(0, tcsetattr(pty.slave, TCSANOW, &before));  // the modes it left
      continue;
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(signal_number, WTERMSIG(status));
    termios after{};
    ASSERT_EQ(0, tcgetattr(pty.slave, &after));
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_oflag, after.c_oflag);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(0, std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc));
    EXPECT_EQ(kResetBytes, pty.read_output(kResetBytes.size()));
  }
}

// A signal the operator's shell ignores (nohup, a daemon's launcher) stays
// ignored: the run goes on.
TEST(OutsideEnd, AnIgnoredEndingSignalStaysIgnored) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  for (const int signal_number : {SIGUSR1, SIGALRM, SIGVTALRM, SIGRTMIN}) {
    SCOPED_TRACE(strsignal(signal_number));
    const int status = status_of_child_sent(pty, signal_number, true, "");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(kSurvived, WEXITSTATUS(status));
  }
}

// The row below the lowest row in use: a glyph or a coloured background
// counts, a black blank does not; from the last row a line end scrolls.
TEST(OutsideEnd, TheCursorGoesBelowTheLowestRowInUse) {
  struct Case {
    const char* name;
    int row;          // where something is shown; 0: nothing
    bool coloured_blank;
    std::string placed;
  };
  const Case cases[] = {
      {"text on row 10", 10, false, "\x1b[10H\r\n"},
      {"a blue blank on row 14", 14, true, "\x1b[14H\r\n"},
      {"text on the last row", 25, false, "\x1b[25H\r\n"},
      {"nothing", 0, false, "\x1b[H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoMemory vm;
    vm.fill_rows(1, kScreenRows, Cell{0x20, 0x07});
    if (c.row > 0 && c.coloured_blank) vm.at(c.row, 40) = Cell{0x20, 0x17};
    if (c.row > 0 && !c.coloured_blank) testing::put_text(vm, c.row, 70, "text", 0x0E);
    vm.cursor_row = 5;
    vm.cursor_column = 29;
    EXPECT_EQ(lowest_row_in_use(vm), c.row);
    const Painter painter;
    EXPECT_EQ(painter.hand_back(vm, Painter::EndCursor::below_screen),
              "\x1b[0m\x1b[r" + c.placed + "\x1b[?25h");
    EXPECT_EQ(painter.emergency_restore(vm), "\x1b[r\x1b[0m" + c.placed + "\x1b[?25h");
  }
  // Nothing drawn yet: the emergency restore leaves the cursor where it is.
  EXPECT_EQ(Painter().emergency_restore(VideoMemory{}), Painter().emergency_restore());
}

// Keypad-transmit mode is switched on with the first paint and off by
// every end, an emergency one
// included; a stop of the job that handed the terminal back has it
// switched on again by the next paint.
TEST(OutsideEnd, KeypadTransmitModeOnAtTheFirstPaintAndOffAtEveryEnd) {
  TerminalCaps caps = TerminalCaps::xterm();
  caps.keypad_on = "\x1b[?1h\x1b=";
  caps.keypad_off = "\x1b[?1l\x1b>";
  Painter painter(caps);
  VideoMemory vm = testing::settings_screen();
  std::string first;
  painter.paint(vm, first);
  EXPECT_EQ(first.find(caps.keypad_on), 0u);
  std::string second;
  testing::put_text(vm, 12, 1, "more", 0x0E);
  painter.paint(vm, second);
  EXPECT_EQ(second.find(caps.keypad_on), std::string::npos);
  EXPECT_NE(painter.hand_back(vm).find(caps.keypad_off), std::string::npos);
  EXPECT_NE(painter.hand_back(vm, Painter::EndCursor::below_screen).find(caps.keypad_off),
            std::string::npos);
  EXPECT_NE(painter.emergency_restore(vm).find(caps.keypad_off), std::string::npos);
  painter.keypad_mode_dropped();
  painter.invalidate();
  std::string after_stop;
  painter.paint(vm, after_stop);
  EXPECT_EQ(after_stop.find(caps.keypad_on), 0u);
}

}  // namespace
}  // namespace qm
