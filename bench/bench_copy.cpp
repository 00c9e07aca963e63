// The interpreter's copy of a 64 MiB file against cp doing the same. The
// interpreter flushes the new file to disk before it takes the destination's
// place; "cp + fsync" is the like-for-like comparison for that.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interpreter/command.h"
#include "platform/posix/environment.h"
#include "scratch_folder.h"
#include "spawned_program.h"

namespace {

using qm::bench::spawn_and_wait;

constexpr std::size_t file_size = 64u << 20;

// One scratch folder with the source file, for the whole run.
struct Scratch {
  qm::testing::ScratchFolder scratch{"qm-bench"};
  std::filesystem::path source = scratch / "big.bin";
  std::filesystem::path destination = scratch / "copy.bin";

  Scratch() {
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::ofstream out(source, std::ios::binary);
    for (std::size_t written = 0; written < file_size; written += block.size()) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
};

Scratch& scratch() {
  static Scratch instance;
  return instance;
}

void fsync_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// The interpreter's names stay on its drives: drive B: is the scratch folder.
std::string copy_line() {
  ::setenv("DOS_DRIVE_B", scratch().scratch.path().c_str(), 1);
  qm::take_start_environment_again();  // the in-process copy reads the drives from there
  return "copy B:\\" + scratch().source.filename().string() + " B:\\" + scratch().destination.filename().string();
}

void report(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file_size));
}

void BM_InterpreterCopy(benchmark::State& state) {
  std::vector<std::string> argv = {QM_COMMAND_PATH, "/C", copy_line()};
  for (auto _ : state) {
    if (spawn_and_wait(argv) != 0) state.SkipWithError("the interpreter's copy failed");
  }
  report(state);
}

void BM_InterpreterCopyInProcess(benchmark::State& state) {
  std::vector<std::string> arguments = {"/C", copy_line()};
  for (auto _ : state) {
    qm::Output out;
    if (qm::run_interpreter(arguments, out) != 0) state.SkipWithError("the interpreter's copy failed");
  }
  report(state);
}

void BM_Cp(benchmark::State& state) {
  std::vector<std::string> argv = {"/bin/cp", scratch().source.string(), scratch().destination.string()};
  for (auto _ : state) {
    if (spawn_and_wait(argv) != 0) state.SkipWithError("cp failed");
  }
  report(state);
}

void BM_CpThenFsync(benchmark::State& state) {
  std::vector<std::string> argv = {"/bin/cp", scratch().source.string(), scratch().destination.string()};
  for (auto _ : state) {
    if (spawn_and_wait(argv) != 0) state.SkipWithError("cp failed");
    fsync_file(scratch().destination);
  }
  report(state);
}

BENCHMARK(BM_InterpreterCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InterpreterCopyInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpThenFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
