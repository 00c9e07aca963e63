/*
 * Runs real programs, mostly /bin/sh scripts, through run_program_on_console and checks what comes
 * back: the bytes written to the child's terminal, the exit status or start error, and the order
 * of the callbacks. capturing_console ties a ChildConsole to a ChildRun by reference; a test sets
 * further fields on the console, runs the program and then reads the run. Typed input and stop
 * requests arrive through descriptors, mostly pipes filled beforehand or written from a callback,
 * so the tests need no second thread. Where a failure would mean a hang, several tests bound it
 * with a timer or a limited number of tries.
 */
#include "platform/programs/process_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/environment.h"
#include "platform/posix/posix_io.h"
#include "unit/pty_pair.h"
#include "scratch_folder.h"

namespace qm {
namespace {

// One flag for each standard descriptor, in the order 0, 1, 2: {false, false, true} puts standard
// error alone on the console.
constexpr std::array<bool, 3> kAllConsole = {true, true, true};
constexpr std::array<bool, 3> kNoConsole = {false, false, false};

// The outcome is assigned from the return value, while the callbacks fill the other fields during
// the run.
struct ChildRun {
  ProgramOutcome outcome;
  std::string output;
  int output_calls = 0;
  int idle_calls = 0;
};

ChildConsole capturing_console(ChildRun& run, std::array<bool, 3> handles = kAllConsole) {
  ChildConsole console;
  console.console_handles = handles;
  console.on_output = [&run](std::string_view bytes) {
    run.output += bytes;
    ++run.output_calls;
  };
  console.on_idle = [&run] { ++run.idle_calls; };
  return console;
}

// Sets nothing on the console but the handles and the capturing callbacks: no typed input, no wake
// descriptor and no kept terminal.
ChildRun run_shell(const std::string& script, std::array<bool, 3> handles = kAllConsole) {
  ChildRun run;
  ChildConsole console = capturing_console(run, handles);
  run.outcome = run_program_on_console("/bin/sh", {"sh", "-c", script}, console);
  return run;
}

// The count includes "." and ".." and the descriptor opendir itself uses. These extras are the
// same at each call, so two counts can be compared, but one count alone is not the number of open
// descriptors.
int open_descriptor_count() {
  int count = 0;
  if (DIR* directory = opendir("/proc/self/fd")) {
    while (readdir(directory) != nullptr) ++count;
    closedir(directory);
  }
  return count;
}

// Both ends are close-on-exec, so a program under test does not inherit them; a write end left
// open in a child would keep the end of input from being seen. If pipe2 fails both ends stay -1.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
      read_end = ends[0];
      write_end = ends[1];
    }
  }
  ~Pipe() { close_write(); if (read_end >= 0) close(read_end); }
  // Setting the end to -1 lets the destructor run after an explicit close without closing a number
  // that may have been given to another descriptor meanwhile.
  void close_write() {
    if (write_end >= 0) close(write_end);
    write_end = -1;
  }
};

// A file alone in a scratch folder.
struct TempFile {
  qm::testing::ScratchFolder folder{"qm-runner"};
  // Must stay below `folder`: members are initialised in the order they are declared, and this one
  // is built from it.
  std::string path = folder.file("program");
  TempFile(const std::string& content, mode_t mode) {
    folder.write("program", content);
    // Sets the mode exactly as asked, which a mode given at creation would not, as the umask is
    // taken off that.
    chmod(path.c_str(), mode);
  }
  std::string read() const { return folder.read("program"); }
};

TEST(ProcessRunner, ChildOutputOnTheTerminalReachesTheCaller) {
  ChildRun run;
  ChildConsole console = capturing_console(run);
  run.outcome = run_program_on_console("/bin/echo", {"echo", "hello", "there"}, console);
  EXPECT_EQ(run.outcome.start_error, DosError::none);
  EXPECT_EQ(run.outcome.exit_status, 0);
  // echo writes a bare line feed; the CR before it was added by the terminal's output processing,
  // so the bytes did pass through a terminal.
  EXPECT_NE(run.output.find("hello there\r\n"), std::string::npos) << run.output;
  EXPECT_GE(run.idle_calls, 1);
}

TEST(ProcessRunner, PlentyOfOutputArrivesWholeAndInOrder) {
  // With CR LF the 3000 lines come to 28,890 bytes, so they are unlikely to arrive in one piece:
  // the runner has to read while the program writes and still collect the rest after it ends.
  ChildRun run = run_shell("i=0; while [ $i -lt 3000 ]; do echo line$i; i=$((i+1)); done");
  EXPECT_EQ(run.outcome.exit_status, 0);
  size_t first = run.output.find("line0\r\n");
  size_t middle = run.output.find("line1500\r\n");
  size_t last = run.output.find("line2999\r\n");
  ASSERT_NE(last, std::string::npos) << "the end of the output was lost";
  // A missing line0 or line1500 gives npos, the largest size_t, and fails one of these
  // comparisons, so only the last line needs a check of its own.
  EXPECT_LT(first, middle);
  EXPECT_LT(middle, last);
}

