// What the installer sends for what an operator does, on the fixed 80x25
// pseudo-terminal, held to budgets: byte counts on a fixed terminal are
// deterministic. On xterm-256color (colour erase, sixteen colours); and on
// the terminals without colour erase that remote operators sit in, tmux and
// GNU screen, each answering that its background is black, white or the
// near-black of a dark theme, or not answering at all. The same figures,
// with the seconds they take at 9600 baud, are in the benchmarks.
#include "e2e/wire_bytes.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "e2e/installer_session.h"
#include "readable_bytes.h"

namespace e2e {
namespace {

using qm::testing::readable;

using WireBytes = InstallerTest;

struct Budget {
  std::size_t first_paint, whole_run, copy_phase;
  std::size_t key_at_question, erase_40, paste_255, key_at_80;
};

// Where erases give black cells (colour erase, or a dark default background
// that stands for black): the screen at about the hand-built minimum.
constexpr Budget kColourErase = {427, 1350, 880, 1, 12, 258, 3};
constexpr Budget kDarkWithoutColourErase = {440, 1320, 880, 1, 12, 258, 3};
// Every black blank painted; the keys still at their minimum.
constexpr Budget kBlackPainted = {2120, 3000, 880, 1, 52, 258, 3};
// The same where the terminal repeats a glyph (tmux): a run of black blanks
// is one blank and a repeat.
constexpr Budget kBlackRepeated = {700, 1600, 880, 1, 16, 258, 3};

// Monochrome, without colour erase: the terminal's own colours are the
// black of the screen.
constexpr Budget kMonochrome = {390, 1180, 800, 1, 8, 255, 3};

enum class Answer { none, black, white, dark_theme, never, tmux_version };

struct WireCase {
  const char* name;
  const char* term;
  Answer answer;
  Budget budget;
};

wire::WireTerminal terminal_for(const WireCase& c) {
  wire::WireTerminal terminal;
  terminal.term = c.term;
  terminal.kind.colour_erase = c.answer == Answer::none;
  switch (c.answer) {
    case Answer::none: break;
    case Answer::black: terminal.answers.background = wire::reported("0000/0000/0000"); break;
    case Answer::white:
      terminal.answers.background = wire::reported("ffff/ffff/ffff");
      terminal.kind.light_background = true;
      break;
    case Answer::dark_theme: terminal.answers.background = wire::reported("1e1e/1e1e/1e1e"); break;
    case Answer::never: terminal.answers.device_attributes = false; break;
    case Answer::tmux_version: terminal.answers.version = "tmux 3.3a"; break;
  }
  return terminal;
}

class WireBytesOn : public InstallerTest, public ::testing::WithParamInterface<WireCase> {};

// y, Enter and the seven copies of the demo package by the bundled
// interpreter: the first paint, the whole run and the copy phase.
TEST_P(WireBytesOn, ScriptedRun) {
  if (access(QM_COMMAND_PATH, X_OK) != 0) GTEST_SKIP() << "no interpreter at " << QM_COMMAND_PATH;
  const Budget& budget = GetParam().budget;
  wire::ScriptedRun run = wire::scripted_run(folder.path(), terminal_for(GetParam()));
  ASSERT_TRUE(run.completed) << readable(run.output);
  EXPECT_LE(run.first_paint, budget.first_paint) << readable(run.output);
  EXPECT_LE(run.whole_run, budget.whole_run) << readable(run.output);
  EXPECT_LE(run.copy_phase, budget.copy_phase) << readable(run.output);
}

// The line editor's echo: a key at the question is its character, an
// erase of the whole entry an erase (or the blanks) and a move, a paste one
// stream of its characters, a key at column 80 the character and the step
// to the next row.
TEST_P(WireBytesOn, EntryEcho) {
  const Budget& budget = GetParam().budget;
  wire::EntryEcho echo = wire::entry_echo(folder.path(), terminal_for(GetParam()));
  ASSERT_TRUE(echo.completed);
  EXPECT_LE(echo.key_at_question, budget.key_at_question) << readable(echo.first_key_bytes);
  EXPECT_LE(echo.erase_40, budget.erase_40) << readable(echo.erase_bytes);
  EXPECT_LE(echo.paste_255, budget.paste_255) << readable(echo.paste_bytes);
  EXPECT_LE(echo.key_at_80, budget.key_at_80) << readable(echo.key_bytes);
}

const WireCase kWireCases[] = {
    {"xterm_256color", "xterm-256color", Answer::none, kColourErase},
    {"tmux_black", "tmux-256color", Answer::black, kDarkWithoutColourErase},
    {"tmux_dark_theme", "tmux-256color", Answer::dark_theme, kDarkWithoutColourErase},
    {"tmux_white", "tmux-256color", Answer::white, kBlackRepeated},
    {"tmux_never", "tmux-256color", Answer::never, kBlackRepeated},
    {"screen_black", "screen", Answer::black, kDarkWithoutColourErase},
    {"screen_dark_theme", "screen", Answer::dark_theme, kDarkWithoutColourErase},
    {"screen_white", "screen", Answer::white, kBlackPainted},
    {"screen_never", "screen", Answer::never, kBlackPainted},
    {"vt220", "vt220", Answer::none, kMonochrome},
    // tmux where its terminal type is set to GNU screen's: known by its
    // answer to XTVERSION, no background answer.
    {"tmux_as_screen", "screen", Answer::tmux_version, kBlackRepeated},
};

INSTANTIATE_TEST_SUITE_P(Terminals, WireBytesOn, ::testing::ValuesIn(kWireCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The four settings typed anew: the screen shows them and asks again.
TEST_F(WireBytes, SettingsRedisplay) {
  wire::SettingsRedisplay redisplay =
      wire::settings_redisplay(folder.path(), wire::kRetypedSettings);
  ASSERT_TRUE(redisplay.completed) << readable(redisplay.output);
  EXPECT_LE(redisplay.bytes, 130u) << readable(redisplay.output);
}

// A real tmux, as it comes (no configuration, its own TERM=screen, no
// background answer), the installer in its only pane: what the installer
// writes to the pane (pipe-pane) is held to the budgets of a terminal that
// repeats glyphs, and the screen tmux shows is the installation's. Skipped
// where tmux is not installed.
class RealTmux : public InstallerTest {
 protected:
  void TearDown() override {
    if (started_) run("kill-server");
  }
  // One tmux command on this test's own server; its standard output.
  std::string run(const std::string& arguments) {
    const std::string command =
        "tmux -S '" + folder.file("tmux.sock") + "' -f /dev/null " + arguments + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
      pclose(pipe);
    }
    return output;
  }
  std::vector<std::string> rows() {
    std::vector<std::string> lines;
    std::istringstream text(run("capture-pane -p -t qm"));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  bool row_starts(std::size_t row, std::string_view text) {
    const std::vector<std::string> shown = rows();
    return shown.size() >= row && shown[row - 1].starts_with(text);
  }
  template <typename Condition>
  bool wait_for(Condition condition, int ms = 15000) {
    for (int waited = 0; waited < ms; waited += 20) {
      if (condition()) return true;
      usleep(20 * 1000);
    }
    return condition();
  }
  bool started_ = false;
};

TEST_F(RealTmux, AsItComesRepeatsBlanksWithinTheBudgets) {
  if (system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
  if (access(QM_COMMAND_PATH, X_OK) != 0) GTEST_SKIP() << "no interpreter at " << QM_COMMAND_PATH;
  ASSERT_TRUE(wire::lay_out_demo_package(folder.path()));
  // The installer starts once its output is piped out; after its end the
  // pane stays as it left it until the test is done.
  folder.write("start",
               "#!/bin/sh\nwhile [ ! -f go ]; do sleep 0.02; done\n"
               "env -u COMSPEC -u NO87 -u NO_COLOR LANG=C.UTF-8 LC_ALL=C.UTF-8 "
               "DOS_DRIVE_C=\"$PWD/drive_c\" " QM_INSTALLER_PATH
               "\n"
               "echo $? > ended\nwhile [ ! -f done ]; do sleep 0.02; done\n");
  std::filesystem::permissions(folder.path() / "start", std::filesystem::perms::owner_all);
  run("new-session -d -s qm -x 80 -y 25 -c '" + folder.path().string() + "' ./start");
  started_ = true;
  run("pipe-pane -O -t qm 'cat >> \"" + folder.file("written") + "\"'");
  folder.write("go", "");
  ASSERT_TRUE(wait_for([&] { return row_starts(10, wire::kFirstQuestion); }))
      << run("capture-pane -p -t qm");
  usleep(300 * 1000);
  const std::size_t first_paint = wire::painted_bytes(folder.read("written"));
  run("send-keys -t qm y Enter");
  ASSERT_TRUE(wait_for([&] { return folder.read("ended") == "0\n"; }))
      << run("capture-pane -p -t qm");
  usleep(200 * 1000);
  const std::string written = folder.read("written");
  const std::size_t whole_run = wire::painted_bytes(written);
  EXPECT_LE(first_paint, 700u) << readable(written);
  EXPECT_LE(whole_run, 1600u) << readable(written);
  const std::vector<std::string> shown = rows();
  ASSERT_GE(shown.size(), 13u);
  EXPECT_TRUE(shown[0].starts_with(" KVR Quillmod V1.02 Installation")) << shown[0];
  EXPECT_TRUE(shown[10].starts_with("Copying........")) << shown[10];
  EXPECT_TRUE(shown[12].starts_with("All Done!")) << shown[12];
  folder.write("done", "");
}

}  // namespace
}  // namespace e2e
