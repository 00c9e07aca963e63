// The terminal harness itself, driven by /bin/sh, so that a failing installer
// test can be trusted to point at the installer.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdlib>

#include "e2e/harness.h"
#include "e2e/terminal_bytes.h"
#include "scratch_folder.h"

namespace e2e {
namespace {

// Runs short /bin/sh scripts in a TerminalSession and compares the emulated screen, cursor, modes
// and exit status with values worked out by hand. Most tests pass a Launch from shell() to
// run_to_end, which waits for the child's end, so the screen is read after its output has been
// drained. Tests that type, time out or send signals call start, wait_quiet, send and wait_exit
// themselves, in that order. The last test needs no terminal and hands byte strings straight to
// foreign_bytes.
Launch shell(const std::string& script) {
  Launch launch;
  launch.program = "/bin/sh";
  launch.arguments = {"-c", script};
  return launch;
}

// Runs a script to its end and returns the session for inspection.
void run_to_end(TerminalSession& s, const Launch& launch) {
  // ASSERT_TRUE leaves only this helper, so after a failure here the calling test still goes on to
  // its own checks.
  ASSERT_TRUE(s.start(launch)) << s.last_error();
  auto status = s.wait_exit();
  ASSERT_TRUE(status.has_value()) << "still running; screen:\n" << s.screen_text();
  // Any exit code will do; only an end by a signal fails.
  ASSERT_TRUE(status->exited()) << status->describe();
}

TEST(Harness, ColoursMapToThePcPalette) {
  struct Case {
    const char* sgr;
    int fg, bg;
    bool blink;
  };
  // SGR counts red as 1 and blue as 4, the PC palette the other way round, so 31;44 reads back as
  // 4 on 1. Bright colours add 8: 91 is 8 + 4 = 12. The 256-colour form follows the same mapping,
  // 38;5;12 giving 9.
  const Case cases[] = {
      {"0", 7, 0, false},          {"31;44", 4, 1, false},    {"32;46", 2, 3, false},
      {"33;45", 6, 5, false},      {"37;41", 7, 4, false},    {"90;40", 8, 0, false},
      {"91;47", 12, 7, false},     {"92", 10, 0, false},      {"93", 14, 0, false},
      {"94", 9, 0, false},         {"95", 13, 0, false},      {"96", 11, 0, false},
      {"97;44", 15, 1, false},     {"5;97;40", 15, 0, true},  {"38;5;12;48;5;1", 9, 4, false},
      {"7;31;44", 1, 4, false},  // reverse video swaps the two
  };
  std::string script = "printf '\\033[H\\033[2J";
  // The leading 0 resets the attributes, so no case inherits the one before it. Case i lands in
  // column i + 1 of row 1.
  for (const Case& c : cases) script += std::string("\\033[0;") + c.sgr + "mX";
  script += "\\033[0m'";
  TerminalSession s;
  run_to_end(s, shell(script));
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    SCOPED_TRACE(cases[i].sgr);
    EXPECT_EQ(s.cp437(1, i + 1), 'X');
    EXPECT_EQ(s.fg(1, i + 1), cases[i].fg);
    EXPECT_EQ(s.bg(1, i + 1), cases[i].bg);
    EXPECT_EQ(s.blink(1, i + 1), cases[i].blink);
  }
  // The 16 cases end at column 16, so column 40 still holds what the erase left.
  EXPECT_TRUE(blank_cell(s, 1, 40));
  EXPECT_EQ(s.fg(1, 40), 7);
}

TEST(Harness, CursorPositionVisibilityAndShape) {
  TerminalSession s;
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.cursor_shape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  run_to_end(s, shell("printf '\\033[5;10H\\033[?25l\\033[4 q'"));
  EXPECT_EQ(s.cursor_row(), 5);
  EXPECT_EQ(s.cursor_col(), 10);
  EXPECT_FALSE(s.cursor_visible());
  EXPECT_EQ(s.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
}

TEST(Harness, BellsAndBytesAreCounted) {
  TerminalSession s;
  // BEL takes no cell: five bytes arrive, but a and b stand side by side.
  run_to_end(s, shell("printf 'a\\007\\007b\\007'"));
  EXPECT_EQ(s.bells(), 3);
  EXPECT_EQ(s.bytes_received(), 5u);
  EXPECT_EQ(s.row_text(1, 1, 3), "ab ");
}

TEST(Harness, CursorReportIsAnsweredThroughThePty) {
  TerminalSession s;
  // The reply has no newline, so canonical input would hold it back, and echo would put it on the
  // screen. ESC [ 7 ; 1 2 R is seven bytes, hence count=7; tr turns the ESC into a printable E.
  run_to_end(s, shell("stty -icanon -echo min 1; printf '\\033[7;12H\\033[6n'; "
                      "a=$(dd bs=1 count=7 2>/dev/null | tr '\\033' E); printf '\\033[1;1H<%s>' \"$a\""));
  EXPECT_EQ(s.row_text(1, 1, 9), "<E[7;12R>");
}

TEST(Harness, GlyphsReadBackAsPcCharacters) {
  TerminalSession s;
  run_to_end(s, shell("printf '\\342\\226\\221\\342\\225\\224\\303\\251 x'"));  // ░ ╔ é
  EXPECT_EQ(s.glyph(1, 1), U'\u2591');
  EXPECT_EQ(s.cp437(1, 1), 0xB0);
  EXPECT_EQ(s.cp437(1, 2), 0xC9);
  EXPECT_EQ(s.cp437(1, 3), 0x82);
  EXPECT_EQ(s.row_text(1, 1, 6), "\xB0\xC9\x82 x ");
  EXPECT_EQ(s.row_text(2).size(), 80u);
}

TEST(Harness, JunkIsPreloadedAndTheProgramCanClearIt) {
  TerminalSession s;
  s.preload_junk(17, 43);
  EXPECT_EQ(s.row_text(1, 1, 6), "junk 1");
  EXPECT_EQ(s.row_text(25, 1, 7), "junk 5 ");
  EXPECT_EQ(s.cp437(3, 8), 0xB0);
  EXPECT_EQ(s.cursor_row(), 17);
  EXPECT_EQ(s.cursor_col(), 43);
  EXPECT_NE(s.bg(2, 1), 0);
  EXPECT_TRUE(s.blink(4, 1));
  // The reset comes before the erase because an erase fills with the current background.
  run_to_end(s, shell("printf '\\033[0m\\033[2J\\033[H'"));
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) ASSERT_TRUE(blank_cell(s, row, col)) << row << "," << col;
  }
}