TEST(ProcessRunner, ArgumentsArePassedAsTheyAreWithoutAShell) {
  ChildRun run;
  ChildConsole console = capturing_console(run);
  // A shell would replace $HOME and *, and would end the command at the semicolon.
  run.outcome = run_program_on_console("/bin/echo", {"echo", "$HOME", "a;b", "*"}, console);
  EXPECT_NE(run.output.find("$HOME a;b *"), std::string::npos) << run.output;
}

// The program gets the environment it is given, or else the one the
// caller found at its start, not the caller's as it stands now.
TEST(ProcessRunner, TheChildGetsTheEnvironmentTakenAtTheStart) {
  // Makes sure the copy exists before setenv, or the variable could be part of it.
  start_environment();
  ::setenv("QM_RUNNER_LATER", "set later", 1);
  // ${NAME-unset} gives "unset" only for an absent variable; one that is set but empty would print
  // as [].
  const std::string script = "echo \"[${QM_RUNNER_LATER-unset}] [${QM_RUNNER_GIVEN-unset}]\"";
  ChildRun taken = run_shell(script);
  EXPECT_NE(taken.output.find("[unset] [unset]"), std::string::npos) << taken.output;

  ChildRun given;
  ChildConsole console = capturing_console(given);
  const std::vector<std::string> environment = {"QM_RUNNER_GIVEN=given"};
  // The console holds a pointer, so the vector has to live until the run is over. The given list
  // is used alone, without the caller's later variable being added.
  console.environment = &environment;
  given.outcome = run_program_on_console("/bin/sh", {"sh", "-c", script}, console);
  EXPECT_NE(given.output.find("[unset] [given]"), std::string::npos) << given.output;
  ::unsetenv("QM_RUNNER_LATER");
}

