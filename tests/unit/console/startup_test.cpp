// Start-up, the end sequence and the failure trap on the fake platform.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "console/console.h"
#include "console/line_input.h"
#include "console/probe_and_command.h"
#include "console/startup.h"
#include "fake_platform.h"

namespace qm {
namespace {

using testing::FakePlatform;

// The module name the program under test carries.
constexpr std::string_view kModule = "UNITTEST";

// Runs the whole life of a program on the fake, from the version check to the end sequence, and
// returns only once the program has ended. Tests can therefore read what the fake recorded
// straight after the call. The module name passed here is the one that error reports print.
ProgramEnd start(FakePlatform& fake, std::function<void(Console&)> routine) {
  return start_program(fake, ProgramDescription{kModule, std::move(routine)});
}

// Looks only at bytes that reached the console, so a prompt sent anywhere else would not count.
bool prompt_shown(const FakePlatform& fake) {
  return fake.console_bytes.find("Hit any key to return to system") != std::string::npos;
}

// Version 2.10 is the lowest that runs. 2.0 is refused with a message and 1.0 without a word, and
// both still give exit code 0, so the flag set by the routine is what tells a refusal from a run.
TEST(StartUp, VersionChecks) {
  struct Case { int major, minor; std::string written; bool installer_ran; };
  const Case cases[] = {{1, 0, "", false},
                        {2, 0, "\r\nRequires DOS 2.10 or later\r\n", false},
                        {2, 10, "", true},
                        {7, 10, "", true}};
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.version = {c.major, c.minor};
    bool ran = false;
    int code = start(fake, [&](Console&) { ran = true; }).exit_code;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ran, c.installer_ran) << c.major << "." << c.minor;
    if (!c.installer_ran) {
      EXPECT_EQ(fake.console_bytes, c.written) << c.major << "." << c.minor;
      // A refusal has to come before the platform is taken over, so no such event may be recorded.
      EXPECT_TRUE(std::find(fake.events.begin(), fake.events.end(), "takeover") == fake.events.end());
    }
  }
}

// The fake gives its memory answers in order, one to each request. The first request is expected
// to fail with not_enough_memory: a plain success there is reported as an arena error, as in the
// second row. Only after that expected failure does the second answer decide the text.
TEST(StartUp, MemoryRefusals) {
  using enum DosError;
  struct Case { std::vector<DosError> answers; std::string text; };
  const Case cases[] = {{{arena_damaged}, "DOS memory-arena error"},
                        {{none}, "DOS memory-arena error"},
                        {{invalid_block}, "Far heap corrupt"},
                        {{not_enough_memory, arena_damaged}, "DOS memory-arena error"},
                        {{not_enough_memory, not_enough_memory}, "DOS memory-arena error"},
                        {{not_enough_memory, invalid_block}, "Far heap corrupt"}};
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.memory_answers = c.answers;
    bool ran = false;
    EXPECT_EQ(start(fake, [&](Console&) { ran = true; }).exit_code, 0);
    EXPECT_FALSE(ran);
    // Comparing all the console bytes also proves that nothing is written before or after the
    // message.
    EXPECT_EQ(fake.console_bytes, "\r\n" + c.text + "\r\n");
    EXPECT_FALSE(prompt_shown(fake));
    // Start-up failures restore nothing of the break setting.
    for (const auto& e : fake.events) EXPECT_EQ(e.find("modes restored"), std::string::npos);
  }
}

// Both memory answers are the good ones here, so start-up gets past the refusals above and fails
// only because the largest block is too small. That failure takes the path of an untrapped error,
// with a report and a prompt, although the routine never started.
TEST(StartUp, TooLittleMemoryForTextsIsAnUntrappedOutOfMemory) {
  FakePlatform fake;
  fake.memory_answers = {DosError::not_enough_memory, DosError::none};
  fake.memory_largest = 0x10;
  // The prompt waits for a key, so one has to be queued before the start.
  fake.keys.push_back(Key::character('x'));
  bool ran = false;
  EXPECT_EQ(start(fake, [&](Console&) { ran = true; }).exit_code, 0);
  EXPECT_FALSE(ran);
  // Searching backwards from position 0 can match only at the very start, so this is a "begins
  // with" check. The address after the text is left open.
  EXPECT_EQ(fake.console_bytes.rfind("\r\nOut of memory in line 0 of module UNITTEST at address ", 0), 0u)
      << fake.console_bytes;
  EXPECT_TRUE(prompt_shown(fake));
}

