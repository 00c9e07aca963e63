// The cost of running a command: the bundled interpreter's start-up and
// peak memory against /bin/true, and the command runner (a terminal of its
// own for the child) against the plainest way of starting the same program.
// The programs compared are started in turn, round after round, so that the
// load of a shared machine weighs on both alike; the figures are medians.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/programs/process_runner.h"
#include "scratch_folder.h"
#include "spawned_program.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDoNothing = "/bin/true";
constexpr int kRounds = 400;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double milliseconds_of(const std::function<bool()>& run, bool& ok) {
  auto start = Clock::now();
  ok = run() && ok;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Starts the program with its output discarded and waits for it; true when
// it ran and ended with status 0.
bool spawn_succeeds(const std::vector<std::string>& argv) {
  return qm::bench::spawn_and_wait(argv) == 0;
}

// The modes a fresh terminal starts with, standing in for the operator's.
termios fresh_terminal_modes() {
  termios modes{};
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &modes);
    close(master);
    close(slave);
  }
  return modes;
}

bool run_on_console(const std::vector<std::string>& argv, const termios& modes,
                    qm::ChildTerminal* terminal) {
  qm::ChildConsole console;
  console.console_handles = {true, true, true};
  console.modes = &modes;
  console.terminal = terminal;
  qm::ProgramOutcome outcome = qm::run_program_on_console(argv[0], argv, console);
  return outcome.start_error == qm::DosError::none && outcome.exit_status == 0;
}

struct Pair {
  std::vector<double> first, second;
};

// Runs `first` and `second` in turn for kRounds rounds.
Pair time_in_turn(const std::function<bool()>& first, const std::function<bool()>& second, bool& ok) {
  Pair times;
  for (int i = 0; i < kRounds && ok; ++i) {
    times.first.push_back(milliseconds_of(first, ok));
    times.second.push_back(milliseconds_of(second, ok));
  }
  return times;
}

void report_pair(benchmark::State& state, const Pair& times, const char* first, const char* second) {
  double a = median(times.first), b = median(times.second);
  state.counters[first] = a;
  state.counters[second] = b;
  state.counters["ratio"] = b > 0 ? a / b : 0;
}

// The interpreter with nothing to do (it writes its one-line banner).
const std::vector<std::string> kIdleInterpreter = {QM_COMMAND_PATH, "/C"};

void BM_InterpreterStartAgainstTrue(benchmark::State& state) {
  bool ok = true;
  Pair times;
  for (auto _ : state) {
    times = time_in_turn([] { return spawn_succeeds(kIdleInterpreter); },
                         [] { return spawn_succeeds({kDoNothing}); }, ok);
  }
  if (!ok) state.SkipWithError("a program did not run");
  report_pair(state, times, "interpreter_ms", "true_ms");
}
BENCHMARK(BM_InterpreterStartAgainstTrue)->Iterations(1)->Unit(benchmark::kMillisecond);

long peak_kilobytes_of(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* status = std::fopen(path.c_str(), "r");
  if (!status) return -1;
  char line[256];
  long kilobytes = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kilobytes = std::atol(line + 6);
  }
  std::fclose(status);
  return kilobytes;
}

// The peak resident memory of the program's own image: read at its exit
// under ptrace, because the rusage figure of a child counts the memory of
// whoever started it before the exec. -1 when it cannot be traced.
long peak_kilobytes(const std::vector<std::string>& argv) {
  std::vector<char*> pointers = qm::bench::exec_arguments(argv);
  pid_t pid = fork();
  if (pid == 0) {
    int discard = open("/dev/null", O_WRONLY);
    if (discard >= 0) dup2(discard, STDOUT_FILENO);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    raise(SIGSTOP);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  long kilobytes = -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
    waitpid(pid, &status, 0);
    return -1;
  }
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    int event = status >> 16;
    if (event == PTRACE_EVENT_EXIT) kilobytes = peak_kilobytes_of(pid);
    int pass_on = (event == 0 && WSTOPSIG(status) != SIGTRAP) ? WSTOPSIG(status) : 0;
    ptrace(PTRACE_CONT, pid, nullptr, pass_on);
  }
  return kilobytes;
}

void BM_InterpreterPeakMemory(benchmark::State& state) {
  std::optional<qm::testing::ScratchFolder> scratch;
  try {
    scratch.emplace("qm-bench");
  } catch (const std::exception&) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string folder = scratch->path().string();
  scratch->write("quilmod.s", "a package file\r\n");
  std::vector<std::string> copy = {QM_COMMAND_PATH, "/C",
                                   "copy " + folder + "/quilmod.s " + folder + "/copied.s"};
  long idle = 0, copying = 0, reference = 0;
  for (auto _ : state) {
    idle = peak_kilobytes(kIdleInterpreter);
    copying = peak_kilobytes(copy);
    reference = peak_kilobytes({kDoNothing});
  }
  if (idle < 0 || copying < 0 || reference < 0) {
    state.SkipWithError("the programs could not be traced");
    return;
  }
  state.counters["idle_peak_MiB"] = static_cast<double>(idle) / 1024.0;
  state.counters["copy_peak_MiB"] = static_cast<double>(copying) / 1024.0;
  state.counters["true_peak_MiB"] = static_cast<double>(reference) / 1024.0;
}
BENCHMARK(BM_InterpreterPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// A command through the runner (its terminal, kept from one command to the
// next as the installer keeps it; output relayed; the end awaited) against
// posix_spawn and waitpid of the same interpreter.
void BM_RunnerAgainstPosixSpawn(benchmark::State& state) {
  termios modes = fresh_terminal_modes();
  qm::ChildTerminal terminal;
  bool ok = true;
  Pair times;
  for (auto _ : state) {
    times = time_in_turn([&] { return run_on_console(kIdleInterpreter, modes, &terminal); },
                         [] { return spawn_succeeds(kIdleInterpreter); }, ok);
  }
  if (!ok) state.SkipWithError("the interpreter did not run");
  report_pair(state, times, "runner_ms", "posix_spawn_ms");
}
BENCHMARK(BM_RunnerAgainstPosixSpawn)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same with a new terminal for every command: what keeping it saves.
void BM_RunnerWithNewTerminalsAgainstPosixSpawn(benchmark::State& state) {
  termios modes = fresh_terminal_modes();
  bool ok = true;
  Pair times;
  for (auto _ : state) {
    times = time_in_turn([&] { return run_on_console(kIdleInterpreter, modes, nullptr); },
                         [] { return spawn_succeeds(kIdleInterpreter); }, ok);
  }
  if (!ok) state.SkipWithError("the interpreter did not run");
  report_pair(state, times, "runner_ms", "posix_spawn_ms");
}
BENCHMARK(BM_RunnerWithNewTerminalsAgainstPosixSpawn)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