TEST(ProcessRunner, ConsoleHandlesAreTheChildsControllingTerminalOf80By25) {
  // test -t holds for any terminal, while /dev/tty opens only for a process that has a controlling
  // one, so "direct" proves the stronger claim. stty size prints the rows first, hence "25 80".
  ChildRun run = run_shell(
      "test -t 0 && test -t 1 && test -t 2 && echo terminal; stty size; echo direct > /dev/tty");
  EXPECT_NE(run.output.find("terminal"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("25 80"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("direct"), std::string::npos) << run.output;
}

TEST(ProcessRunner, TerminalTakesTheGivenModes) {
  termios modes{};
  cfmakeraw(&modes);  // no ONLCR: a line feed stays a line feed
  ChildRun run;
  ChildConsole console = capturing_console(run);
  console.modes = &modes;
  run.outcome = run_program_on_console("/bin/echo", {"echo", "raw"}, console);
  EXPECT_NE(run.output.find("raw\n"), std::string::npos);
  EXPECT_EQ(run.output.find("raw\r\n"), std::string::npos);
}

// The modes a newly made pseudo-terminal starts with.
std::optional<termios> new_terminal_modes() {
  testing_pty::PtyPair pty;
  termios modes{};
  if (!pty.ok() || tcgetattr(pty.slave, &modes) != 0) return std::nullopt;
  return modes;
}

// The first two lines of the output: what "stty -g; stty size" printed.
std::string first_two_lines(const std::string& output) {
  size_t first = output.find('\n');
  size_t second = first == std::string::npos ? first : output.find('\n', first + 1);
  return output.substr(0, second);
}

// The first program leaves the kept terminal raw, 10 by 40 and with "left" unread. The second must
// find the modes and size that a run on its own new terminal finds, and no input.
TEST(ProcessRunner, KeptTerminalStartsEachProgramAsANewOneWould) {
  const std::optional<termios> new_modes = new_terminal_modes();
  ASSERT_TRUE(new_modes);
  termios modes = *new_modes;
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);  // given modes, not a new terminal's own
  ChildTerminal kept;
  auto run_kept = [&](const std::string& script, int input_fd) {
    ChildRun run;
    ChildConsole console = capturing_console(run);
    console.modes = &modes;
    console.terminal = &kept;
    console.input_fd = input_fd;
    run.outcome = run_program_on_console("/bin/sh", {"sh", "-c", script}, console);
    return run;
  };
  // The first program leaves its terminal changed and typed bytes untaken.
  Pipe typed;
  ASSERT_EQ(write(typed.write_end, "left\n", 5), 5);
  typed.close_write();
  // Nothing in this script reads, so "left" stays queued; the sleep gives the runner time to pass
  // it to the terminal before the modes change and the program ends.
  ChildRun first = run_kept("stty -g; stty size; sleep 0.2; stty raw -echo rows 10 cols 40", typed.read_end);
  // With min 0 and time 0 a read returns at once with whatever is queued. "got:[]" therefore shows
  // that the earlier input was dropped, where the usual line mode would make dd wait for a line.
  ChildRun second = run_kept(
      "stty -g; stty size; echo direct > /dev/tty; stty -icanon min 0 time 0; "
      "x=$(dd bs=64 count=1 2>/dev/null); echo \"got:[$x]\"",
      -1);
  // The reference: the same modes without a kept terminal. Its two lines, settings and size, are
  // what both other runs are compared with.
  ChildRun fresh;
  {
    ChildConsole console = capturing_console(fresh);
    console.modes = &modes;
    fresh.outcome = run_program_on_console("/bin/sh", {"sh", "-c", "stty -g; stty size"}, console);
  }
  EXPECT_EQ(first.outcome.exit_status, 0);
  EXPECT_EQ(second.outcome.exit_status, 0);
  EXPECT_NE(first.output.find("25 80"), std::string::npos) << first.output;
  const std::string as_new = first_two_lines(fresh.output);
  EXPECT_NE(first.output.find(as_new), std::string::npos) << first.output;
  EXPECT_EQ(first_two_lines(second.output), as_new);
  EXPECT_NE(second.output.find("direct"), std::string::npos) << "not its controlling terminal";
  EXPECT_NE(second.output.find("got:[]"), std::string::npos) << second.output;
}

// What is typed while a program runs reaches it, and its terminal echoes it
// only where asked to, with the operator's modes given or a new terminal's,
// on a kept terminal and on one of its own.
TEST(ProcessRunner, TypedBytesReachTheProgramAndAreEchoedOnlyWhereAsked) {
  const std::optional<termios> new_modes = new_terminal_modes();
  ASSERT_TRUE(new_modes);
  // A new terminal echoes by itself, so the cases without echo show that the runner turns it off.
  ASSERT_TRUE(new_modes->c_lflag & ECHO);
  ChildTerminal kept;
  // The second false comes after true on purpose: on the kept terminal it shows that echo switched
  // on for one run does not last into the next.
  for (const bool echo : {false, true, false})
    for (const bool given_modes : {true, false})
      for (const bool kept_terminal : {true, false}) {
        SCOPED_TRACE(std::string(echo ? "echo" : "no echo") + (given_modes ? ", given modes" : "") +
                     (kept_terminal ? ", kept terminal" : ""));
        Pipe typed;
        ASSERT_EQ(write(typed.write_end, "typed\n", 6), 6);
        typed.close_write();
        ChildRun run;
        ChildConsole console = capturing_console(run);
        console.modes = given_modes ? &*new_modes : nullptr;
        console.terminal = kept_terminal ? &kept : nullptr;
        console.input_fd = typed.read_end;
        console.echo = echo;
        run.outcome =
            run_program_on_console("/bin/sh", {"sh", "-c", "read x; echo \"got:$x\""}, console);
        EXPECT_EQ(run.outcome.exit_status, 0);
        EXPECT_NE(run.output.find("got:typed"), std::string::npos) << run.output;
        // The program's own "got:typed" holds the word once. An echo adds another before it, so
        // the first and the last match differ exactly when the input was echoed.
        const bool echoed = run.output.find("typed") != run.output.rfind("typed");
        EXPECT_EQ(echoed, echo) << run.output;
      }
}

// Ctrl-S typed while a program runs stops its terminal's output (IXON); the
// next program on the kept terminal must not find it still stopped. A timer
// stops the run instead of a hang should it be.
TEST(ProcessRunner, KeptTerminalStartsEachProgramWithItsOutputFlowing) {
  const std::optional<termios> new_modes = new_terminal_modes();
  ASSERT_TRUE(new_modes);
  termios modes = *new_modes;
  // Without IXON a Ctrl-S would be an ordinary byte and the test would prove nothing.
  ASSERT_TRUE(modes.c_iflag & IXON);
  ChildTerminal kept;
  auto run_kept = [&](const std::string& script, int input_fd) {
    // The timer becomes readable after 5 seconds and serves as the wake descriptor, so a stuck run
    // is stopped and reports -1, which the status checks below catch.
    FileDescriptor timer(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC));
    itimerspec limit{};
    limit.it_value.tv_sec = 5;
    timerfd_settime(timer.get(), 0, &limit, nullptr);
    ChildRun run;
    ChildConsole console = capturing_console(run);
    console.modes = &modes;
    console.terminal = &kept;
    console.input_fd = input_fd;
    console.wake_fd = timer.get();
    run.outcome = run_program_on_console("/bin/sh", {"sh", "-c", script}, console);
    return run;
  };
  Pipe typed;
  ASSERT_EQ(write(typed.write_end, "\x13", 1), 1);  // Ctrl-S
  typed.close_write();
  // The sleep keeps the program running long enough for the Ctrl-S to reach its terminal.
  ChildRun first = run_kept("sleep 0.3", typed.read_end);
  // Gets no input at all, so no typed Ctrl-Q can start the output again.
  ChildRun second = run_kept("echo second", -1);
  EXPECT_EQ(first.outcome.exit_status, 0);
  EXPECT_EQ(second.outcome.exit_status, 0) << "its output was still stopped";
  EXPECT_NE(second.output.find("second"), std::string::npos) << second.output;
}