// Leading blanks of the value are dropped and the rest is written with a line end; a value of
// blanks alone writes nothing. The name must match in case and be followed by an equals sign, and
// the first matching entry wins, so "no87=x" is passed over and "first" is written rather than
// "second".
TEST(StartUp, No87) {
  struct Case { std::vector<std::string> env; std::string written; };
  const Case cases[] = {{{"NO87=  x"}, "x\r\n"},
                        {{"NO87=   "}, ""},
                        {{"PATH=/bin"}, ""},
                        {{"no87=x", "NO87=first", "NO87=second"}, "first\r\n"},
                        {{"NO87"}, ""}};
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.env = c.env;
    start(fake, [](Console&) {});
    EXPECT_EQ(fake.handle_writes, c.written);
  }
}

TEST(EndSequence, WaysOut) {
  struct Case {
    const char* name;
    std::function<void(Console&)> body;
    // Holds 0 for a normal end, 0x800D for a break, and the error number itself for an untrapped
    // error.
    uint16_t reason;
    bool prompt_kind;
  };
  const Case cases[] = {
      {"normal", [](Console&) {}, 0, false},
      {"break", [](Console& c) { interrupt_program(c); }, 0x800D, true},
      {"untrapped", [](Console& c) { statement(c, [] { raise_error(62); }); }, 62, true},
  };
  for (const Case& c : cases) {
    // 0 redirects nothing, 1 redirects the input and 2 the output, so the three ways out give nine
    // runs.
    for (int redirection = 0; redirection < 3; ++redirection) {
      FakePlatform fake;
      fake.stdin_console = redirection != 1;
      fake.stdout_console = redirection != 2;
      fake.keys.push_back(Key::character('k'));
      ProgramEnd run = start(fake, c.body);
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(run.end_reason, c.reason) << c.name;
      // The prompt needs a break or an untrapped error, and also both input and output on the
      // console. Redirecting either one suppresses it.
      EXPECT_EQ(prompt_shown(fake), c.prompt_kind && redirection == 0) << c.name << redirection;
      EXPECT_EQ(fake.events.back(), "modes restored 1") << c.name;
      EXPECT_NE(std::find(fake.events.begin(), fake.events.end(), "hand back"), fake.events.end());
      // Every end but the normal one leaves the cursor below the screen.
      EXPECT_EQ(fake.cursor_at_end, c.reason == 0 ? Platform::CursorAtEnd::where_it_is
                                                  : Platform::CursorAtEnd::below_screen)
          << c.name << redirection;
    }
  }
}

// "ab" fills columns 31 and 32 and "*Break*" follows directly in columns 33 to 39, without a line
// end in front. The prompt is 31 characters long and starts in column 1 of row 11, and its own
// line end leaves the cursor on row 12.
TEST(EndSequence, BreakWritesStarBreakThenThePromptOnTheNextRow) {
  FakePlatform fake;
  fake.keys.push_back(Key::character('k'));
  start(fake, [&](Console& c) {
    c.screen.clear_window();
    c.screen.move_cursor(10, 31);
    c.screen.write_text("ab");
    interrupt_program(c);
  });
  EXPECT_EQ(fake.row_text(10, 31, 39), "ab*Break*");
  EXPECT_EQ(fake.row_text(11, 1, 31), "Hit any key to return to system");
  EXPECT_EQ(fake.memory.cursor_row, 12);
  EXPECT_EQ(fake.memory.cursor_column, 1);
  // Keys typed before the prompt are discarded, then one key is waited for.
  auto discard = std::find(fake.events.begin(), fake.events.end(), "discard");
  auto pause = std::find(fake.events.begin(), fake.events.end(), "pause");
  // If no second discard was recorded, the search gives the end of the list, and the comparison
  // still demands that a pause was recorded.
  EXPECT_LT(pause, std::find(discard + 1, fake.events.end(), "discard"));
  EXPECT_TRUE(fake.keys.empty());
}

