#include "platform/output/standard_output.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "unit/output/scripted_handles.h"

namespace qm {
namespace {

using testing::ScriptedHandles;

std::string report_of(int error) {
  return std::string("quillmod-install: standard output was lost (") + std::strerror(error) +
         "); the rest of its text is left out\n";
}

TEST(StandardOutput, WhetherItIsATerminalIsDecidedOnceAtTheStart) {
  for (bool terminal : {false, true}) {
    ScriptedHandles handles;
    handles.terminal[1] = terminal;
    StandardOutput output(handles, "quillmod-install");
    handles.terminal[1] = !terminal;
    EXPECT_EQ(terminal, output.is_terminal());
    output.write("x");
    EXPECT_EQ(terminal, output.is_terminal());
  }
}

// Standard output lost in the middle of a run: what came before is there,
// the write that failed and everything after it is dropped, and the
// operator is told once, with the reason.
TEST(StandardOutput, LostInTheMiddleOfARunDropsTheRestAndTellsItOnce) {
  struct Case {
    const char* name;
    int error;
  };
  for (const Case& c : {Case{"disk full", ENOSPC}, Case{"reader gone", EPIPE}, Case{"I/O", EIO},
                        Case{"file-size limit", EFBIG}}) {
    SCOPED_TRACE(c.name);
    ScriptedHandles handles;
    StandardOutput output(handles, "quillmod-install");
    output.write("first ");
    handles.refuse_from_now(c.error);
    output.write("second ");
    output.write("third");
    EXPECT_TRUE(output.refused());
    EXPECT_EQ("first ", handles.written[1]);
    EXPECT_EQ(2, handles.write_calls[1]) << "nothing is tried once it refused";
    EXPECT_EQ(report_of(c.error), handles.written[2]);
  }
}

TEST(StandardOutput, APipeWhoseReaderHasGoneIsNoticedBeforeWriting) {
  ScriptedHandles handles;
  StandardOutput output(handles, "quillmod-install");
  EXPECT_FALSE(output.refused());
  handles.reader_has_gone = true;
  EXPECT_TRUE(output.refused());
  EXPECT_TRUE(output.refused());
  output.write("late");
  EXPECT_EQ(0, handles.write_calls[1]);
  EXPECT_EQ(report_of(EPIPE), handles.written[2]);
}

TEST(StandardOutput, ClosedAtTheStartIsToldAtTheFirstWrite) {
  ScriptedHandles handles;
  handles.closed[1] = true;
  StandardOutput output(handles, "quillmod-install");
  EXPECT_EQ("", handles.written[2]) << "nothing told before anything is written";
  output.write("text");
  EXPECT_EQ(0, handles.write_calls[1]);
  EXPECT_EQ(report_of(EBADF), handles.written[2]);
}

// While the screen is on the terminal standard error shows, the report
// waits for the hand-back and comes below the screen; where standard error
// is a file or a pipe, the hold changes nothing.
TEST(StandardOutput, TheReportWaitsForTheHandBackOnlyOnStandardErrorsTerminal) {
  struct Case {
    const char* name;
    bool error_is_terminal;
    bool mid_row;
    std::string before_hand_back;
    std::string after_hand_back;
  };
  const Case cases[] = {
      {"terminal, cursor at column 1", true, false, "", report_of(ENOSPC)},
      {"terminal, cursor mid row", true, true, "", "\r\n" + report_of(ENOSPC)},
      {"file", false, true, report_of(ENOSPC), report_of(ENOSPC)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHandles handles;
    handles.terminal[2] = c.error_is_terminal;
    StandardOutput output(handles, "quillmod-install");
    output.hold_report();
    handles.refuse_from_now(ENOSPC);
    output.write("x");
    output.write("y");
    EXPECT_EQ(c.before_hand_back, handles.written[2]);
    output.release_report(c.mid_row);
    EXPECT_EQ(c.after_hand_back, handles.written[2]);
    output.release_report(c.mid_row);
    EXPECT_EQ(c.after_hand_back, handles.written[2]) << "told once";
    output.write("z");
    EXPECT_EQ(c.after_hand_back, handles.written[2]) << "told once";
  }
}

TEST(StandardOutput, NothingLostNothingTold) {
  ScriptedHandles handles;
  handles.terminal[2] = true;
  StandardOutput output(handles, "quillmod-install");
  output.hold_report();
  output.write("all of it");
  output.write("");
  output.release_report(true);
  EXPECT_EQ("all of it", handles.written[1]);
  EXPECT_EQ(1, handles.write_calls[1]) << "an empty piece is not written";
  EXPECT_EQ("", handles.written[2]);
}

// A write to a pipe without a reader, or beyond the file-size limit, fails
// instead of ending the program while the handles are the process's; the
// actions before are put back afterwards.
TEST(HostStandardHandles, IgnoreTheSignalsOfAWriteBeyondALimit) {
  struct sigaction before[2]{};
  sigaction(SIGPIPE, nullptr, &before[0]);
  sigaction(SIGXFSZ, nullptr, &before[1]);
  {
    HostStandardHandles handles;
    for (int signal_number : {SIGPIPE, SIGXFSZ}) {
      struct sigaction now {};
      sigaction(signal_number, nullptr, &now);
      EXPECT_EQ(now.sa_handler, SIG_IGN) << signal_number;
    }
  }
  struct sigaction after {};
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before[0].sa_handler);
  sigaction(SIGXFSZ, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before[1].sa_handler);
}

}  // namespace
}  // namespace qm