// Ctrl-S and Ctrl-Q typed while a program runs reach it as bytes; its
// terminal has no output flow control, so the message it writes after them
// goes out. A timer ends the run instead of a hang should it not.
TEST(ProcessRunner, CtrlSReachesTheProgramAndNeverStopsItsOutput) {
  const std::optional<termios> new_modes = new_terminal_modes();
  ASSERT_TRUE(new_modes);
  termios modes = *new_modes;
  // The modes handed over do have flow control on, so the "-ixon" found below is the runner's
  // doing.
  ASSERT_TRUE(modes.c_iflag & IXON);
  for (const bool kept_terminal : {false, true}) {
    SCOPED_TRACE(kept_terminal ? "kept terminal" : "new terminal");
    ChildTerminal kept;
    // Stops a stuck run after 5 seconds; the exit status is then -1 instead of 0.
    FileDescriptor timer(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC));
    itimerspec limit{};
    limit.it_value.tv_sec = 5;
    timerfd_settime(timer.get(), 0, &limit, nullptr);
    Pipe typed;
    ASSERT_EQ(write(typed.write_end, "\x13\x11", 2), 2);  // Ctrl-S, Ctrl-Q
    typed.close_write();
    ChildRun run;
    ChildConsole console = capturing_console(run);
    console.modes = &modes;
    if (kept_terminal) console.terminal = &kept;
    console.input_fd = typed.read_end;
    console.wake_fd = timer.get();
    // grep prints "-ixon" only if flow control is off. Leaving line mode lets od read the two keys
    // without a line feed after them; min 2 waits for both, and time 50 allows 5 seconds between
    // them. od shows them in hexadecimal as "13 11".
    run.outcome = run_program_on_console(
        "/bin/sh",
        {"sh", "-c",
         "stty -a | grep -o -- '-ixon'; stty -icanon -echo min 2 time 50; "
         "od -An -tx1 -N2; echo message after the keys"},
        console);
    EXPECT_EQ(run.outcome.exit_status, 0) << run.output;
    EXPECT_NE(run.output.find("-ixon"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("13 11"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("message after the keys"), std::string::npos) << run.output;
  }
}

TEST(ProcessRunner, KeptTerminalStillHeldByAnEarlierProgramIsNotShared) {
  ChildTerminal kept;
  auto run_kept = [&](const std::string& script) {
    ChildRun run;
    ChildConsole console = capturing_console(run);
    console.terminal = &kept;
    run.outcome = run_program_on_console("/bin/sh", {"sh", "-c", script}, console);
    return run;
  };
  // The subshell inherits the ignored HUP, so it outlives the shell and still holds the terminal
  // when the second program starts.
  ChildRun first = run_kept("trap '' HUP; (sleep 0.3; echo late) & echo first");
  // Runs for 0.6 seconds, past the moment at 0.3 when "late" is written; on a shared terminal that
  // word would turn up in this run's output.
  ChildRun second = run_kept("sleep 0.6; echo second");
  EXPECT_NE(first.output.find("first"), std::string::npos) << first.output;
  EXPECT_NE(second.output.find("second"), std::string::npos) << second.output;
  EXPECT_EQ(second.output.find("late"), std::string::npos) << second.output;
}

// A program ended by a signal has the status -1, which cannot be confused with an exit code, as
// those run from 0 to 255.
struct StatusCase {
  const char* script;
  int exit_status;
};

class ProcessRunnerStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ProcessRunnerStatus, ExitStatusIsReported) {
  // Each script runs with and without the console handles, since the end of a program must be
  // noticed and reported the same way in both.
  for (auto handles : {kAllConsole, kNoConsole}) {
    ChildRun run = run_shell(GetParam().script, handles);
    EXPECT_EQ(run.outcome.start_error, DosError::none);
    EXPECT_EQ(run.outcome.exit_status, GetParam().exit_status) << GetParam().script;
  }
}

INSTANTIATE_TEST_SUITE_P(Statuses, ProcessRunnerStatus,
                         ::testing::Values(StatusCase{"exit 0", 0}, StatusCase{"exit 3", 3},
                                           StatusCase{"exit 255", 255},
                                           StatusCase{"kill -9 $$", -1}));

TEST(ProcessRunner, WithoutConsoleHandlesNothingComesBackAsTerminalOutput) {
  ChildRun run = run_shell("test -t 1 || exit 7", kNoConsole);
  EXPECT_EQ(run.outcome.exit_status, 7);
  // Counting the calls also catches an on_output call with no bytes, which an empty output would
  // hide.
  EXPECT_EQ(run.output_calls, 0);
}

