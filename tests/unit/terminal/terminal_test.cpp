/*
 * Drives a Terminal over a real pseudo-terminal: the object borrows the slave descriptor, while
 * the test plays the operator from the master end, typing, resizing, reading output or hanging up.
 * Modes are read back from the slave with tcgetattr, so what the object says of itself is checked
 * against the kernel. Most tests follow one order: open_fd in the fixture, take_over, the action,
 * then restore. Signal dispositions belong to the whole process, so a test gives them back before
 * the next one takes over. Signals that kill or stop a process are sent to a forked child, which
 * reports through its wait status.
 */
#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <string>
#include <mutex>
#include <thread>

#include "platform/posix/ending_signals.h"
#include "unit/pty_pair.h"

namespace qm {
namespace {

using testing_pty::kPatienceMs;
using testing_pty::PtyPair;

// Compares member by member, since a memcmp of the whole struct would also compare any padding;
// the speeds go through the accessors because where termios keeps them depends on the platform.
void expect_same_modes(const termios& expected, const termios& actual) {
  EXPECT_EQ(expected.c_iflag, actual.c_iflag);
  EXPECT_EQ(expected.c_oflag, actual.c_oflag);
  EXPECT_EQ(expected.c_cflag, actual.c_cflag);
  EXPECT_EQ(expected.c_lflag, actual.c_lflag);
  EXPECT_EQ(0, std::memcmp(expected.c_cc, actual.c_cc, sizeof expected.c_cc));
  EXPECT_EQ(cfgetispeed(&expected), cfgetispeed(&actual));
  EXPECT_EQ(cfgetospeed(&expected), cfgetospeed(&actual));
}

// A failure is recorded but does not end the test, as ASSERT cannot be used in a function that
// returns a value; the caller then gets zeroed modes.
termios modes_of(int fd) {
  termios modes{};
  EXPECT_EQ(0, tcgetattr(fd, &modes));
  return modes;
}

// With a null new action, sigaction only reports the present one and changes nothing.
struct sigaction disposition_of(int signal_number) {
  struct sigaction action {};
  sigaction(signal_number, nullptr, &action);
  return action;
}

// Makes sure a signal has its default action for the test, whatever the
// test runner inherited (nohup ignores SIGHUP), and puts it back after.
class DefaultSignal {
 public:
  // Construct it before take_over and let it go out of scope after restore. The terminal then
  // saves and puts back SIG_DFL, and the destructor puts back what the runner had; in another
  // order one of them would overwrite the other's handler.
  explicit DefaultSignal(int signal_number) : signal_number_(signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number_, &action, &previous_);
  }
  ~DefaultSignal() { sigaction(signal_number_, &previous_, nullptr); }

 private:
  int signal_number_;
  struct sigaction previous_ {};
};

// Members are destroyed in reverse order, so the terminal goes before the pty. If a failed ASSERT
// skips a test's own restore, the destructor still has an open descriptor to restore.
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(terminal.open_fd(pty.slave));
  }

  PtyPair pty;
  Terminal terminal;
};

// ---------------------------------------------------------------------------
// Modes

TEST(TerminalLineSpeed, InputSpeedInBitsPerSecond) {
  struct Case {
    speed_t input;
    speed_t output;
    long bits_per_second;
  };
  // An input speed of B0 means "same as the output", so B0 with B1200 must give 1200. B4000000 is
  // a valid speed constant, yet the expected answer is 0, so callers must be ready for a zero.
  const Case cases[] = {
      {B300, B300, 300},     {B9600, B9600, 9600},   {B38400, B38400, 38400},
      {B110, B110, 110},     {B0, B1200, 1200},      {B4000000, B4000000, 0},
  };
  for (const Case& c : cases) {
    termios modes{};
    cfsetispeed(&modes, c.input);
    cfsetospeed(&modes, c.output);
    EXPECT_EQ(input_bits_per_second(modes), c.bits_per_second) << c.bits_per_second;
  }
}

