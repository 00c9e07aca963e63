// What the installer sends for what an operator does, on the fixed 80x25
// xterm-256color pseudo-terminal, held to budgets: byte counts on a fixed
// terminal are deterministic. The same figures, with the seconds they take
// at 9600 baud, are in the benchmarks.
#include "e2e/wire_bytes.h"

#include "e2e/installer_session.h"
#include "readable_bytes.h"

namespace e2e {
namespace {

using qm::testing::readable;

using WireBytes = InstallerTest;

// y, Enter and the seven copies of the demo package by the bundled
// interpreter: the first paint, the whole run and the copy phase.
TEST_F(WireBytes, ScriptedRun) {
  if (access(QM_COMMAND_PATH, X_OK) != 0) GTEST_SKIP() << "no interpreter at " << QM_COMMAND_PATH;
  wire::ScriptedRun run = wire::scripted_run(folder.path());
  ASSERT_TRUE(run.completed) << readable(run.output);
  EXPECT_LE(run.first_paint, 427u);
  EXPECT_LE(run.whole_run, 1350u) << readable(run.output);
  EXPECT_LE(run.copy_phase, 880u) << readable(run.output);
}

// The four settings typed anew: the screen shows them and asks again.
TEST_F(WireBytes, SettingsRedisplay) {
  wire::SettingsRedisplay redisplay =
      wire::settings_redisplay(folder.path(), wire::kRetypedSettings);
  ASSERT_TRUE(redisplay.completed) << readable(redisplay.output);
  EXPECT_LE(redisplay.bytes, 130u) << readable(redisplay.output);
}

// The line editor's echo: an erase of the whole entry is an erase and a
// move, a paste one stream of its characters, a key at column 80 the
// character and the step to the next row.
TEST_F(WireBytes, EntryEcho) {
  wire::EntryEcho echo = wire::entry_echo(folder.path());
  ASSERT_TRUE(echo.completed);
  EXPECT_LE(echo.erase_40, 12u) << readable(echo.erase_bytes);
  EXPECT_LE(echo.paste_255, 258u) << readable(echo.paste_bytes);
  EXPECT_LE(echo.key_at_80, 3u) << readable(echo.key_bytes);
}

}  // namespace
}  // namespace e2e
