// Start-up, the end sequence and the failure trap on the fake platform.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "console/console.h"
#include "console/startup.h"
#include "fake_platform.h"

namespace qm {
namespace {

using testing::FakePlatform;

// What the installer routine under test does: set by each test.
std::function<void(Console&)> g_installer;
// Gives start_program one fixed routine while each test swaps the work behind it. Assign
// g_installer before every start: an empty std::function throws when called, and one left from an
// earlier run holds references to locals that no longer exist.
void run_test_installer(Console& console) { g_installer(console); }

// end_reason is 0 when the installer returned normally, the console's end_reason when ProgramExit
// left it, and 0xFFFF when neither happened, for example because start-up refused before calling
// it.
struct RunResult {
  int exit_code;
  uint16_t end_reason;
};

// Runs the program with the installer wrapped so that the way it ended can be observed. The
// wrapper writes to the local `reason` by reference, which works because start_program calls it
// before this function returns.
RunResult start(FakePlatform& fake, std::function<void(Console&)> installer) {
  uint16_t reason = 0xFFFF;
  g_installer = [&, installer](Console& c) {
    // A marker value, so that a ProgramExit thrown without a reason being set shows up as 0xFFFF
    // and not as a plausible reason.
    c.end_reason = 0xFFFF;
    try {
      installer(c);
    } catch (const ProgramExit&) {
      reason = c.end_reason;
      // Rethrown because the wrapper only observes: swallowing it would make a forced end look
      // like a normal return to start_program.
      throw;
    }
    reason = 0;
  };
  int code = start_program(fake, run_test_installer);
  return {code, reason};
}

bool prompt_shown(const FakePlatform& fake) {
  return fake.console_bytes.find("Hit any key to return to system") != std::string::npos;
}

// 2.10 is the lowest version accepted, and the minor number is held as 10, not 1. Below 2.0 the
// refusal is silent, while 2.0 gets a message; both still exit with code 0.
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
    g_installer = [&](Console&) { ran = true; };
    int code = start_program(fake, run_test_installer);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ran, c.installer_ran) << c.major << "." << c.minor;
    if (!c.installer_ran) {
      EXPECT_EQ(fake.console_bytes, c.written) << c.major << "." << c.minor;
      // A refused version must be turned away before the takeover step, not merely before the
      // installer.
      EXPECT_TRUE(std::find(fake.events.begin(), fake.events.end(), "takeover") == fake.events.end());
    }
  }
}

// The first request is expected to fail with not_enough_memory; any other answer ends start-up,
// even `none`, which counts as an arena error. The two-answer cases get past the first request and
// are refused on the second.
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
    g_installer = [&](Console&) { ran = true; };
    EXPECT_EQ(start_program(fake, run_test_installer), 0);
    EXPECT_FALSE(ran);
    // Compared whole, so these refusals carry no line, module or address, unlike the out-of-memory
    // report in the next test.
    EXPECT_EQ(fake.console_bytes, "\r\n" + c.text + "\r\n");
    EXPECT_FALSE(prompt_shown(fake));
    // Start-up failures restore nothing of the break setting.
    for (const auto& e : fake.events) EXPECT_EQ(e.find("break restored"), std::string::npos);
  }
}

// Both memory answers are acceptable here, but the largest block is only 0x10, so start-up fails
// later and ends with a full report and the key prompt. The queued key answers that prompt.
TEST(StartUp, TooLittleMemoryForTextsIsAnUntrappedOutOfMemory) {
  FakePlatform fake;
  fake.memory_answers = {DosError::not_enough_memory, DosError::none};
  fake.memory_largest = 0x10;
  fake.keys.push_back(Key::character('x'));
  bool ran = false;
  g_installer = [&](Console&) { ran = true; };
  EXPECT_EQ(start_program(fake, run_test_installer), 0);
  EXPECT_FALSE(ran);
  // rfind with position 0 tests for a prefix, leaving the address that follows unchecked.
  EXPECT_EQ(fake.console_bytes.rfind("\r\nOut of memory in line 0 of module PLOVERIX at address ", 0), 0u)
      << fake.console_bytes;
  EXPECT_TRUE(prompt_shown(fake));
}

// Leading spaces of the value are dropped, so "NO87=  x" writes "x", and a value of spaces alone
// writes nothing. The name is matched in exact case, needs its "=", and the first match wins.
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
    uint16_t reason;
    bool prompt_kind;
  };
  const Case cases[] = {
      {"normal", [](Console&) {}, 0, false},
      {"break", [](Console& c) { interrupt_program(c); }, 0x800D, true},
      {"untrapped", [](Console& c) { statement(c, [] { raise_error(62); }); }, 62, true},
  };
  for (const Case& c : cases) {
    // 0 leaves both streams on the console, 1 redirects input and 2 redirects output. The prompt
    // appears only for 0, and only when the program did not end normally.
    for (int redirection = 0; redirection < 3; ++redirection) {
      FakePlatform fake;
      fake.stdin_console = redirection != 1;
      fake.stdout_console = redirection != 2;
      fake.keys.push_back(Key::character('k'));
      RunResult run = start(fake, c.body);
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(run.end_reason, c.reason) << c.name;
      EXPECT_EQ(prompt_shown(fake), c.prompt_kind && redirection == 0) << c.name << redirection;
      // Restoring the break setting has to be the very last event, whichever way the program
      // ended.
      EXPECT_EQ(fake.events.back(), "break restored 1") << c.name;
      EXPECT_NE(std::find(fake.events.begin(), fake.events.end(), "hand back"), fake.events.end());
    }
  }
}