TEST_F(TerminalTest, TakeOverSwitchesToRawModeAndRestoreGivesBackTheExactModes) {
  // Distinctive operator modes, so that a restore from defaults would show.
  termios operator_modes = modes_of(pty.slave);
  operator_modes.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
  operator_modes.c_iflag |= ICRNL | IXON;
  operator_modes.c_oflag |= OPOST | ONLCR;
  operator_modes.c_cc[VINTR] = 7;
  operator_modes.c_cc[VMIN] = 3;
  operator_modes.c_cc[VTIME] = 9;
  ASSERT_EQ(0, tcsetattr(pty.slave, TCSANOW, &operator_modes));
  // Read back instead of reusing operator_modes: tcsetattr reports success even when only some of
  // the changes were made, so this is what the terminal really holds.
  const termios before = modes_of(pty.slave);

  ASSERT_TRUE(terminal.take_over());
  const termios raw = modes_of(pty.slave);
  EXPECT_EQ(0u, raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
  EXPECT_EQ(0u, raw.c_iflag & (ICRNL | IXON | ISTRIP));
  EXPECT_EQ(0u, raw.c_oflag & OPOST);
  // VMIN 1 with VTIME 0 makes a read return as soon as one byte is there, with no timer. The
  // operator's 3 and 9 set above must not leak into raw mode.
  EXPECT_EQ(1, raw.c_cc[VMIN]);
  EXPECT_EQ(0, raw.c_cc[VTIME]);
  expect_same_modes(before, terminal.saved_modes());

  terminal.restore();
  expect_same_modes(before, modes_of(pty.slave));
  terminal.restore();  // a second restore changes nothing
  expect_same_modes(before, modes_of(pty.slave));
  EXPECT_FALSE(terminal.taken_over());
}

TEST_F(TerminalTest, ModesCanBeHandedBackAroundAChildAndRawEnteredAgain) {
  const termios before = modes_of(pty.slave);
  ASSERT_TRUE(terminal.take_over());

  // Only the modes change here; the take-over itself stays in force, which is why enter_raw is
  // enough afterwards and take_over is not called again.
  ASSERT_TRUE(terminal.set_modes(terminal.saved_modes()));
  expect_same_modes(before, modes_of(pty.slave));
  ASSERT_TRUE(terminal.current_modes().has_value());
  expect_same_modes(before, *terminal.current_modes());

  ASSERT_TRUE(terminal.enter_raw());
  EXPECT_EQ(0u, modes_of(pty.slave).c_lflag & (ECHO | ICANON));

  terminal.restore();
  expect_same_modes(before, modes_of(pty.slave));
}

TEST_F(TerminalTest, RestorePutsTheSignalHandlersBack) {
  const int signals[] = {SIGTERM, SIGHUP,  SIGQUIT, SIGINT, SIGWINCH, SIGTSTP, SIGTTIN,
                         SIGTTOU, SIGCONT, SIGSEGV, SIGBUS, SIGFPE,   SIGILL,  SIGABRT};
  struct sigaction before[std::size(signals)];
  for (std::size_t i = 0; i < std::size(signals); ++i) before[i] = disposition_of(signals[i]);

  ASSERT_TRUE(terminal.take_over());
  // before[0] is SIGTERM, the first entry of the list, so that order matters. Without this check
  // the test would also pass if take_over installed no handler at all.
  EXPECT_NE(before[0].sa_handler, disposition_of(SIGTERM).sa_handler);
  terminal.restore();

  for (std::size_t i = 0; i < std::size(signals); ++i) {
    SCOPED_TRACE(signals[i]);
    EXPECT_EQ(before[i].sa_handler, disposition_of(signals[i]).sa_handler);
  }
}

TEST_F(TerminalTest, OnlyOneTakeOverAtATime) {
  PtyPair other_pty;
  Terminal other;
  ASSERT_TRUE(other.open_fd(other_pty.slave));
  ASSERT_TRUE(terminal.take_over());
  // The refusal must leave the second object open and usable, because the same object takes over
  // below once the first has restored.
  EXPECT_FALSE(other.take_over());
  terminal.restore();
  EXPECT_TRUE(other.take_over());
  other.restore();
}

TEST_F(TerminalTest, TellsItsOwnDeviceFromOthers) {
  // A dup shares the open file description, while opening by name makes a new one. Both must
  // match, so the comparison has to rest on the device and not on the descriptor number.
  const int same = dup(pty.slave);
  const int by_name = open(ttyname(pty.slave), O_RDWR | O_NOCTTY | O_CLOEXEC);
  PtyPair other_pty;
  int pipe_ends[2];
  ASSERT_EQ(0, pipe(pipe_ends));
  EXPECT_TRUE(terminal.same_terminal_as(same));
  EXPECT_TRUE(terminal.same_terminal_as(by_name));
  EXPECT_FALSE(terminal.same_terminal_as(other_pty.slave));
  EXPECT_FALSE(terminal.same_terminal_as(pipe_ends[1]));
  for (int fd : {same, by_name, pipe_ends[0], pipe_ends[1]}) close(fd);
}

TEST_F(TerminalTest, DestructionRestores) {
  const termios before = modes_of(pty.slave);
  {
    Terminal scoped;
    ASSERT_TRUE(scoped.open_fd(pty.slave));
    ASSERT_TRUE(scoped.take_over());
  }
  expect_same_modes(before, modes_of(pty.slave));
  EXPECT_NE(-1, fcntl(pty.slave, F_GETFD));  // a borrowed descriptor stays open
}

// ---------------------------------------------------------------------------
// Without a terminal

TEST(TerminalWithoutTty, EverythingFailsHarmlessly) {
  // A pipe is a valid descriptor but no terminal, so open_fd must refuse it; the calls after that
  // run on an object that holds no terminal.
  int pipe_ends[2];
  ASSERT_EQ(0, pipe(pipe_ends));
  Terminal terminal;
  EXPECT_FALSE(terminal.open_fd(pipe_ends[0]));
  EXPECT_FALSE(terminal.take_over());
  EXPECT_FALSE(terminal.write_all("x"));
  uint8_t buffer[4];
  EXPECT_EQ(-1, terminal.read_some(buffer, sizeof buffer, 0));
  EXPECT_FALSE(terminal.input_ready());
  int rows = 0;
  int cols = 0;
  EXPECT_FALSE(terminal.size(rows, cols));
  EXPECT_FALSE(terminal.current_modes().has_value());
  terminal.discard_input();
  terminal.restore();
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

// ---------------------------------------------------------------------------
// Output

std::string test_pattern(std::size_t size) {
  // The i / 251 term shifts the pattern so that it does not repeat every 256 bytes: byte 0 is 0,
  // but byte 256 is (1792 + 1) & 0xFF = 1. A lost or doubled block of that size therefore shows up
  // in the comparison.
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return data;
}

TEST_F(TerminalTest, WriteAllDeliversALargeBufferToASlowReader) {
  ASSERT_TRUE(terminal.take_over());  // raw: the bytes pass unchanged
  for (const bool non_blocking : {false, true}) {
    SCOPED_TRACE(non_blocking ? "non-blocking descriptor" : "blocking descriptor");
    const int flags = fcntl(pty.slave, F_GETFL);
    fcntl(pty.slave, F_SETFL, non_blocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);

    // 256 KiB is far more than a pty buffers, so one write cannot take it all: write_all has to
    // carry on after partial writes and, on the non-blocking descriptor, after a full buffer.
    const std::string data = test_pattern(256 * 1024);
    std::string received;
    // The reader needs its own thread: with nobody draining the master, write_all would wait on a
    // full buffer. The poll limit ends the loop if bytes go missing, so join cannot hang.
    std::thread reader([&] {
      char buffer[1024];
      while (received.size() < data.size()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        pollfd entry{pty.master, POLLIN, 0};
        if (poll(&entry, 1, kPatienceMs) != 1) break;
        const ssize_t n = read(pty.master, buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
      }
    });
    EXPECT_TRUE(terminal.write_all(data));
    reader.join();
    EXPECT_EQ(data.size(), received.size());
    // Compared as a bool so that a failure does not print both buffers.
    EXPECT_TRUE(data == received);
    fcntl(pty.slave, F_SETFL, flags);
  }
  terminal.restore();
}

TEST_F(TerminalTest, WriteAllFailsOnceTheTerminalHasGone) {
  ASSERT_TRUE(terminal.take_over());
  pty.close_master();
  // The first failure makes the loss known to gone(), and later writes must go on failing. The
  // restore at the end has to cope with a terminal that no longer answers.
  EXPECT_FALSE(terminal.write_all("hello"));
  EXPECT_TRUE(terminal.gone());
  EXPECT_FALSE(terminal.write_all("again"));
  terminal.restore();
}

// ---------------------------------------------------------------------------
// Input

TEST_F(TerminalTest, ReadSomeReturnsTypedBytes) {
  ASSERT_TRUE(terminal.take_over());
  ASSERT_TRUE(pty.type("ab\x1b[D"));
  std::string got;
  uint8_t buffer[16];
  // The five bytes (a, b, ESC, [ and D) may come in more than one piece, so they are gathered
  // until complete.
  while (got.size() < 5) {
    const int n = terminal.read_some(buffer, sizeof buffer, kPatienceMs);
    ASSERT_GT(n, 0);
    got.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
  }
  EXPECT_EQ("ab\x1b[D", got);
  EXPECT_EQ(0, terminal.read_some(buffer, sizeof buffer, 0));  // nothing more: timeout
  terminal.restore();
}

TEST_F(TerminalTest, ReadSomeReturnsMinusOneForGoodOnceTheOtherSideCloses) {
  ASSERT_TRUE(terminal.take_over());
  pty.close_master();
  uint8_t buffer[16];
  // A timeout of -1 sets no limit, so only noticing the hang-up can end this call.
  EXPECT_EQ(-1, terminal.read_some(buffer, sizeof buffer, -1));
  EXPECT_TRUE(terminal.gone());
  EXPECT_EQ(-1, terminal.read_some(buffer, sizeof buffer, -1));
  EXPECT_FALSE(terminal.input_ready());
  terminal.restore();
}

TEST_F(TerminalTest, InputReadyAndDiscardInput) {
  ASSERT_TRUE(terminal.take_over());
  EXPECT_FALSE(terminal.input_ready());
  ASSERT_TRUE(pty.type("xyz"));
  // Makes sure the bytes have reached the slave, so that a false from input_ready cannot be blamed
  // on bytes still under way.
  ASSERT_TRUE(pty.slave_readable());
  EXPECT_TRUE(terminal.input_ready());
  terminal.discard_input();
  EXPECT_FALSE(terminal.input_ready());
  terminal.restore();
}

TEST_F(TerminalTest, SizeComesFromTheWindowSize) {
  winsize window{};
  window.ws_row = 30;
  window.ws_col = 100;
  // The kernel keeps one window size for both ends, so setting it on the master is what the slave
  // reports. No take-over is needed to ask for it.
  ASSERT_EQ(0, ioctl(pty.master, TIOCSWINSZ, &window));
  int rows = 0;
  int cols = 0;
  ASSERT_TRUE(terminal.size(rows, cols));
  EXPECT_EQ(30, rows);
  EXPECT_EQ(100, cols);
}

// ---------------------------------------------------------------------------
// Signals

TEST_F(TerminalTest, EachStopSignalEndsReading) {
  for (const int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
    SCOPED_TRACE(signal_number);
    DefaultSignal default_action(signal_number);
    ASSERT_TRUE(terminal.take_over());
    EXPECT_FALSE(terminal.stop_requested());
    // raise returns only after the handler has run in this thread, so the flag can be checked at
    // once.
    raise(signal_number);
    EXPECT_TRUE(terminal.stop_requested());
    uint8_t buffer[16];
    // The result must be -1 and not 0: a stop ends reading, whereas 0 is what a timeout gives.
    EXPECT_EQ(-1, terminal.read_some(buffer, sizeof buffer, kPatienceMs));
    terminal.restore();
    EXPECT_TRUE(terminal.stop_requested());  // still known after the restore
  }
}

TEST_F(TerminalTest, StopSignalWakesAWaitingRead) {
  DefaultSignal default_action(SIGTERM);
  ASSERT_TRUE(terminal.take_over());
  // Sent from another thread, so the handler runs there: only the wake pipe
  // can end the wait. Should it not, the sender ends it by typing a byte.
  std::mutex mutex;
  std::condition_variable read_ended;
  bool done = false;
  bool had_to_type = false;
  std::thread sender([&] {
    // Gives the main thread time to be inside the read, so that the signal meets a wait already
    // begun.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    raise(SIGTERM);
    std::unique_lock lock(mutex);
    // The predicate covers the case where the read ends before this wait starts: done is already
    // true then, and the missed notification does no harm.
    if (!read_ended.wait_for(lock, std::chrono::milliseconds(kPatienceMs), [&] { return done; })) {
      had_to_type = true;
      pty.type("!");
    }
  });
  uint8_t buffer[16];
  const int result = terminal.read_some(buffer, sizeof buffer, -1);
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  read_ended.notify_one();
  sender.join();
  EXPECT_FALSE(had_to_type) << "the signal did not wake the read";
  EXPECT_EQ(-1, result);
  EXPECT_TRUE(terminal.stop_requested());
  terminal.restore();
}

// The stop flag outlives restore, so that callers can still ask why reading ended; it is the next
// take_over that clears it.
TEST_F(TerminalTest, ANewTakeOverForgetsAnEarlierStop) {
  DefaultSignal default_action(SIGTERM);
  ASSERT_TRUE(terminal.take_over());
  raise(SIGTERM);
  terminal.restore();
  ASSERT_TRUE(terminal.take_over());
  EXPECT_FALSE(terminal.stop_requested());
  terminal.restore();
}

TEST_F(TerminalTest, ResizeWakesTheWakePipeAndIsTakenOnce) {
  ASSERT_TRUE(terminal.take_over());
  EXPECT_FALSE(terminal.take_resize());
  raise(SIGWINCH);
  pollfd wake{terminal.wake_fd(), POLLIN, 0};
  EXPECT_EQ(1, poll(&wake, 1, 0));
  uint8_t buffer[16];
  // A resize ends the wait early but returns 0, just as a timeout does. A caller has to ask
  // take_resize after a 0 to tell the two apart.
  EXPECT_EQ(0, terminal.read_some(buffer, sizeof buffer, kPatienceMs));
  EXPECT_EQ(0, poll(&wake, 1, 0));  // drained by the read
  EXPECT_FALSE(terminal.stop_requested());
  EXPECT_TRUE(terminal.take_resize());
  EXPECT_FALSE(terminal.take_resize());
  terminal.restore();
}

// A fatal signal in a child that took over the terminal: the modes come back
// and the reset bytes are written before the child dies of the signal.
TEST_F(TerminalTest, FatalSignalRestoresTheTerminalBeforeDying) {
  struct FatalCase {
    const char* name;
    int signal_number;
  };
  // Resets the scroll region and the attributes, shows the cursor and gives it its default shape.
  const std::string kResetBytes = "\x1b[r\x1b[0m\x1b[?25h\x1b[0 q";
  for (const FatalCase& c : {FatalCase{"abort", SIGABRT}, FatalCase{"segfault", SIGSEGV},
                             FatalCase{"bus error", SIGBUS}}) {
    SCOPED_TRACE(c.name);
    termios operator_modes = modes_of(pty.slave);
    operator_modes.c_lflag |= ECHO | ICANON;
    ASSERT_EQ(0, tcsetattr(pty.slave, TCSANOW, &operator_modes));
    const termios before = modes_of(pty.slave);

    // Each case needs its own process, since the signal is meant to kill it. The child leaves by
    // _exit, so neither destructors nor the test framework's exit work run twice.
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      Terminal dying;
      if (!dying.open_fd(pty.slave)) _exit(10);
      // Set before take_over, so the bytes are in place by the time a fatal signal can be caught.
      dying.set_emergency_bytes(kResetBytes);
      if (!dying.take_over()) _exit(11);
      if (c.signal_number == SIGABRT) abort();
      raise(c.signal_number);
      // Reached only if the signal did not kill the child; 12 tells that apart from a failed open
      // (10) or take-over (11).
      _exit(12);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    if (sanitizer_reports_fault(c.signal_number)) {
      // The sanitizer's report ends the process: no handler of ours hid it.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 12);
      ASSERT_EQ(0, tcsetattr(pty.slave, TCSANOW, &before));  // the modes it left
      continue;
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    // The parent must see death by the same signal, so a handler that restored the terminal and
    // then simply exited would fail here.
    EXPECT_EQ(c.signal_number, WTERMSIG(status));
    expect_same_modes(before, modes_of(pty.slave));
    // ONLCR may be on in the operator's modes; these bytes hold no newline.
    EXPECT_EQ(kResetBytes, pty.read_output(kResetBytes.size()));
  }
}

// A stop of the job, seen from the shell's side: a child process takes the
// terminal over, is stopped (SIGTSTP, which it sees, or SIGSTOP, which it
// cannot) and meanwhile the "shell" sets modes of its own; once continued,
// the child must find its raw modes in force again, which its exit status
// reports. While a SIGTSTP stop lasts the terminal has the operator's modes.
TEST_F(TerminalTest, StoppedJobHandsTheModesBackAndTakesItsOwnAgain) {
  enum : int { kRawAgain = 0, kNoTerminal = 10, kNoTakeOver, kNotRawAgain, kNoSignalSeen };
  struct StopCase {
    const char* name;
    int signal_number;
    bool modes_handed_back;  // while stopped
  };
  for (const StopCase& c : {StopCase{"SIGTSTP", SIGTSTP, true}, StopCase{"SIGSTOP", SIGSTOP, false}}) {
    SCOPED_TRACE(c.name);
    termios operator_modes = modes_of(pty.slave);
    operator_modes.c_lflag |= ECHO | ICANON | ISIG;
    ASSERT_EQ(0, tcsetattr(pty.slave, TCSANOW, &operator_modes));
    const termios before = modes_of(pty.slave);
    // The child writes one byte here once it has taken over. Without that, the signal could arrive
    // before its handlers and raw modes are in place.
    int ready[2];
    ASSERT_EQ(0, pipe(ready));

    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      // A process group of its own in this session, as a shell's job has:
      // the kernel then carries out the stop.
      setpgid(0, 0);
      DefaultSignal default_stop(SIGTSTP);
      Terminal job;
      if (!job.open_fd(pty.slave)) _exit(kNoTerminal);
      if (!job.take_over()) _exit(kNoTakeOver);
      const ssize_t told = write(ready[1], "r", 1);
      (void)told;
      uint8_t byte = 0;
      // At most 200 waits of 50 ms, about ten seconds, so a child that never sees its signal still
      // ends, with kNoSignalSeen.
      for (int tries = 0; tries < 200; ++tries) {
        if (job.take_suspend_request()) {
          // Hands the modes back, stops the process and returns only after SIGCONT, so the check
          // that follows sees the modes after the job has resumed.
          job.suspend();
          _exit(job.current_modes() && (job.current_modes()->c_lflag & ICANON) == 0 ? kRawAgain
                                                                                      : kNotRawAgain);
        }
        // The path for SIGSTOP, which no handler can catch: the child learns of the stop only
        // through the SIGCONT that ends it, and must then set its raw modes over the shell's.
        if (job.take_continued()) {
          job.reapply_modes();
          _exit((job.current_modes()->c_lflag & ICANON) == 0 ? kRawAgain : kNotRawAgain);
        }
        job.read_some(&byte, 1, 50);
      }
      _exit(kNoSignalSeen);
    }
    // With the parent's write end closed, a child that dies early makes the read below return 0
    // instead of blocking for ever.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    close(ready[0]);
    EXPECT_EQ(0u, modes_of(pty.slave).c_lflag & ICANON) << "not raw before the stop";

    kill(child, c.signal_number);
    int status = 0;
    // WUNTRACED makes waitpid report a stop as well as an exit. Once it returns the child is
    // stopped, so the modes can be read without a race.
    ASSERT_EQ(child, waitpid(child, &status, WUNTRACED));
    ASSERT_TRUE(WIFSTOPPED(status));
    if (c.modes_handed_back) expect_same_modes(before, modes_of(pty.slave));
    // The shell's own modes while it reads a command line.
    termios shell_modes = before;
    // ICANON stays on in the shell's modes, so the child can find it off only by having set raw
    // mode again.
    shell_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ASSERT_EQ(0, tcsetattr(pty.slave, TCSANOW, &shell_modes));
    kill(child, SIGCONT);
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(kRawAgain, WEXITSTATUS(status));
  }
}

}  // namespace
}  // namespace qm
