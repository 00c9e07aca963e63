// The installer as an operator meets it, measured on an 80x25 pseudo-terminal:
// bytes for the settings screen, bytes per typed character and for a paste,
// the bytes of the scripted run, the settings redisplay and the line
// editor's echo (each also as seconds at 9600 baud),
// time from exec to the finished paint against `tput clear`, peak memory,
// and the time the seven copy commands add.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/wire_bytes.h"
#include "scratch_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kQuestion = "Does this look correct? (Y/N):";
const char* const kPackage[] = {"quilmod.s",   "quilmod.str", "quilmod.v",   "quilmod.lit",
                                "quilmod.cod", "syscf.ans",   "language.cfg"};

e2e::Launch installer_launch(const std::string& folder, const char* term = "xterm-256color") {
  e2e::Launch launch;
  launch.program = QM_INSTALLER_PATH;
  launch.working_directory = folder;
  launch.set_environment = {{"TERM", term}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
  launch.unset_environment = {"NO87", "COMSPEC"};
  return launch;
}

bool question_shown(const e2e::TerminalSession& term) {
  return term.row_text(10, 1, static_cast<int>(kQuestion.size())) == kQuestion &&
         term.cursor_visible() && term.cursor_row() == 10 && term.cursor_col() == 31;
}

void end_session(e2e::TerminalSession& term) {
  term.send("\x03");  // Ctrl-C, then a key for the end prompt
  term.wait_quiet(50);
  term.send("x");
  term.wait_exit();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_SettingsScreenBytes(benchmark::State& state) {
  qm::testing::ScratchFolder scratch{"qm-bench"};
  const std::string folder = scratch.path().string();
  size_t bytes = 0, painted = 0;
  for (auto _ : state) {
    e2e::TerminalSession term;
    term.start(installer_launch(folder));
    term.wait_until([&] { return question_shown(term); });
    term.wait_quiet(100);
    bytes = term.bytes_received();
    painted = e2e::wire::painted_bytes(term.output());
    end_session(term);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["bytes_without_scrollback_and_style_request"] = static_cast<double>(painted);
}
BENCHMARK(BM_SettingsScreenBytes)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_TypingBytes(benchmark::State& state) {
  qm::testing::ScratchFolder scratch{"qm-bench"};
  const std::string folder = scratch.path().string();
  double per_character = 0, paste = 0;
  for (auto _ : state) {
    e2e::TerminalSession term;
    term.start(installer_launch(folder));
    term.wait_until([&] { return question_shown(term); });
    term.wait_quiet(100);
    size_t before = term.bytes_received();
    for (char c : std::string("abcd")) {
      term.send(std::string(1, c));
      term.wait_quiet(60);
    }
    per_character = static_cast<double>(term.bytes_received() - before) / 4;
    // Esc empties the entry again, once the key timeout has told it from the
    // start of a sequence: the paste waits for that, or its first byte
    // would join the Esc as one key.
    term.send("\x1b");
    if (!e2e::wire::cursor_rests_at(term, 10, 31))
      state.SkipWithError("Esc did not empty the entry");
    before = term.bytes_received();
    term.send(std::string(255, 'p'));
    // 50 characters on row 10, 80 on rows 11 and 12, 45 on row 13.
    if (!e2e::wire::cursor_rests_at(term, 13, 46)) state.SkipWithError("the paste did not land");
    paste = static_cast<double>(term.bytes_received() - before);
    end_session(term);
  }
  state.counters["bytes_per_typed_character"] = per_character;
  state.counters["bytes_for_255_pasted"] = paste;
}
BENCHMARK(BM_TypingBytes)->Iterations(3)->Unit(benchmark::kMillisecond);

// A byte count, and the seconds it takes at 9600 baud.
void report_bytes(benchmark::State& state, const std::string& name, std::size_t bytes) {
  state.counters[name + "_bytes"] = static_cast<double>(bytes);
  state.counters[name + "_s_9600"] = e2e::wire::seconds_at_9600(bytes);
}

// The terminals the byte figures are taken on: one with colour erase and
// sixteen colours, which is asked nothing but its cursor style; and the two
// without colour erase that most remote operators sit in, answering that
// their background is black, or not answering at all (libvterm still
// answers the device attributes, as GNU screen and tmux do; GNU screen
// answers them at once, before the background from outside).
e2e::wire::WireTerminal wire_terminal(const char* term, bool answers_black) {
  e2e::wire::WireTerminal terminal;
  terminal.term = term;
  terminal.kind.colour_erase = std::string_view(term).starts_with("xterm");
  if (answers_black) terminal.answers.background = e2e::wire::reported("0000/0000/0000");
  terminal.answers.device_attributes_at_once = std::string_view(term).starts_with("screen");
  return terminal;
}

// The bytes that paint (without the scrollback line feeds and the questions
// to the terminal) for y, Enter and the seven copies by the bundled
// interpreter.
void BM_ScriptedRunBytes(benchmark::State& state, const char* term, bool answers_black) {
  qm::testing::ScratchFolder scratch{"qm-bench"};
  e2e::wire::ScriptedRun run;
  const e2e::wire::WireTerminal terminal = wire_terminal(term, answers_black);
  for (auto _ : state) run = e2e::wire::scripted_run(scratch.path(), terminal);
  if (!run.completed) state.SkipWithError("the scripted run did not complete");
  report_bytes(state, "first_paint", run.first_paint);
  report_bytes(state, "whole_run", run.whole_run);
  report_bytes(state, "copy_phase", run.copy_phase);
}
BENCHMARK_CAPTURE(BM_ScriptedRunBytes, xterm_256color, "xterm-256color", false)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScriptedRunBytes, tmux_256color_black, "tmux-256color", true)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScriptedRunBytes, tmux_256color_no_answer, "tmux-256color", false)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScriptedRunBytes, screen_black, "screen", true)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScriptedRunBytes, screen_no_answer, "screen", false)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScriptedRunBytes, vt220, "vt220", false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_SettingsRedisplayBytes(benchmark::State& state) {
  qm::testing::ScratchFolder scratch{"qm-bench"};
  e2e::wire::SettingsRedisplay redisplay;
  for (auto _ : state)
    redisplay = e2e::wire::settings_redisplay(scratch.path(), e2e::wire::kRetypedSettings);
  if (!redisplay.completed) state.SkipWithError("no second question");
  report_bytes(state, "redisplay", redisplay.bytes);
}
BENCHMARK(BM_SettingsRedisplayBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EntryEchoBytes(benchmark::State& state, const char* term, bool answers_black) {
  qm::testing::ScratchFolder scratch{"qm-bench"};
  e2e::wire::EntryEcho echo;
  const e2e::wire::WireTerminal terminal = wire_terminal(term, answers_black);
  for (auto _ : state) echo = e2e::wire::entry_echo(scratch.path(), terminal);
  if (!echo.completed) state.SkipWithError("the entry did not show as typed");
  report_bytes(state, "key_at_question", echo.key_at_question);
  report_bytes(state, "esc_on_40", echo.erase_40);
  report_bytes(state, "paste_255", echo.paste_255);
  report_bytes(state, "key_at_80", echo.key_at_80);
}
BENCHMARK_CAPTURE(BM_EntryEchoBytes, xterm_256color, "xterm-256color", false)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EntryEchoBytes, tmux_256color_black, "tmux-256color", true)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EntryEchoBytes, tmux_256color_no_answer, "tmux-256color", false)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EntryEchoBytes, screen_black, "screen", true)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EntryEchoBytes, screen_no_answer, "screen", false)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EntryEchoBytes, vt220, "vt220", false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Exec to the finished first paint, against `tput clear` started the same
// way, on a terminal that answers the program's questions at once (or, not
// answering for its background, its device attributes at once).
void BM_StartToPaintAgainstTputClear(benchmark::State& state, const char* term_type,
                                     bool answers_black) {
  qm::testing::ScratchFolder scratch{"qm-bench"};
  const std::string folder = scratch.path().string();
  const e2e::wire::WireTerminal terminal = wire_terminal(term_type, answers_black);
  const e2e::Launch launch = installer_launch(folder, term_type);
  std::vector<double> installer_ms, tput_ms;
  for (auto _ : state) {
    for (int i = 0; i < 15; ++i) {
      {
        e2e::TerminalSession term;
        e2e::wire::set_up(term, terminal);
        auto start = Clock::now();
        term.start(launch);
        term.wait_until([&] { return question_shown(term); });
        installer_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        end_session(term);
      }
      {
        e2e::TerminalSession term;
        e2e::Launch tput;
        tput.program = "/usr/bin/tput";
        tput.arguments = {"clear"};
        tput.set_environment = {{"TERM", term_type}};
        auto start = Clock::now();
        term.start(tput);
        // Its clear: CSI 2 J, or CSI J after the home where the entry has it so.
        term.wait_until([&] {
          return term.output().find("\x1b[2J") != std::string::npos ||
                 term.output().find("\x1b[J") != std::string::npos;
        });
        tput_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        term.wait_exit();
      }
    }
  }
  state.counters["installer_ms"] = median(installer_ms);
  state.counters["tput_clear_ms"] = median(tput_ms);
  state.counters["ratio"] = median(installer_ms) / median(tput_ms);
}
BENCHMARK_CAPTURE(BM_StartToPaintAgainstTputClear, xterm_256color, "xterm-256color", false)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartToPaintAgainstTputClear, tmux_256color_black, "tmux-256color", true)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartToPaintAgainstTputClear, tmux_256color_no_answer, "tmux-256color", false)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartToPaintAgainstTputClear, screen_black, "screen", true)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartToPaintAgainstTputClear, screen_no_answer, "screen", false)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