TEST(Harness, TypingReachesTheChildAndTheLineDisciplineEchoes) {
  TerminalSession s;
  ASSERT_TRUE(s.start(shell("read line; printf '\\033[5;1H[%s]' \"$line\"")));
  ASSERT_TRUE(s.wait_quiet());
  s.send_line("hello there");
  auto status = s.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(s.row_text(1, 1, 11), "hello there");
  EXPECT_EQ(s.row_text(5, 1, 13), "[hello there]");
}

TEST(Harness, ALongWriteIsDeliveredWhole) {
  TerminalSession s;
  // Raw mode delivers the bytes without waiting for a newline. With bs=1 a short read cannot use
  // up more than one byte of the count.
  ASSERT_TRUE(s.start(shell("stty raw -echo; n=$(dd bs=1 count=3000 2>/dev/null | wc -c); stty sane; "
                            "printf '\\033[3;1Hgot %s' $n")));
  // The script prints nothing before it reads, so this quiet time is what lets stty take effect
  // before the typing.
  ASSERT_TRUE(s.wait_quiet(300));
  s.send(std::string(3000, 'q'));
  ASSERT_TRUE(s.wait_exit().has_value());
  EXPECT_EQ(s.row_text(3, 1, 9), "got 3000 ");
}

TEST(Harness, ExitCodesAndTheKillOnTimeout) {
  {
    TerminalSession s;
    ASSERT_TRUE(s.start(shell("exit 3")));
    auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code(), 3);
  }
  {
    TerminalSession s;
    ASSERT_TRUE(s.start(shell("sleep 30")));
    // Quiet alone is no failure, since sleep writes nothing; it fails only if the child has also
    // ended.
    EXPECT_FALSE(s.wait_quiet(100, 300) && !s.running());
    EXPECT_FALSE(s.wait_exit(300).has_value());  // killed
    EXPECT_FALSE(s.running());
  }
  {
    TerminalSession s;
    ASSERT_TRUE(s.start(shell("sleep 30")));
    s.signal(SIGTERM);
    auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->killed_by_signal());
  }
}

