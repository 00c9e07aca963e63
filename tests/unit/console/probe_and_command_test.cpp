// The file probe and the command runner on the fake platform.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/probe_and_command.h"
#include "fake_platform.h"

namespace qm {
namespace {

using testing::FakePlatform;

// Checks how opening a file, probing for one and running a command turn platform results into
// error numbers, and what state each leaves behind. Tests script the fake platform, call the
// function under test through the console, then compare the raised number with the handles, events
// and programs the fake recorded. The fixture gives each test a new fake and console. State
// carries over between calls within a test, so a file number left open changes the outcome of the
// next open on it.
class ProbeTest : public ::testing::Test {
 protected:
  // Must stay declared before console: members are built in declaration order, and console is
  // built from fake.
  FakePlatform fake;
  Console console{fake};

  // Gives the error number f raises; the tests read 0 as no error raised.
  int raised(auto&& f) { return testing::error_raised_by(f); }
};

TEST_F(ProbeTest, OpenRefusalsRaiseTheirErrors) {
  using enum DosError;
  using Fault = CriticalError;
  struct Case { const char* name; OpenOutcome outcome; int error; };
  const Case cases[] = {
      {"present", {1, none}, 0},
      {"missing", {-1, file_not_found}, 53},
      {"no_path", {-1, path_not_found}, 76},
      {"handles", {-1, no_free_handle}, 67},
      {"folder", {-1, access_denied}, 75},
      {"locked", {-1, access_denied, true}, 70},
      {"drive", {-1, invalid_drive}, 53},
      {"not_ready", {-1, drive_not_ready, false, Fault::drive_not_ready}, 71},
      {"port_not_ready", {-1, drive_not_ready, false, Fault::drive_not_ready, true}, 24},
      {"media", {-1, unknown_media, false, Fault::unknown_media}, 72},
      {"general", {-1, general_failure, false, Fault::general_failure}, 57},
  };
  for (const Case& c : cases) fake.files[c.name] = c.outcome;
  for (const Case& c : cases) {
    EXPECT_EQ(raised([&] { open_for_reading(console, c.name, 1); }), c.error) << c.name;
    close_file(console, 1);
    EXPECT_TRUE(fake.open_handles.empty()) << c.name;
  }
}

TEST(ErrorNumbers, VerdictsAndStartErrorsReadAsErrorNumbers) {
  EXPECT_EQ(error_number_for(NameVerdict::acceptable), 0);
  EXPECT_EQ(error_number_for(NameVerdict::empty), 52);
  EXPECT_EQ(error_number_for(NameVerdict::bad_name), 64);
  EXPECT_EQ(error_number_for(NameVerdict::device), 68);
  using enum DosError;
  struct Case { DosError code; int on_open; int on_start; };
  const Case cases[] = {
      {file_not_found, 53, 5},    {path_not_found, 76, 5}, {access_denied, 75, 5},
      {not_enough_memory, 53, 7}, {invalid_drive, 53, 5},  {no_free_handle, 67, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_number_for(OpenOutcome{-1, c.code}), c.on_open) << static_cast<int>(c.code);
    EXPECT_EQ(error_number_for_start(c.code), c.on_start) << static_cast<int>(c.code);
  }
  // A device fault reads by its fault, a sharing refusal as permission denied.
  OpenOutcome locked_device{-1, write_fault, true, CriticalError::write_fault};
  EXPECT_EQ(error_number_for(locked_device), 70);
  OpenOutcome unlisted_fault{-1, bad_unit, false, static_cast<CriticalError>(0x05)};
  EXPECT_EQ(error_number_for(unlisted_fault), 57);
}

TEST_F(ProbeTest, NameAndNumberChecksComeInOrder) {
  fake.files["a"] = {1, DosError::none};
  EXPECT_EQ(raised([&] { open_for_reading(console, "", 1); }), 52);
  EXPECT_EQ(raised([&] { open_for_reading(console, "a", 0); }), 52);
  EXPECT_EQ(raised([&] { open_for_reading(console, "a", 256); }), 52);
  EXPECT_EQ(raised([&] { open_for_reading(console, "CON?", 1); }), 64);
  // A device name passes the number checks first.
  EXPECT_EQ(raised([&] { open_for_reading(console, "lpt1:", 0); }), 52);
  EXPECT_EQ(raised([&] { open_for_reading(console, "lpt1:", 1); }), 68);
  open_for_reading(console, "a", 1);
  EXPECT_EQ(raised([&] { open_for_reading(console, "a", 1); }), 55);
  // Number 1 is still open from the successful open of "a", so 55 comes before the device refusal,
  // 68. The order is thus range, number in use, then device name.
  EXPECT_EQ(raised([&] { open_for_reading(console, "lpt1:", 1); }), 55);
  close_file(console, 1);
  close_file(console, 1);  // a free number is passed over
  // A number out of range is ignored on closing, although opening with 256 raises 52.
  close_file(console, 300);
  EXPECT_TRUE(fake.open_handles.empty());
}

TEST_F(ProbeTest, CharacterDeviceIsSetRaw) {
  fake.files["tty"] = {1, DosError::none, false, std::nullopt, true};
  open_for_reading(console, "tty", 1);
  close_file(console, 1);
  fake.raw_allowed = false;
  // The open itself succeeds and the refused raw setting fails it afterwards, so the handle must
  // be closed and number 1 freed again.
  EXPECT_EQ(raised([&] { open_for_reading(console, "tty", 1); }), 57);
  EXPECT_TRUE(fake.open_handles.empty());
  EXPECT_LT(console.open_files[1], 0);
}

// The state pointer must point to an int that outlives the trap. Resuming lets the test carry on
// after the failing call.
void counting_handler(Console& c, void* state) {
  ++*static_cast<int*>(state);
  resume_next(c);
}

TEST_F(ProbeTest, ProbeOfAMissingFileEntersTheHandlerAndLeavesNumberOneFree) {
  int handled = 0;
  set_failure_trap(console, counting_handler, &handled);
  fake.files["here"] = {1, DosError::none};
  probe_file(console, "gone");
  EXPECT_EQ(handled, 1);
  EXPECT_LT(console.open_files[1], 0);
  probe_file(console, "here");
  // Still 1, because a successful probe does not enter the handler.
  EXPECT_EQ(handled, 1);
  EXPECT_LT(console.open_files[1], 0);
  EXPECT_TRUE(fake.open_handles.empty());
}

TEST_F(ProbeTest, CommandLineLengthLimit) {
  std::string line124(124, 'c');
  run_command(console, line124);
  ASSERT_EQ(fake.programs_run.size(), 1u);
  EXPECT_EQ(fake.programs_run[0][2], line124);
  // Drops the events of the accepted 124-character run, so the later check sees only what the
  // refused call did.
  fake.events.clear();
  EXPECT_EQ(raised([&] { run_command(console, std::string(125, 'c')); }), 5);
  EXPECT_EQ(fake.programs_run.size(), 1u);
  EXPECT_TRUE(fake.events.empty());  // nothing restored, nothing switched
}

TEST_F(ProbeTest, InterpreterAndArguments) {
  run_command(console, "");
  // Only an entry whose whole name is COMSPEC counts, and the first one wins: XCOMSPEC is passed
  // over and /second is never reached.
  fake.env = {"XCOMSPEC=/no", "COMSPEC=/opt/cmd", "COMSPEC=/second"};
  run_command(console, "copy a b");
  ASSERT_EQ(fake.programs_run.size(), 2u);
  // An empty command starts the interpreter alone, without /C; with no COMSPEC set, the fake's
  // default path is used.
  EXPECT_EQ(fake.programs_run[0], (std::vector<std::string>{"/fake/quillmod-command"}));
  EXPECT_EQ(fake.programs_run[1], (std::vector<std::string>{"/opt/cmd", "/C", "copy a b"}));
}

TEST_F(ProbeTest, RestoringStepsRunAlsoWhenTheInterpreterCannotStart) {
  using enum DosError;
  struct Case { DosError start_error; int error; };
  for (Case c : {Case{file_not_found, 5}, Case{not_enough_memory, 7}, Case{access_denied, 5},
                 Case{none, 0}}) {
    // Each case needs its own platform and console, since a run replaces the saved modes and adds
    // to the recorded events.
    FakePlatform f;
    Console con{f};
    f.env = {"NO87=x"};
    con.saved_terminal_modes.known = true;
    con.saved_terminal_modes.modes.c_lflag = 42;
    // The 3 is the program's exit status, reported only when the start succeeds; a failed start
    // gives -1 instead.
    f.program_outcome = {c.start_error, 3};
    con.screen.clear_window();
    con.screen.move_cursor(12, 1);
    EXPECT_EQ(raised([&] { run_command(con, "copy a b"); }), c.error);
    // The saved modes (42) go back before the interpreter runs and raw modes follow it, in this
    // order even when the start fails.
    EXPECT_EQ(f.events, (std::vector<std::string>{"modes restored 42", "raw modes"}));
    EXPECT_EQ(f.handle_writes, "x\r\n");
    EXPECT_EQ(con.last_command_status, c.start_error != none ? -1 : 3);
    EXPECT_FALSE(f.memory.cursor_visible);
    EXPECT_EQ(con.saved_terminal_modes.modes.c_lflag, 1u);  // the setting then in force
  }
}

TEST_F(ProbeTest, CursorIsTakenFromWhereTheInterpreterLeftIt) {
  console.screen.clear_window();
  console.screen.set_text_window(2, 20);
  console.screen.move_cursor(12, 1);
  // The text fills columns 1 to 24 of row 12, and its line end moves the cursor to row 13, column
  // 1. The console must adopt that position rather than keep its own 12, 1.
  fake.program_output = "        1 file(s) copied\r\n";
  run_command(console, "copy a b");
  EXPECT_EQ(fake.row_text(12, 1, 24), "        1 file(s) copied");
  EXPECT_EQ(console.screen.cursor_row(), 13);
  EXPECT_EQ(console.screen.cursor_column(), 1);
}

}  // namespace
}  // namespace qm
