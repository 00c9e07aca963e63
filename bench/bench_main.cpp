// The one entry point of the benchmarks binary.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
