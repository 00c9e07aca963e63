// The painter: bytes sent for the typical screens (as counters) and the time
// a paint takes.
#include <benchmark/benchmark.h>

#include <string>

#include "painter_fixtures.h"
#include "platform/painting/painter.h"
#include "platform/terminal/terminal_caps.h"

namespace qm {
namespace {

using testing::put_text;
using testing::settings_screen;
using testing::show_cursor_at;

// Times the settings screen painted from the unknown state, in one paint,
// on a terminal with `caps`, and reports the bytes it sends.
void time_first_paint(benchmark::State& state, const TerminalCaps& caps) {
  VideoMemory screen = settings_screen();
  std::size_t bytes = 0;
  std::string out;
  for (auto _ : state) {
    Painter painter(caps);
    VideoMemory vm = screen;
    out.clear();
    painter.paint(vm, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The settings screen from the unknown state, in one paint.
void BM_PainterSettingsFirstPaint(benchmark::State& state) {
  time_first_paint(state, TerminalCaps::xterm());
}
BENCHMARK(BM_PainterSettingsFirstPaint);

// The same on the terminals' own capabilities, from their terminfo entries:
// 8 colours (linux), no colour erase (screen: every cell painted), no colour
// (vt220).
void BM_PainterSettingsFirstPaintOn(benchmark::State& state, const char* term) {
  time_first_paint(state, read_terminal_caps(term, false));
}
BENCHMARK_CAPTURE(BM_PainterSettingsFirstPaintOn, linux, "linux");
BENCHMARK_CAPTURE(BM_PainterSettingsFirstPaintOn, screen, "screen");
BENCHMARK_CAPTURE(BM_PainterSettingsFirstPaintOn, vt220, "vt220");

// Times the paint that follows `change` on a terminal already showing
// `screen`, and reports the bytes it sends.
template <typename Change>
void time_paint_after(benchmark::State& state, const VideoMemory& screen, Change change) {
  Painter base;
  std::string out;
  VideoMemory shown = screen;
  base.paint(shown, out);
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Painter painter = base;
    VideoMemory vm = screen;
    change(vm);
    out.clear();
    state.ResumeTiming();
    painter.paint(vm, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// One scroll of rows 2-20 after the settings screen, nothing else changed.
void BM_PainterScrollWindow(benchmark::State& state) {
  VideoMemory screen = settings_screen();
  for (int r = 11; r <= 20; ++r) put_text(screen, r, 1, "copy line " + std::to_string(r), 0x07);
  time_paint_after(state, screen, [](VideoMemory& vm) { vm.scroll_up(2, 20, 0x07); });
}
BENCHMARK(BM_PainterScrollWindow);

// Typing one character at the end of an entry: one cell changes and the
// visible cursor moves on.
void BM_PainterTypeCharacter(benchmark::State& state) {
  VideoMemory screen = settings_screen();
  put_text(screen, 10, 1, "Does this look correct? (Y/N): ", 0x0B);
  show_cursor_at(screen, 10, 32);
  time_paint_after(state, screen, [](VideoMemory& vm) {
    vm.at(10, 32) = Cell{'y', 0x0B};
    vm.cursor_column = 33;
  });
}
BENCHMARK(BM_PainterTypeCharacter);

// A paint with nothing to do: the cost of the comparison alone.
void BM_PainterNoChange(benchmark::State& state) {
  VideoMemory vm = settings_screen();
  Painter painter;
  std::string out;
  painter.paint(vm, out);
  for (auto _ : state) {
    out.clear();
    painter.paint(vm, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_PainterNoChange);

// A screen whose every cell differs from the one of the phase before.
void fill_for_repaint(VideoMemory& vm, uint8_t phase) {
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i)
    vm.cells[i] =
        Cell{static_cast<uint8_t>(i + phase), static_cast<uint8_t>((i / 7 + phase) & 0x7F)};
}

// Every cell changes each time: the worst case. The bytes are those of the
// repaint from phase 0 to phase 1, so that the figure does not depend on how
// many iterations the timing ran.
void BM_PainterFullRepaint(benchmark::State& state) {
  VideoMemory vm;
  vm.drawn = true;
  vm.cursor_visible = false;
  Painter painter;
  std::string out;
  painter.paint(vm, out);
  uint8_t phase = 0;
  for (auto _ : state) {
    fill_for_repaint(vm, ++phase);
    out.clear();
    painter.paint(vm, out);
    benchmark::DoNotOptimize(out.data());
  }
  Painter counted;
  fill_for_repaint(vm, 0);
  counted.paint(vm, out);
  fill_for_repaint(vm, 1);
  out.clear();
  counted.paint(vm, out);
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_PainterFullRepaint);

}  // namespace
}  // namespace qm