TEST(Harness, EnvironmentAndWorkingDirectory) {
  // Set in the test's own process so that there is an inherited variable to remove.
  // ${QM_HARNESS_GONE-unset} prints "unset" only if the variable is absent, not if it is empty.
  setenv("QM_HARNESS_GONE", "still here", 1);
  Launch launch = shell("printf '%s|%s|%s' \"$QM_HARNESS_SET\" \"${QM_HARNESS_GONE-unset}\" \"$(pwd)\"");
  launch.set_environment = {{"QM_HARNESS_SET", "bar"}};
  launch.unset_environment = {"QM_HARNESS_GONE"};
  launch.working_directory = "/tmp";
  TerminalSession s;
  run_to_end(s, launch);
  unsetenv("QM_HARNESS_GONE");
  EXPECT_EQ(s.row_text(1, 1, 16), "bar|unset|/tmp  ");
}

TEST(Harness, RedirectedHandlesKeepThePtyAsControllingTerminal) {
  qm::testing::ScratchFolder dir{"qm-harness"};
  dir.write("in.txt", "from the file\n");
  // /dev/tty opens the controlling terminal wherever the standard handles point, so these messages
  // reach the screen while cat's output goes to the file.
  Launch launch = shell("cat; [ -t 0 ] || echo 'input not a tty' > /dev/tty; [ -t 2 ] && echo 'tty ok' > /dev/tty");
  launch.input_file = dir.file("in.txt");
  launch.output_file = dir.file("out.txt");
  TerminalSession s;
  run_to_end(s, launch);
  EXPECT_EQ(dir.read("out.txt"), "from the file\n");
  EXPECT_EQ(s.row_text(1, 1, 15), "input not a tty");
  EXPECT_EQ(s.row_text(2, 1, 6), "tty ok");
}

TEST(Harness, TerminalModesBeforeAndAfterAreCompared) {
  {
    TerminalSession s;
    run_to_end(s, shell("true"));
    EXPECT_EQ(modes_difference(s.modes_before(), s.modes_now()), "");
  }
  {
    TerminalSession s;
    // Modes belong to the terminal, not the process, so they outlast the shell. ECHO and ICANON
    // are bits of c_lflag.
    run_to_end(s, shell("stty -echo -icanon min 0"));
    std::string difference = modes_difference(s.modes_before(), s.modes_now());
    EXPECT_NE(difference.find("c_lflag"), std::string::npos) << difference;
  }
}

// The sorter of terminal bytes the output tests rely on: the painter's
// vocabulary passes, everything else is reported.
TEST(Harness, ForeignTerminalBytesAreFound) {
  struct Case {
    std::string_view bytes;
    bool foreign;
  };
  // Near pairs mark the border: ESC ( B passes but ESC ( 0 does not, and ESC [ c passes but ESC [
  // 0 c does not. Sequences cut short count as foreign. "\x1b" "c" is split because the hex escape
  // would otherwise swallow the c.
  const Case cases[] = {
      {"\x1b[0;37;40m\x1b[r\x1b[H\x1b[2J\x1b[97;44m KVR\x1b[3;5H\x1b[K\x1b[12X\x1b[5b", false},
      {"\x1b[?25l\x1b[?25h\x1b[3 q\x1b[0 q\r\n\b\a", false},
      {"\x1bP$q q\x1b\\\x1b(B\x1b[m\x0f", false},
      {"\x1b]11;?\x1b\\\x1b]4;9;?\x1b\\\x1b[c", false},
      {"\xe2\x96\x91\xc3\xa9 text \xf0\x9f\x98\x80", false},
      {"\x1b[?1049h", true},      {"\x1b[?1000h", true},       {"\x1b]0;title\a", true},
      {"\x1b" "P+q544e\x1b\\", true}, {"\x1b" "c", true},          {"\x1b(0", true},
      {"\x1b[6n", true},          {"\x1b[0c", true},           {"\x1b[>c", true},
      {"\x1b[4h", true},          {"\x0e", true},              {"\t", true},
      {"\x7f", true},             {"\x9b", true},              {"\xc2\x9b", true},
      {"\x1b[", true},            {"\xe2\x96", true},        {"\x1bP$q m\x1b\\", true},
  };
  for (const Case& c : cases) {
    // PrintToString escapes the control bytes, so a failure message does not act on the terminal
    // showing it.
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(!foreign_bytes(c.bytes).empty(), c.foreign);
  }
}

}  // namespace
}  // namespace e2e