// With the output redirected, the report goes to standard output and no prompt follows, so no key
// is queued.
TEST(EndSequence, UntrappedReportFormat) {
  FakePlatform fake;
  fake.stdout_console = false;
  start(fake, [&](Console& c) { statement(c, [] { raise_error(53); }); });
  // regex_match has to cover the whole output, so the form also fixes the line ends on both sides.
  // The address is two groups of four upper-case hex digits.
  std::regex form("\r\nFile not found in line 0 of module UNITTEST at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  EXPECT_TRUE(std::regex_match(fake.standard_output, form)) << fake.standard_output;
}

// The two statements have the same body and raise the same error, so only their being separate
// statements can tell them apart. Folding them into one would leave nothing to compare.
TEST(EndSequence, AddressIdentifiesTheStatement) {
  auto address_of_run = [](int which) {
    FakePlatform fake;
    fake.stdout_console = false;
    start(fake, [&](Console& c) {
      if (which == 0) statement(c, [] { raise_error(5); });
      if (which == 1) statement(c, [] { raise_error(5); });
    });
    // Takes everything after the last blank, which is the address with its line end. The line end
    // is the same in each run and does not disturb the comparison.
    return fake.standard_output.substr(fake.standard_output.rfind(' ') + 1);
  };
  EXPECT_EQ(address_of_run(0), address_of_run(0));
  EXPECT_NE(address_of_run(0), address_of_run(1));
}

// With a window of rows 2 to 20, a line end on row 10 goes to row 11, and on row 20 it stays
// there. Row 22 lies below the window and simply moves to 23, while row 25 has no next row and
// comes back to the window's last row, 20.
TEST(EndSequence, ReportLineEndBookkeeping) {
  struct Case { int top, bottom, row, after_row; };
  for (Case c : {Case{2, 20, 10, 11}, Case{2, 20, 20, 20}, Case{2, 20, 25, 20}, Case{2, 20, 22, 23}}) {
    FakePlatform fake;
    start(fake, [&](Console& con) {
      con.screen.set_text_window(c.top, c.bottom);
      // Sets the cursor in the video memory directly, behind the screen's back, as move_cursor
      // would refuse row 22.
      con.platform.video().cursor_row = c.row;
      con.platform.video().cursor_column = 5;
      con.screen.write_to_console("");  // the screen's cursor follows the console's
      con.screen.end_line_on_console();
      EXPECT_EQ(con.screen.cursor_row(), c.after_row) << c.row;
      EXPECT_EQ(con.screen.cursor_column(), 1);
    });
  }
}

TEST(EndSequence, FunctionKeyLineIsBlankedAtTheEnd) {
  FakePlatform fake;
  start(fake, [&](Console& c) {
    c.screen.clear_window();
    c.screen.toggle_function_key_line();
  });
  EXPECT_EQ(fake.row_text(25), std::string(80, ' '));
}

// A stop from outside ends the program wherever it waits, as a normal end
// does: nothing more of the routine runs, no prompt, the function-key line
// switched off, the display handed back and the break setting restored,
// exit code 0.
TEST(EndSequence, AnOutsideStopEndsThroughTheEndSequence) {
  using StopDuring = FakePlatform::StopDuring;
  struct Case {
    const char* name;
    StopDuring during;
    bool input_redirected;
    void (*wait)(Console&);
  };
  const Case cases[] = {
      {"key read", StopDuring::key_read, false, [](Console& c) { read_value(c, "?"); }},
      {"redirected input", StopDuring::input_read, true, [](Console& c) { read_value(c, "?"); }},
      {"command", StopDuring::program_run, false, [](Console& c) { run_command(c, "copy a b"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    // Chooses the kind of wait during which the fake delivers the stop; each row pairs it with a
    // call that waits in that way.
    fake.stop_during = c.during;
    fake.stdin_console = !c.input_redirected;
    fake.env = {"NO87=x"};
    fake.keys.push_back(Key::character('a'));  // typed before the stop
    fake.input_bytes.push_back('a');
    bool went_on = false;
    ProgramEnd end = start(fake, [&](Console& con) {
      con.screen.clear_window();
      con.screen.toggle_function_key_line();
      c.wait(con);
      went_on = true;
    });
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(end.end_reason, 0);
    EXPECT_FALSE(went_on);
    EXPECT_FALSE(prompt_shown(fake));
    // This is the text of error 62. A stop during a redirected read must not be taken for the end
    // of the input.
    EXPECT_EQ(fake.console_bytes.find("Input past end of file"), std::string::npos);
    EXPECT_EQ(fake.handle_writes, "x\r\n");  // the start's only: no command went on
    EXPECT_EQ(fake.row_text(25), std::string(80, ' '));
    // Guards the index below, which would wrap around on a shorter list.
    ASSERT_GE(fake.events.size(), 2u);
    EXPECT_EQ(fake.events[fake.events.size() - 2], "hand back");
    EXPECT_EQ(fake.events.back(), "modes restored 1");
  }
}

// Reaches the handler through the untyped state pointer, so it has to outlive the program run that
// uses it.
struct TrapLog {
  std::vector<int> handled;
  bool raise_inside = false;
};

// The error number is logged first because it is back to 0 once the program has resumed.
void logging_handler(Console& c, void* state) {
  auto& log = *static_cast<TrapLog*>(state);
  log.handled.push_back(c.trap.error_number);
  // An error raised while the handler is active is not trapped again but ends the program, so
  // resume_next is not reached in this case.
  if (log.raise_inside) statement(c, [] { raise_error(76); });
  resume_next(c);
}

// The error abandons the rest of its own statement: "rest of a" is never added, and the program
// goes on with "b".
TEST(FailureTrap, HandlerRunsAndTheNextStatementFollows) {
  FakePlatform fake;
  TrapLog log;
  std::vector<std::string> order;
  ProgramEnd run = start(fake, [&](Console& c) {
    set_failure_trap(c, logging_handler, &log);
    statement(c, [&] {
      order.push_back("a");
      raise_error(53);
      order.push_back("rest of a");
    });
    statement(c, [&] { order.push_back("b"); });
    statement(c, [&] { raise_error(5); });  // armed again after resume_next
    EXPECT_FALSE(c.trap.handler_active);
    EXPECT_EQ(c.trap.error_number, 0);
  });
  EXPECT_EQ(run.end_reason, 0);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(log.handled, (std::vector<int>{53, 5}));
}

TEST(FailureTrap, ErrorInsideTheHandlerIsUntrapped) {
  FakePlatform fake;
  fake.stdout_console = false;
  TrapLog log;
  log.raise_inside = true;
  ProgramEnd run = start(fake, [&](Console& c) {
    set_failure_trap(c, logging_handler, &log);
    statement(c, [] { raise_error(53); });
  });
  // The reason is the error raised inside the handler, 76, and not the 53 that called it.
  EXPECT_EQ(run.end_reason, 76);
  EXPECT_EQ(fake.standard_output.find("\r\nPath not found in line 0"), 0u);
}

// Without a trap, the error number becomes the end reason and its text opens the report.
TEST(FailureTrap, NoHandlerMeansUntrapped) {
  FakePlatform fake;
  fake.stdout_console = false;
  ProgramEnd run = start(fake, [&](Console& c) { statement(c, [] { raise_error(62); }); });
  EXPECT_EQ(run.end_reason, 62);
  EXPECT_EQ(fake.standard_output.find("\r\nInput past end of file in line 0"), 0u);
}

}  // namespace
}  // namespace qm