TEST(ProcessRunner, HandlesThatAreNotTheConsoleAreInheritedAsTheyAre) {
  TempFile standard_output("", 0644);
  // Descriptor 1 is replaced in a forked process, so the test program's own standard output stays
  // as it was.
  pid_t tester = fork();
  ASSERT_GE(tester, 0);
  if (tester == 0) {
    int file = open(standard_output.path.c_str(), O_WRONLY | O_TRUNC);
    dup2(file, 1);
    close(file);
    ChildRun run = run_shell("echo to-file; echo to-terminal >&2", {false, false, true});
    bool terminal_got_it = run.output.find("to-terminal") != std::string::npos &&
                           run.output.find("to-file") == std::string::npos;
    // The verdict travels as the exit status, because a failed expectation in this process would
    // not reach the parent. _exit also skips the destructors, so the scratch file is still there
    // for the parent to read.
    _exit(run.outcome.exit_status == 0 && terminal_got_it ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(tester, &status, 0), tester);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // An exact match: the line for standard error did not land in the file, and the line feed has no
  // CR before it, so no terminal was in between.
  EXPECT_EQ(standard_output.read(), "to-file\n");
}

TEST(ProcessRunner, DiscardedHandleGetsTheNullDevice) {
  ChildRun run;
  ChildConsole console = capturing_console(run, {false, false, true});
  console.discarded_handles = {false, true, false};
  // $$ is the shell itself. Inside $(...) descriptor 1 is the pipe of the substitution, so asking
  // for readlink's own descriptor would name that pipe instead. The answer goes to standard error,
  // the one handle on the console.
  run.outcome = run_program_on_console(
      "/bin/sh", {"sh", "-c", "where=$(readlink /proc/$$/fd/1); echo \"$where\" >&2; echo dropped"}, console);
  EXPECT_EQ(run.outcome.exit_status, 0);
  EXPECT_NE(run.output.find("/dev/null"), std::string::npos) << "[" << run.output << "]";
  EXPECT_EQ(run.output.find("dropped"), std::string::npos) << run.output;
}

// Signals this program ignores (a broken pipe must not end it) are at their
// default action in the program it runs.
TEST(ProcessRunner, SignalsIgnoredHereAreNotIgnoredByTheChild) {
  // An ignored signal stays ignored across fork and exec, so the runner has to reset these before
  // it starts the program.
  const int ignored_here[] = {SIGPIPE, SIGXFSZ, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous[std::size(ignored_here)];
  for (size_t i = 0; i < std::size(ignored_here); ++i) sigaction(ignored_here[i], &ignore, &previous[i]);
  ChildRun on_terminal = run_shell("grep '^SigIgn' /proc/self/status");
  // Restored before the first assertion, so a failure that leaves the test early does not leave
  // the signals ignored for the tests after it.
  for (size_t i = 0; i < std::size(ignored_here); ++i) sigaction(ignored_here[i], &previous[i], nullptr);

  size_t at = on_terminal.output.find("SigIgn:");
  ASSERT_NE(at, std::string::npos) << on_terminal.output;
  // Skips the 7 characters of "SigIgn:"; strtoull passes over the tab that follows and reads the
  // mask as hexadecimal.
  unsigned long long mask = std::strtoull(on_terminal.output.c_str() + at + 7, nullptr, 16);
  // Signal n is bit n-1 of the mask: SIGINT, 2, is 0x2 and SIGPIPE, 13, is 0x1000.
  for (int signal_number : ignored_here)
    EXPECT_EQ(mask & (1ULL << (signal_number - 1)), 0u) << "signal " << signal_number << " still ignored";
}

// path_suffix is added to the path of the scratch file, so "/below" makes a path that treats a
// regular file as a folder.
struct StartFailureCase {
  const char* name;
  const char* content;  // nullptr: no file at all
  mode_t mode;
  const char* path_suffix;
  DosError start_error;
};

class ProcessRunnerStartFailure : public ::testing::TestWithParam<StartFailureCase> {};

TEST_P(ProcessRunnerStartFailure, StartErrorIsReportedAndNothingRuns) {
  const StartFailureCase& c = GetParam();
  TempFile file(c.content ? c.content : "", c.mode);
  std::string path = file.path + c.path_suffix;
  // Made first and then removed, so the folder exists and just the file is missing.
  if (c.content == nullptr) unlink(file.path.c_str());
  for (auto handles : {kAllConsole, kNoConsole}) {
    ChildRun run;
    ChildConsole console = capturing_console(run, handles);
    run.outcome = run_program_on_console(path, {"program"}, console);
    EXPECT_EQ(run.outcome.start_error, c.start_error) << c.name;
    EXPECT_EQ(run.output, "") << c.name;
  }
}

// The last case may be executed but is in no format the system can run. It is reported as
// access_denied, the same as a file without the execute permission.
INSTANTIATE_TEST_SUITE_P(
    Failures, ProcessRunnerStartFailure,
    ::testing::Values(
        StartFailureCase{"missing", nullptr, 0755, "", DosError::file_not_found},
        StartFailureCase{"under_a_file", "x", 0644, "/below", DosError::file_not_found},
        StartFailureCase{"not_executable", "#!/bin/sh\n", 0644, "", DosError::access_denied},
        StartFailureCase{"not_a_program", "\x01\x02\x03\x04", 0755, "", DosError::access_denied}),
    [](const ::testing::TestParamInfo<StartFailureCase>& param) { return std::string(param.param.name); });

TEST(ProcessRunner, TypedBytesReachTheChildUntilTheirEnd) {
  Pipe typed;
  ASSERT_EQ(write(typed.write_end, "hello\n", 6), 6);
  typed.close_write();  // the end of input must not end the child
  ChildRun run;
  ChildConsole console = capturing_console(run);
  console.input_fd = typed.read_end;
  // The sleep keeps the child running after the pipe has reached its end; a runner that took this
  // for a hang-up would end it before it prints "got:".
  run.outcome = run_program_on_console("/bin/sh", {"sh", "-c", "read x; sleep 0.2; echo got:$x"},
                                       console);
  EXPECT_EQ(run.outcome.exit_status, 0);
  EXPECT_NE(run.output.find("got:hello"), std::string::npos) << run.output;
}

TEST(ProcessRunner, TerminalAnswersAreWrittenToTheChildAfterItsOutput) {
  ChildRun run;
  ChildConsole console = capturing_console(run);
  int answers = 0;
  // Replies once and then with empty strings, however often it is asked. The script blocks in read
  // until the reply arrives, so it could not finish without it.
  console.answerback = [&answers]() -> std::string { return answers++ == 0 ? "reply\n" : ""; };
  run.outcome =
      run_program_on_console("/bin/sh", {"sh", "-c", "echo ask; read x; echo got:$x"}, console);
  EXPECT_EQ(run.outcome.exit_status, 0);
  EXPECT_NE(run.output.find("got:reply"), std::string::npos) << run.output;
}

TEST(ProcessRunner, GrandchildHoldingTheTerminalDoesNotHoldTheReturn) {
  // sleep inherits the ignored HUP and keeps the terminal open for 30 seconds; the run has to
  // return when the shell itself ends, not when the terminal is closed.
  ChildRun run = run_shell("trap '' HUP; sleep 30 & echo pid:$!");
  EXPECT_EQ(run.outcome.exit_status, 0);
  size_t at = run.output.find("pid:");
  ASSERT_NE(at, std::string::npos) << run.output;
  pid_t grandchild = static_cast<pid_t>(std::atoi(run.output.c_str() + at + 4));
  ASSERT_GT(grandchild, 0);
  // Signal 0 sends nothing and only tells whether the process exists.
  EXPECT_EQ(kill(grandchild, 0), 0) << "returned only after the grandchild ended";
  kill(grandchild, SIGKILL);
}

// True while the process exists and has not ended (a zombie has ended).
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state letter stands two characters after the name's closing parenthesis, as in "12 (sh) S
  // 1". The name may contain ')' itself, hence the search from the end.
  size_t name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] != 'Z';
}

