// The installer as a job of an interactive shell: stopped from outside with
// SIGTSTP (which it sees) or SIGSTOP (which it cannot), then brought back
// with fg. While stopped the terminal is the operator's; after fg the screen
// is the installer's again, cell for cell, and the run goes on where it was.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/installer_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kShell = "/bin/bash";
constexpr const char* kPackage[] = {"quilmod.s",   "quilmod.str", "quilmod.v",   "quilmod.lit",
                                    "quilmod.cod", "syscf.ans",   "language.cfg"};

// A stand-in interpreter that keeps each command running until a file `go`
// exists beside it: it notes its process id, shows the command, waits, and
// logs the command line once it goes on.
constexpr std::string_view kSlowInterpreter = R"sh(#!/bin/sh
here=${0%/*}
echo $$ > "$here/running.pid"
printf 'slow: %s\n' "$2"
tries=0
while [ ! -f "$here/go" ] && [ $tries -lt 1500 ]; do sleep 0.02; tries=$((tries + 1)); done
printf '%s\n' "$2" >> "$here/calls.log"
exit 0
)sh";

// The fields of /proc/PID/stat after the command name (state, parent,
// process group...); empty when there is no such process.
std::string stat_fields(const fs::path& process) {
  std::ifstream stat(process / "stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t end_of_name = text.rfind(')');
  if (end_of_name == std::string::npos || end_of_name + 2 >= text.size()) return {};
  return text.substr(end_of_name + 2);
}

// The process state letter ('T' stopped), or '?' when there is no such
// process.
char process_state(pid_t pid) {
  const std::string fields = stat_fields("/proc/" + std::to_string(pid));
  return fields.empty() ? '?' : fields[0];
}

// The state letters of the processes of a process group.
std::string group_states(pid_t group) {
  std::string states;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::istringstream fields(stat_fields(entry.path()));
    char state = '?';
    pid_t parent = 0, process_group = 0;
    if (fields >> state >> parent >> process_group && process_group == group) states += state;
  }
  return states;
}

// Nothing of the group runs on: each process is stopped (T) or has ended
// (Z), or waits (D) until a stopped one goes on. The shell starts a program
// with vfork(), whose parent waits uninterruptibly until the child has
// started it; a child stopped before that holds its parent in D until both
// are continued.
bool group_stopped(pid_t group) {
  const std::string states = group_states(group);
  return states.find('T') != std::string::npos && states.find_first_not_of("TZD") == std::string::npos;
}

// Everything the terminal shows: each cell's glyph and colours (of a blank
// only the background, all that shows of it), the cursor.
struct Picture {
  std::vector<char32_t> glyphs;
  std::vector<int> colours;
  int cursor_row = 0;
  int cursor_col = 0;
  bool operator==(const Picture&) const = default;
};

Picture picture_of(const TerminalSession& s) {
  Picture p;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const char32_t glyph = s.glyph(row, col);
      p.glyphs.push_back(glyph);
      p.colours.push_back(glyph == U' ' ? s.bg(row, col) << 4
                                        : s.fg(row, col) | s.bg(row, col) << 4 | (s.blink(row, col) ? 0x80 : 0));
    }
  }
  p.cursor_row = s.cursor_row();
  p.cursor_col = s.cursor_col();
  return p;
}

// The first difference of two pictures, for the failure message.
std::string first_difference(const Picture& a, const Picture& b) {
  for (size_t i = 0; i < a.glyphs.size() && i < b.glyphs.size(); ++i) {
    if (a.glyphs[i] != b.glyphs[i] || a.colours[i] != b.colours[i]) {
      return "row " + std::to_string(i / kColumns + 1) + " col " + std::to_string(i % kColumns + 1) +
             ": glyph " + std::to_string(a.glyphs[i]) + " colours " + std::to_string(a.colours[i]) +
             " vs glyph " + std::to_string(b.glyphs[i]) + " colours " + std::to_string(b.colours[i]);
    }
  }
  return "cursor " + std::to_string(a.cursor_row) + "," + std::to_string(a.cursor_col) + " vs " +
         std::to_string(b.cursor_row) + "," + std::to_string(b.cursor_col);
}

bool raw_mode(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

enum class Moment { first_question, settings_field, during_copy };

struct JobCase {
  const char* name;
  int signal_number;  // SIGTSTP, SIGTTIN or SIGTTOU (which it sees), or SIGSTOP
  Moment moment;
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

class JobControl : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    if (IsSkipped()) return;
    if (access(kShell, X_OK) != 0) GTEST_SKIP() << "no " << kShell;
    for (const char* name : kPackage) folder.write(name, "");
    folder.write("slow-command", kSlowInterpreter);
    fs::permissions(folder.file("slow-command"), fs::perms::owner_all);
  }

  void TearDown() override {
    // A run that went wrong may have left the installer or its command
    // stopped; both were started by this test, through its shell.
    if (!HasFailure()) return;
    for (pid_t pid : {command_pid(), installer_}) {
      if (pid > 0 && process_state(pid) != '?') kill(pid, SIGKILL);
    }
  }

  // An interactive shell with job control and no line editor of its own, in
  // the package folder, with the installer's environment.
  ::testing::AssertionResult start_shell() {
    Launch launch = installer_in(folder);
    launch.program = kShell;
    launch.arguments = {"--norc", "--noprofile", "--noediting", "-i"};
    launch.set_environment.emplace_back("COMSPEC", folder.file("slow-command"));
    launch.set_environment.emplace_back("PS1", "$ ");
    launch.set_environment.emplace_back("HISTFILE", "/dev/null");
    launch.unset_environment.insert(launch.unset_environment.end(),
                                    {"PROMPT_COMMAND", "ENV", "BASH_ENV"});
    std::erase(launch.unset_environment, "COMSPEC");
    if (auto started = start(launch); !started) return started;
    if (!term.wait_until([&] { return term.row_text(term.cursor_row()).find("$ ") != std::string::npos; })) {
      return ::testing::AssertionFailure() << "no prompt\n" << term.screen_text();
    }
    term.wait_quiet();
    return ::testing::AssertionSuccess();
  }

  // Starts the installer as the shell's foreground job and waits for its
  // first question; the operator's modes are those the shell left.
  ::testing::AssertionResult start_installer() {
    operator_modes = term.modes_now();
    term.send_line(QM_INSTALLER_PATH);
    if (auto asked = at_first_question(); !asked) return asked;
    installer_ = term.foreground_group();
    if (installer_ <= 0 || installer_ == term.pid()) {
      return ::testing::AssertionFailure() << "the installer is not a job of its own";
    }
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult state_becomes(pid_t pid, char state) {
    if (term.wait_until([&] { return process_state(pid) == state; })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "process " << pid << " is in state "
                                         << process_state(pid) << ", not " << state;
  }

  ::testing::AssertionResult group_stops(pid_t pid) {
    const pid_t group = getpgid(pid);
    if (group > 0 && term.wait_until([&] { return group_stopped(group); })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the processes of group " << group << " are in states "
                                         << group_states(group);
  }

  pid_t command_pid() const {
    std::ifstream in(folder.file("running.pid"));
    pid_t pid = -1;
    in >> pid;
    return pid;
  }

  // Waits for the shell's prompt after the installer ended, and asks it for
  // the installer's exit status.
  void expect_exit_status_zero() {
    ASSERT_TRUE(term.wait_until([&] { return term.row_text(term.cursor_row()).find("$ ") != std::string::npos; }))
        << term.screen_text();
    term.send_line("echo status=$?");
    EXPECT_TRUE(term.wait_until([&] { return term.screen_text().find("status=0") != std::string::npos; }))
        << term.screen_text();
    term.send_line("exit");
    term.wait_exit();
  }

  termios operator_modes{};
  pid_t installer_ = -1;
};

class JobControlCases : public JobControl, public ::testing::WithParamInterface<JobCase> {};

TEST_P(JobControlCases, FgRepaintsTheScreenAndTheRunGoesOn) {
  const JobCase& c = GetParam();
  if (c.moment != Moment::during_copy) folder.write("go", "");
  ASSERT_TRUE(start_shell());
  ASSERT_TRUE(start_installer());

  // Where the run is stopped.
  pid_t command = -1;
  switch (c.moment) {
    case Moment::first_question:
      break;
    case Moment::settings_field:
      term.send_line("n");
      ASSERT_TRUE(cursor_comes_to(5, 29));
      type_line("Board");
      ASSERT_TRUE(cursor_comes_to(6, 29));
      term.send("C:\\NEW");
      ASSERT_TRUE(cursor_comes_to(6, 35));
      break;
    case Moment::during_copy:
      term.send_line("y");
      ASSERT_TRUE(term.wait_for_text(12, "slow: copy quilmod.str")) << term.screen_text();
      term.wait_quiet();
      command = command_pid();
      ASSERT_GT(command, 0);
      break;
  }
  const Picture before = picture_of(term);

  if (c.signal_number != SIGSTOP) {
    // The shell is held for a moment so that the terminal is seen as the
    // installer left it, before the shell sets modes of its own.
    kill(term.pid(), SIGSTOP);
    const size_t output_before = term.output().size();
    kill(installer_, c.signal_number);
    EXPECT_TRUE(state_becomes(installer_, 'T'));
    term.wait_quiet();
    EXPECT_EQ(modes_difference(operator_modes, term.modes_now()), "");
    EXPECT_TRUE(term.cursor_visible());
    EXPECT_NE(term.output().find("\x1b[r", output_before), std::string::npos)
        << "the scroll region was not reset";
    if (command > 0) {
      EXPECT_TRUE(group_stops(command)) << "the command runs on";
    }
    kill(term.pid(), SIGCONT);
  } else {
    kill(installer_, SIGSTOP);
    EXPECT_TRUE(state_becomes(installer_, 'T'));
  }
  ASSERT_TRUE(term.wait_until([&] { return term.screen_text().find("Stopped") != std::string::npos; }))
      << term.screen_text();
  term.wait_quiet();

  term.send_line("fg");
  term.wait_until([&] { return picture_of(term) == before; });
  term.wait_quiet();
  EXPECT_TRUE(picture_of(term) == before)
      << first_difference(before, picture_of(term)) << "\n" << term.screen_text();
  EXPECT_TRUE(raw_mode(term.modes_now()));
  if (command > 0) {
    EXPECT_NE(process_state(command), 'T');
  }

  // The run goes on from there.
  switch (c.moment) {
    case Moment::first_question:
      term.send_line("y");
      break;
    case Moment::settings_field: {
      // The text path becomes C:\NEWX, a folder of drive C: too; the other
      // two are typed as their defaults.
      std::filesystem::create_directories(folder.path() / "drive_c" / "NEWX");
      type_line("X");
      ASSERT_TRUE(cursor_comes_to(7, 29));
      type_line("C:\\VBBS\\V");
      ASSERT_TRUE(cursor_comes_to(8, 29));
      type_line("C:\\VBBS");
      ASSERT_TRUE(term.wait_until([&] { return term.screen_text().find(kSecondQuestion) != std::string::npos; }))
          << term.screen_text();
      term.wait_quiet();
      term.send_line("y");
      break;
    }
    case Moment::during_copy:
      folder.write("go", "");
      break;
  }
  ASSERT_TRUE(term.wait_for_text(13, "All Done!")) << term.screen_text();
  EXPECT_TRUE(cells_are(term, 13, 1, "All Done!", kLightCyan, kBlack)) << term.screen_text();
  const std::string log = folder.read("calls.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 7) << log;
  if (c.moment == Moment::settings_field) {
    EXPECT_NE(log.find("copy quilmod.str C:\\NEWX\n"), std::string::npos) << log;
  }
  expect_exit_status_zero();
}

INSTANTIATE_TEST_SUITE_P(
    Stops, JobControlCases,
    ::testing::Values(JobCase{"TstpAtTheFirstQuestion", SIGTSTP, Moment::first_question},
                      JobCase{"TstpInASettingsField", SIGTSTP, Moment::settings_field},
                      JobCase{"TstpDuringACopy", SIGTSTP, Moment::during_copy},
                      // A read or, with `stty tostop`, a write from the
                      // background stops the job the same way.
                      JobCase{"TtinAtTheFirstQuestion", SIGTTIN, Moment::first_question},
                      JobCase{"TtouInASettingsField", SIGTTOU, Moment::settings_field},
                      JobCase{"StopAtTheFirstQuestion", SIGSTOP, Moment::first_question},
                      JobCase{"StopInASettingsField", SIGSTOP, Moment::settings_field},
                      JobCase{"StopDuringACopy", SIGSTOP, Moment::during_copy}),
    [](const ::testing::TestParamInfo<JobCase>& test) { return std::string(test.param.name); });

// In raw mode Ctrl-Z is a key like any other: it is typed at the question
// (the glyph of 1Ah) and the installer is not stopped.
TEST_F(JobControl, CtrlZAtAQuestionIsTyped) {
  folder.write("go", "");
  ASSERT_TRUE(start_shell());
  ASSERT_TRUE(start_installer());
  term.send("\x1a");
  ASSERT_TRUE(cursor_comes_to(10, 32));
  EXPECT_EQ(term.cp437(10, 31), 0x1A);
  EXPECT_NE(process_state(installer_), 'T');
  term.send("\x7f");
  ASSERT_TRUE(cursor_comes_to(10, 31));
  term.send_line("y");
  ASSERT_TRUE(term.wait_for_text(13, "All Done!")) << term.screen_text();
  expect_exit_status_zero();
}

}  // namespace
}  // namespace e2e
