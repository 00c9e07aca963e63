// Ends from outside the program, seen on the terminal: a signal at the
// question or in the middle of an entry leaves the operator's modes, the
// cursor shown with its shape, and the cursor at column 1 below the last
// row the program wrote.
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vterm.h>

#include <string>

#include "e2e/installer_session.h"
#include "platform/posix/ending_signals.h"

namespace e2e {
namespace {

// The lowest row with anything on it, as the emulated terminal shows it.
int lowest_written_row(const TerminalSession& term) {
  for (int row = kRows; row >= 1; --row)
    for (int column = 1; column <= kColumns; ++column)
      if (!blank_cell(term, row, column)) return row;
  return 0;
}

class OutsideEnd : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    // The signals whose default dumps core: no core file in the folder.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
  }

  // The operator's terminal had a steady bar for a cursor.
  void start_with_a_bar_cursor() {
    term.preload("\x1b[6 q");
    ASSERT_TRUE(start());
    ASSERT_TRUE(at_first_question());
  }

  void expect_terminal_restored_below(int row) {
    EXPECT_EQ(modes_difference(term.modes_before(), term.modes_now()), "");
    EXPECT_TRUE(term.cursor_visible());
    EXPECT_EQ(term.cursor_shape(), VTERM_PROP_CURSORSHAPE_BAR_LEFT);
    EXPECT_EQ(term.cursor_row(), row + 1) << term.screen_text();
    EXPECT_EQ(term.cursor_col(), 1);
  }
};

class EndingSignal : public OutsideEnd, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignal, AtTheQuestionRestoresTheTerminalAndEndsAsTheSignalDoes) {
  if (qm::sanitizer_reports_fault(GetParam()))
    GTEST_SKIP() << "the sanitizer reports this fault itself";
  start_with_a_bar_cursor();
  const int written = lowest_written_row(term);
  ASSERT_EQ(written, 10);
  term.signal(GetParam());
  auto status = term.wait_exit();
  ASSERT_TRUE(status.has_value()) << "the program did not end; screen:\n" << term.screen_text();
  ASSERT_TRUE(status->killed_by_signal()) << status->describe();
  EXPECT_EQ(WTERMSIG(status->raw), GetParam());
  expect_terminal_restored_below(written);
  EXPECT_TRUE(cells_are(term, 1, 1, kTitle, kBrightWhite, kBlue));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGTRAP, SIGVTALRM,
                                           SIGPROF, SIGSYS, SIGPWR, SIGSTKFLT, SIGIO, SIGRTMIN,
                                           SIGRTMIN + 5, SIGRTMAX, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                                           SIGABRT),
                         [](const ::testing::TestParamInfo<int>& test) {
                           return "Signal" + std::to_string(test.param);
                         });

// The four that end the run in order do it with exit code 0, the cursor
// below the screen too.
class StopSignal : public OutsideEnd, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignal, MidEditLeavesTheCursorBelowTheLastWrittenRow) {
  start_with_a_bar_cursor();
  term.send_line("n");
  ASSERT_TRUE(cursor_comes_to(5, 29));
  term.send("Harbour");
  ASSERT_TRUE(cursor_comes_to(5, 36));
  const int written = lowest_written_row(term);
  ASSERT_GE(written, 10);
  term.signal(GetParam());
  expect_clean_end();
  expect_terminal_restored_below(written);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& test) {
                           return "Signal" + std::to_string(test.param);
                         });

}  // namespace
}  // namespace e2e