// Signals take a moment to land: waits (up to a bound) for the process to go.
bool ends_soon(pid_t pid) {
  // 500 tries of 10 ms give a bound of about 5 seconds. The process may be no child of the test,
  // so waitpid could not wait for it.
  for (int tries = 0; tries < 500 && running(pid); ++tries) usleep(10 * 1000);
  return !running(pid);
}

// Gives 0 when the label is missing or no number follows. Callers check for that before they call
// kill, where 0 would mean the test's own process group.
pid_t pid_after(const std::string& output, const std::string& label) {
  size_t at = output.find(label);
  return at == std::string::npos ? 0 : static_cast<pid_t>(std::atoi(output.c_str() + at + label.size()));
}

// True when `pid` is no child of ours to wait for any more: it was reaped.
bool reaped(pid_t pid) {
  // WNOHANG makes a child that still runs return 0 instead of blocking. A child that has ended but
  // was not waited for is reaped by this very call, and the answer is false.
  errno = 0;
  return waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// The end is told as soon as the program is reaped: output a grandchild
// writes afterwards is still shown, but after the end notice.
TEST(ProcessRunner, EndIsToldOnceTheProgramIsReapedBeforeItsLastOutput) {
  // Here the file serves for its folder, which holds the FIFO that keeps the grandchild back until
  // the end notice.
  TempFile folder("", 0644);
  std::string fifo = folder.folder.file("go");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ChildTerminal kept;
  ChildRun run;
  ChildConsole console = capturing_console(run);
  console.terminal = &kept;
  std::vector<std::string> events;
  pid_t pid = 0;
  bool reaped_at_end = false;
  console.on_start = [&](pid_t started) {
    pid = started;
    events.push_back("start");
  };
  // The output is searched as a whole because "late" may come split over two calls; the look into
  // `events` records it once.
  console.on_output = [&](std::string_view bytes) {
    run.output += bytes;
    if (run.output.find("late") != std::string::npos &&
        std::find(events.begin(), events.end(), "late") == events.end())
      events.push_back("late");
  };
  console.on_end = [&] {
    events.push_back("end");
    reaped_at_end = reaped(pid);
    // Only now may the grandchild write, and its bytes wait on the terminal.
    int go = -1;
    // A non-blocking open for writing fails while nobody has the FIFO open for reading, so it is
    // tried again for up to about 5 seconds.
    for (int tries = 0; go < 0 && tries < 500; ++tries) {  // until the grandchild reads it
      go = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (go < 0) usleep(10 * 1000);
    }
    if (go < 0) return;
    (void)!write(go, "\n", 1);
    close(go);
    // Holds the runner inside the end notice until the grandchild's bytes are on the terminal.
    // Without this wait the run could finish before "late" was written.
    pollfd output{kept.master(), POLLIN, 0};
    poll(&output, 1, 5000);
  };
  run.outcome = run_program_on_console(
      "/bin/sh", {"sh", "-c", "trap '' HUP; (read x < " + fifo + "; echo late) & exit 0"}, console);
  EXPECT_EQ(run.outcome.exit_status, 0);
  EXPECT_TRUE(reaped_at_end);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "end", "late"})) << run.output;

  // A program stopped through the wake pipe is told of once it is reaped too.
  Pipe stop;
  // The byte is in the pipe before the program starts, so the stop is already due when the runner
  // first looks.
  ASSERT_EQ(write(stop.write_end, "x", 1), 1);
  ChildConsole stopped = capturing_console(run);
  stopped.wake_fd = stop.read_end;
  events.clear();
  // The copied callback still refers to this test's `pid` and `events`, which is why `events` is
  // cleared first.
  stopped.on_start = console.on_start;
  stopped.on_end = [&] {
    events.push_back("end");
    reaped_at_end = reaped(pid);
  };
  run.outcome = run_program_on_console("/bin/sleep", {"sleep", "30"}, stopped);
  EXPECT_EQ(run.outcome.exit_status, -1);
  EXPECT_TRUE(reaped_at_end);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
  unlink(fifo.c_str());
}

