// A terminal that stops reading (a frozen SSH link, Ctrl-S on a terminal
// that honours it) while a command writes without end: each terminating
// signal still ends the run at once, with the terminal's modes put back,
// though the bytes of the screen's end cannot reach it.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/package_run.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The number of the system call the process waits in ("1" is write).
std::string system_call_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  in >> number;
  return number;
}

// An interpreter that writes lines for ever, a screenful at a time with a
// short pause after each, so that the installer paints them all.
constexpr char kEndlessWriter[] =
    "#!/bin/sh\n"
    "i=0\n"
    "while :; do\n"
    "  n=0\n"
    "  while [ $n -lt 25 ]; do i=$((i+1)); n=$((n+1)); echo \"line $i of a command that never "
    "stops\"; done\n"
    "  sleep 0.01\n"
    "done\n";

class StalledTerminal : public Package, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    Package::SetUp();
    if (IsSkipped()) return;
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    add_package();
    folder.write("endless", kEndlessWriter);
    fs::permissions(folder.file("endless"), fs::perms::owner_all);
  }
};

TEST_P(StalledTerminal, ATerminatingSignalEndsTheRunAtOnce) {
  Launch launch = installer_in(folder);
  launch.set_environment.emplace_back("COMSPEC", folder.file("endless"));
  std::erase(launch.unset_environment, "COMSPEC");
  ASSERT_TRUE(start(launch));
  ASSERT_TRUE(at_first_question());
  term.send_line("y");
  ASSERT_TRUE(term.wait_until([&] {
    return term.screen_text().find("of a command that never stops") != std::string::npos;
  })) << term.screen_text();
  // From here on nothing is read from the terminal: its buffer fills and
  // the installer's next write waits (in write(2), as /proc tells).
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(term.running());
  EXPECT_EQ(system_call_of(term.pid()), "1") << "the installer is not waiting to write";

  const Clock::time_point sent = Clock::now();
  term.signal(GetParam());
  while (term.running() && Clock::now() - sent < std::chrono::seconds(3))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
  ASSERT_FALSE(term.running()) << "still running " << took.count() << " ms after the signal";
  // The promise is a second; the cap above leaves room for a loaded machine.
  RecordProperty("milliseconds_to_end", static_cast<int>(took.count()));
  EXPECT_EQ(modes_difference(term.modes_before(), term.modes_now()), "");
  auto status = term.wait_exit();
  ASSERT_TRUE(status.has_value());
  if (GetParam() == SIGUSR1) {
    EXPECT_TRUE(status->killed_by_signal()) << status->describe();
  } else {
    EXPECT_TRUE(status->exited() && status->code() == 0) << status->describe();
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledTerminal,
                         ::testing::Values(SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGUSR1),
                         [](const ::testing::TestParamInfo<int>& test) {
                           return "Signal" + std::to_string(test.param);
                         });

}  // namespace
}  // namespace e2e
