// The cost of running a command on its own terminal, against the plainest
// way of starting the same program. Compare the medians.
#include <spawn.h>
#include <cerrno>
#include <sys/wait.h>

#include <benchmark/benchmark.h>

#include "platform/process_runner.h"

extern char** environ;

namespace {

constexpr const char* kDoNothing = "/bin/true";

void BM_RunProgramOnConsole(benchmark::State& state) {
  for (auto _ : state) {
    qm::ChildConsole console;
    console.console_handles = {true, true, true};
    qm::ProgramOutcome outcome = qm::run_program_on_console(kDoNothing, {"true"}, console);
    if (outcome.start_error != qm::DosError::none || outcome.exit_status != 0) {
      state.SkipWithError("the program did not run");
      break;
    }
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_RunProgramOnConsole)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_PosixSpawnAndWait(benchmark::State& state) {
  char program[] = "true";
  char* argv[] = {program, nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, kDoNothing, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_PosixSpawnAndWait)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