TEST(ProcessRunner, StopEndsALongChild) {
  Pipe stop;
  ChildRun run;
  ChildConsole console = capturing_console(run);
  console.wake_fd = stop.read_end;
  console.on_output = [&](std::string_view bytes) {
    run.output += bytes;
    // Waits for "ready", by which time the grandchild's number has been printed; the check of
    // write_end keeps later output from asking again.
    if (run.output.find("ready") != std::string::npos && stop.write_end >= 0)
      stop.close_write();  // a closed self-pipe counts as well as a byte
  };
  // wait keeps the shell alive, so the stop meets both the shell and what it started.
  run.outcome = run_program_on_console(
      "/bin/sh", {"sh", "-c", "sleep 30 & echo pid:$!; echo ready; wait"}, console);
  EXPECT_EQ(run.outcome.start_error, DosError::none);
  EXPECT_EQ(run.outcome.exit_status, -1);
  pid_t grandchild = pid_after(run.output, "pid:");
  ASSERT_GT(grandchild, 0) << run.output;
  EXPECT_TRUE(ends_soon(grandchild)) << "what the child started must stop with it";
  kill(grandchild, SIGKILL);
}

// The caller's self-pipe also carries wake-ups that are no stop: 'w' wakes, 's' stops.
bool drain_for_stop(int fd) {
  bool stop = false;
  char bytes[16];
  ssize_t count;
  // Reads until nothing is left, so the same bytes do not wake the caller again. The descriptor
  // must be non-blocking, or the last read would hang; at a closed pipe read returns 0 and the
  // loop ends too.
  while ((count = read(fd, bytes, sizeof bytes)) > 0)
    stop = stop || std::string(bytes, static_cast<size_t>(count)).find('s') != std::string::npos;
  return stop;
}

