// The file probe and the command runner on the fake platform.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/probe_and_command.h"
#include "fake_platform.h"

namespace qm {
namespace {

using testing::FakePlatform;

class ProbeTest : public ::testing::Test {
 protected:
  // Declared before the console, which is built on it, so it is made first and destroyed last.
  FakePlatform fake;
  Console console{fake};

  // Gives the number of the error the call raised, or 0 when it raised none.
  int raised(auto&& f) { return testing::error_raised_by(f); }
};

TEST_F(ProbeTest, OpenRefusalsRaiseTheirErrors) {
  // Some codes need a flag to tell them apart: 5 gives error 75, or 70 with the third field set,
  // and 2 in the fourth field gives 71, or 24 with the fifth set.
  struct Case { const char* name; OpenOutcome outcome; int error; };
  const Case cases[] = {
      {"present", {1, 0}, 0},
      {"missing", {-1, 2}, 53},
      {"no_path", {-1, 3}, 76},
      {"handles", {-1, 4}, 53},
      {"folder", {-1, 5}, 75},
      {"locked", {-1, 5, true}, 70},
      {"drive", {-1, 15}, 53},
      {"not_ready", {-1, 0, false, 2}, 71},
      {"port_not_ready", {-1, 0, false, 2, true}, 24},
      {"media", {-1, 0, false, 7}, 72},
      {"general", {-1, 0, false, 12}, 57},
  };
  for (const Case& c : cases) fake.files[c.name] = c.outcome;
  for (const Case& c : cases) {
    EXPECT_EQ(raised([&] { open_for_reading(console, c.name, 1); }), c.error) << c.name;
    // Frees number 1 for the next case, and after a refused open finds nothing to close.
    close_file(console, 1);
    EXPECT_TRUE(fake.open_handles.empty()) << c.name;
  }
}

TEST_F(ProbeTest, NameAndNumberChecksComeInOrder) {
  fake.files["a"] = {1, 0};
  // The empty name is refused although the number is good, and the numbers 0 and 256 although the
  // name is good.
  EXPECT_EQ(raised([&] { open_for_reading(console, "", 1); }), 52);
  EXPECT_EQ(raised([&] { open_for_reading(console, "a", 0); }), 52);
  EXPECT_EQ(raised([&] { open_for_reading(console, "a", 256); }), 52);
  EXPECT_EQ(raised([&] { open_for_reading(console, "CON?", 1); }), 64);
  // A device name passes the number checks first.
  EXPECT_EQ(raised([&] { open_for_reading(console, "lpt1:", 0); }), 52);
  EXPECT_EQ(raised([&] { open_for_reading(console, "lpt1:", 1); }), 68);
  open_for_reading(console, "a", 1);
  // With number 1 in use the answer is 55 for a file and for a device name alike, so that check
  // comes before the device's own error 68.
  EXPECT_EQ(raised([&] { open_for_reading(console, "a", 1); }), 55);
  EXPECT_EQ(raised([&] { open_for_reading(console, "lpt1:", 1); }), 55);
  close_file(console, 1);
  close_file(console, 1);  // a free number is passed over
  close_file(console, 300);
  EXPECT_TRUE(fake.open_handles.empty());
}

TEST_F(ProbeTest, CharacterDeviceIsSetRaw) {
  fake.files["tty"] = {1, 0, false, -1, true};
  open_for_reading(console, "tty", 1);
  close_file(console, 1);
  fake.raw_allowed = false;
  // Here the open works and only the raw setting is refused, so the handle must be closed again
  // and the number left free.
  EXPECT_EQ(raised([&] { open_for_reading(console, "tty", 1); }), 57);
  EXPECT_TRUE(fake.open_handles.empty());
  EXPECT_LT(console.open_files[1], 0);
}

void counting_handler(Console& c, void* state) {
  // The state pointer is the test's own counter, which has to outlive the trap.
  ++*static_cast<int*>(state);
  resume_next(c);
}

TEST_F(ProbeTest, ProbeOfAMissingFileEntersTheHandlerAndLeavesNumberOneFree) {
  int handled = 0;
  set_failure_trap(console, counting_handler, &handled);
  fake.files["here"] = {1, 0};
  probe_file(console, "gone");
  EXPECT_EQ(handled, 1);
  EXPECT_LT(console.open_files[1], 0);
  // A probe that succeeds must not enter the handler, so the count stays at 1.
  probe_file(console, "here");
  EXPECT_EQ(handled, 1);
  EXPECT_LT(console.open_files[1], 0);
  EXPECT_TRUE(fake.open_handles.empty());
}

TEST_F(ProbeTest, CommandLineLengthLimit) {
  // 124 characters is the longest line accepted. One more raises error 5 before any step has been
  // taken.
  std::string line124(124, 'c');
  run_command(console, line124);
  ASSERT_EQ(fake.programs_run.size(), 1u);
  EXPECT_EQ(fake.programs_run[0][2], line124);
  fake.events.clear();
  EXPECT_EQ(raised([&] { run_command(console, std::string(125, 'c')); }), 5);
  EXPECT_EQ(fake.programs_run.size(), 1u);
  EXPECT_TRUE(fake.events.empty());  // nothing restored, nothing switched
}

TEST_F(ProbeTest, InterpreterAndArguments) {
  run_command(console, "");
  // The entry must match the whole name, so "XCOMSPEC" is passed over, and the first of the two
  // "COMSPEC" entries is used.
  fake.env = {"XCOMSPEC=/no", "COMSPEC=/opt/cmd", "COMSPEC=/second"};
  run_command(console, "copy a b");
  ASSERT_EQ(fake.programs_run.size(), 2u);
  EXPECT_EQ(fake.programs_run[0], (std::vector<std::string>{"/fake/quillmod-command"}));
  EXPECT_EQ(fake.programs_run[1], (std::vector<std::string>{"/opt/cmd", "/C", "copy a b"}));
}

TEST_F(ProbeTest, RestoringStepsRunAlsoWhenTheInterpreterCannotStart) {
  struct Case { int start_error; int error; };
  // Start errors 2 and 5 both become error 5, start error 8 becomes 7, and 0 raises nothing.
  for (Case c : {Case{2, 5}, Case{8, 7}, Case{5, 5}, Case{0, 0}}) {
    FakePlatform f;
    Console con{f};
    f.env = {"NO87=x"};
    con.saved_break_setting.known = true;
    con.saved_break_setting.modes.c_lflag = 42;
    f.program_outcome = {c.start_error, 3};
    con.screen.clear_window();
    con.screen.move_cursor(12, 1);
    EXPECT_EQ(raised([&] { run_command(con, "copy a b"); }), c.error);
    // The saved setting, marked by 42, is put back before the program and break is switched off
    // after it, even when the start failed.
    EXPECT_EQ(f.events, (std::vector<std::string>{"break restored 42", "break off"}));
    EXPECT_EQ(f.handle_writes, "x\r\n");
    // A program that never started leaves -1, not the 3 that the fake outcome also carries.
    EXPECT_EQ(con.last_command_status, c.start_error ? -1 : 3);
    EXPECT_FALSE(f.memory.cursor_visible);
    EXPECT_EQ(con.saved_break_setting.modes.c_lflag, 1u);  // the setting then in force
  }
}

TEST_F(ProbeTest, CursorIsTakenFromWhereTheInterpreterLeftIt) {
  console.screen.clear_window();
  console.screen.set_text_window(2, 20);
  console.screen.move_cursor(12, 1);
  fake.program_output = "        1 file(s) copied\r\n";
  run_command(console, "copy a b");
  EXPECT_EQ(fake.row_text(12, 1, 24), "        1 file(s) copied");
  // The text fills columns 1 to 24 of row 12, and its CR LF takes the cursor to row 13, column 1.
  EXPECT_EQ(console.screen.cursor_row(), 13);
  EXPECT_EQ(console.screen.cursor_column(), 1);
}

}  // namespace
}  // namespace qm