// Peak resident memory of the installer, from a process whose only child it is.
void BM_PeakResidentMemory(benchmark::State& state) {
  qm::testing::ScratchFolder scratch{"qm-bench"};
  const std::string folder = scratch.path().string();
  long kilobytes = 0;
  for (auto _ : state) {
    int report[2];
    if (pipe(report) != 0) break;
    pid_t pid = fork();
    if (pid == 0) {
      {
        e2e::TerminalSession term;
        term.start(installer_launch(folder));
        term.wait_until([&] { return question_shown(term); });
        end_session(term);
      }
      rusage usage{};
      getrusage(RUSAGE_CHILDREN, &usage);
      long kb = usage.ru_maxrss;
      (void)!write(report[1], &kb, sizeof kb);
      _exit(0);
    }
    close(report[1]);
    (void)!read(report[0], &kilobytes, sizeof kilobytes);
    close(report[0]);
    waitpid(pid, nullptr, 0);
  }
  // ru_maxrss is in KiB: the peak in MiB, and in decimal megabytes.
  state.counters["VmHWM_MiB"] = static_cast<double>(kilobytes) / 1024.0;
  state.counters["VmHWM_MB"] = static_cast<double>(kilobytes) * 1024.0 / 1e6;
}
BENCHMARK(BM_PeakResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The seven commands with an interpreter that does nothing, per command,
// against starting the same interpreter directly.
void BM_SevenCommandsWithIdleInterpreter(benchmark::State& state) {
  qm::testing::ScratchFolder scratch{"qm-bench"};
  const std::string folder = scratch.path().string();
  for (const char* name : kPackage) {
    FILE* f = fopen((folder + "/" + name).c_str(), "w");
    if (f) fclose(f);
  }
  std::vector<double> with_commands, without_commands;
  for (auto _ : state) {
    for (int i = 0; i < 7; ++i) {
      for (bool commands : {true, false}) {
        e2e::TerminalSession term;
        e2e::Launch launch = installer_launch(folder);
        launch.set_environment.push_back({"COMSPEC", "/bin/true"});
        if (!commands) std::filesystem::rename(folder + "/language.cfg", folder + "/held");
        term.start(launch);
        term.wait_until([&] { return question_shown(term); });
        auto start = Clock::now();
        term.send("y\r");
        term.wait_exit();
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        (commands ? with_commands : without_commands).push_back(ms);
        if (!commands) std::filesystem::rename(folder + "/held", folder + "/language.cfg");
      }
    }
  }
  std::vector<double> direct;
  for (int i = 0; i < 50; ++i) {
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/true", "/bin/true", "/C", "copy a b", static_cast<char*>(nullptr));
      _exit(127);
    }
    waitpid(pid, nullptr, 0);
    direct.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  double per_command = (median(with_commands) - median(without_commands)) / 7;
  state.counters["per_command_ms"] = per_command;
  state.counters["direct_start_ms"] = median(direct);
  state.counters["ratio"] = per_command / median(direct);
}
BENCHMARK(BM_SevenCommandsWithIdleInterpreter)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