TEST(ProcessRunner, WakeUpThatIsNoStopLetsTheChildRunOn) {
  Pipe wake;
  fcntl(wake.read_end, F_SETFL, O_NONBLOCK);
  ChildRun run;
  ChildConsole console = capturing_console(run);
  console.wake_fd = wake.read_end;
  console.should_stop = [&] { return drain_for_stop(wake.read_end); };
  // Comparing before and after the new bytes sends "w" once at the first 'a' and "s" once at the
  // first 'b'. 'b' can only be printed if the child survived the "w" for another 0.2 seconds.
  console.on_output = [&](std::string_view bytes) {
    bool had_a = run.output.find('a') != std::string::npos;
    bool had_b = run.output.find('b') != std::string::npos;
    run.output += bytes;
    if (!had_a && run.output.find('a') != std::string::npos) (void)!write(wake.write_end, "w", 1);
    if (!had_b && run.output.find('b') != std::string::npos) (void)!write(wake.write_end, "s", 1);
  };
  run.outcome = run_program_on_console(
      "/bin/sh", {"sh", "-c", "echo a; sleep 0.2; echo b; sleep 30"}, console);
  EXPECT_NE(run.output.find('b'), std::string::npos) << "stopped at a mere wake-up";
  EXPECT_EQ(run.outcome.exit_status, -1);
}

TEST(ProcessRunner, StopPipeClosedWithoutAStopIsNoLoop) {
  Pipe wake;
  fcntl(wake.read_end, F_SETFL, O_NONBLOCK);
  wake.close_write();
  ChildRun run;
  ChildConsole console = capturing_console(run);
  console.wake_fd = wake.read_end;
  int asked = 0;
  console.should_stop = [&] { ++asked; return drain_for_stop(wake.read_end); };
  run.outcome = run_program_on_console("/bin/sh", {"sh", "-c", "sleep 0.1; exit 4"}, console);
  EXPECT_EQ(run.outcome.exit_status, 4);
  // A closed pipe stays readable for good. Being asked just once shows that the runner stopped
  // watching it instead of spinning until the child ended.
  EXPECT_EQ(asked, 1);
}

TEST(ProcessRunner, StopEndsAChildAndItsGrandchildThatIgnoreTheUsualSignals) {
  // The child asks for its own stop through a FIFO once its traps are set.
  TempFile pid_file("", 0644);
  std::string fifo = pid_file.folder.file("stop");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening for reading without blocking succeeds with no writer yet, and it gives the script's
  // "echo go" a reader, so that does not block either.
  int stop = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(stop, 0);
  ChildRun run;
  // Without console handles there is no terminal output to carry the grandchild's number, so the
  // script writes it to a file.
  ChildConsole console = capturing_console(run, kNoConsole);
  console.wake_fd = stop;
  // sleep inherits the ignored HUP and TERM from the shell, so neither signal ends it. The number
  // is written before the stop is asked for, so the file is complete by then.
  std::string script = "trap '' HUP TERM; sleep 30 & echo $! > " + pid_file.path +
                       "; echo go > " + fifo + "; wait";
  run.outcome = run_program_on_console("/bin/sh", {"sh", "-c", script}, console);
  EXPECT_EQ(run.outcome.exit_status, -1);
  char byte = 0;
  // With no should_stop set, the runner only notices that the descriptor is readable and leaves
  // the bytes in it.
  EXPECT_EQ(read(stop, &byte, 1), 1) << "the stop request is the caller's to consume";
  close(stop);
  unlink(fifo.c_str());
  pid_t grandchild = static_cast<pid_t>(std::atoi(pid_file.read().c_str()));
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(ends_soon(grandchild));
  kill(grandchild, SIGKILL);
}

TEST(ProcessRunner, LeavesNoDescriptorAndNoZombieBehind) {
  int before = open_descriptor_count();
  {
    run_shell("echo a");
    run_shell("exit 1", kNoConsole);
    // Returns while a grandchild still holds the terminal, a case in which the runner's own
    // descriptors have to be closed all the same.
    run_shell("trap '' HUP; sleep 0.5 & echo b");
    ChildRun run;
    ChildConsole console = capturing_console(run);
    run_program_on_console("/nonexistent/program", {"program"}, console);
    Pipe stop;
    ASSERT_EQ(write(stop.write_end, "x", 1), 1);
    console.wake_fd = stop.read_end;
    run_program_on_console("/bin/sleep", {"sleep", "30"}, console);
    // Kept over two runs and closed at the end of the block, before the descriptors are counted
    // again.
    ChildTerminal kept;
    ChildConsole on_kept = capturing_console(run);
    on_kept.terminal = &kept;
    run_program_on_console("/bin/sh", {"sh", "-c", "echo c"}, on_kept);
    run_program_on_console("/bin/sh", {"sh", "-c", "echo d"}, on_kept);
  }
  EXPECT_EQ(open_descriptor_count(), before);
  errno = 0;
  // Asks for any child that has ended: 0 means that children exist but none has ended, ECHILD that
  // there are none. A process number would be a child the runner did not wait for.
  pid_t left = waitpid(-1, nullptr, WNOHANG);
  EXPECT_TRUE(left == 0 || (left == -1 && errno == ECHILD)) << "reaped a zombie: " << left;
}

}  // namespace
}  // namespace qm