TEST(EndSequence, BreakWritesStarBreakThenThePromptOnTheNextRow) {
  FakePlatform fake;
  fake.keys.push_back(Key::character('k'));
  start(fake, [&](Console& c) {
    c.screen.clear_window();
    c.screen.move_cursor(10, 31);
    c.screen.write_text("ab");
    interrupt_program(c);
  });
  // "ab" fills columns 31 and 32, and "*Break*" follows directly in columns 33 to 39.
  EXPECT_EQ(fake.row_text(10, 31, 39), "ab*Break*");
  EXPECT_EQ(fake.row_text(11, 1, 31), "Hit any key to return to system");
  EXPECT_EQ(fake.memory.cursor_row, 12);
  EXPECT_EQ(fake.memory.cursor_column, 1);
  // Keys typed before the prompt are discarded, then one key is waited for.
  auto discard = std::find(fake.events.begin(), fake.events.end(), "discard");
  auto pause = std::find(fake.events.begin(), fake.events.end(), "pause");
  EXPECT_LT(pause, std::find(discard + 1, fake.events.end(), "discard"));
  EXPECT_TRUE(fake.keys.empty());
}

// With output redirected the report goes to standard_output. regex_match covers the whole string,
// so extra text such as the prompt would fail the test.
TEST(EndSequence, UntrappedReportFormat) {
  FakePlatform fake;
  fake.stdout_console = false;
  start(fake, [&](Console& c) { statement(c, [] { raise_error(53); }); });
  std::regex form("\r\nFile not found in line 0 of module PLOVERIX at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  EXPECT_TRUE(std::regex_match(fake.standard_output, form)) << fake.standard_output;
}

TEST(EndSequence, AddressIdentifiesTheStatement) {
  auto address_of_run = [](int which) {
    FakePlatform fake;
    fake.stdout_console = false;
    start(fake, [&](Console& c) {
      // The two branches are identical on purpose: they differ only in their place in the source,
      // which is what the address must reflect. Merging them would break the last check.
      if (which == 0) statement(c, [] { raise_error(5); });
      if (which == 1) statement(c, [] { raise_error(5); });
    });
    return fake.standard_output.substr(fake.standard_output.rfind(' ') + 1);
  };
  EXPECT_EQ(address_of_run(0), address_of_run(0));
  EXPECT_NE(address_of_run(0), address_of_run(1));
}

TEST(EndSequence, ReportLineEndBookkeeping) {
  struct Case { int top, bottom, row, after_row; };
  // With the window at rows 2 to 20, a line end moves row 10 to 11 but leaves row 20 at 20, the
  // bottom. Below the window, row 22 still advances to 23, while row 25 ends up at 20.
  for (Case c : {Case{2, 20, 10, 11}, Case{2, 20, 20, 20}, Case{2, 20, 25, 20}, Case{2, 20, 22, 23}}) {
    FakePlatform fake;
    start(fake, [&](Console& con) {
      con.screen.set_text_window(c.top, c.bottom);
      // The cursor is set in the video state, bypassing the screen object, so
      // follow_console_cursor must come after these two lines.
      con.platform.video().cursor_row = c.row;
      con.platform.video().cursor_column = 5;
      con.screen.follow_console_cursor();
      con.platform.console_output("\r\n");
      con.screen.report_line_end_bookkeeping();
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
  // Read after the run has finished, so it checks what the end sequence left on row 25.
  EXPECT_EQ(fake.row_text(25), std::string(80, ' '));
}

struct TrapLog {
  std::vector<int> handled;
  bool raise_inside = false;
};

// Logs the error number before resuming, since resume_next resets it to 0. With raise_inside set,
// error 76 leaves the handler and resume_next is never reached.
void logging_handler(Console& c, void* state) {
  auto& log = *static_cast<TrapLog*>(state);
  log.handled.push_back(c.trap.error_number);
  if (log.raise_inside) statement(c, [] { raise_error(76); });
  resume_next(c);
}

// Error 53 abandons the rest of statement "a", and execution goes on with statement "b", not with
// the line after raise_error. The later error 5 reaching the log shows that the trap survives a
// resume.
TEST(FailureTrap, HandlerRunsAndTheNextStatementFollows) {
  FakePlatform fake;
  TrapLog log;
  std::vector<std::string> order;
  RunResult run = start(fake, [&](Console& c) {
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

// The handler's own error 76 replaces the original 53 as both the end reason and the reported
// text, instead of entering the handler again.
TEST(FailureTrap, ErrorInsideTheHandlerIsUntrapped) {
  FakePlatform fake;
  fake.stdout_console = false;
  TrapLog log;
  log.raise_inside = true;
  RunResult run = start(fake, [&](Console& c) {
    set_failure_trap(c, logging_handler, &log);
    statement(c, [] { raise_error(53); });
  });
  EXPECT_EQ(run.end_reason, 76);
  EXPECT_EQ(fake.standard_output.find("\r\nPath not found in line 0"), 0u);
}

// Without set_failure_trap, the raised number itself becomes the end reason, and its message opens
// the report.
TEST(FailureTrap, NoHandlerMeansUntrapped) {
  FakePlatform fake;
  fake.stdout_console = false;
  RunResult run = start(fake, [&](Console& c) { statement(c, [] { raise_error(62); }); });
  EXPECT_EQ(run.end_reason, 62);
  EXPECT_EQ(fake.standard_output.find("\r\nInput past end of file in line 0"), 0u);
}

}  // namespace
}  // namespace qm
