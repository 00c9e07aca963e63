// The bytes the installer sends for what an operator does, on the fixed
// 80x25 pseudo-terminal (TERM=xterm-256color unless a test names another
// terminal and how it answers): the first paint, the scripted run to the
// end of a successful copy, the settings redisplay, and the line editor's
// echo for a key at the question, an erase, a paste and a key at column 80.
// Shared by the byte-budget tests and the benchmarks. Header-only.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "e2e/harness.h"
#include "platform/terminal/line_speed.h"
#include "platform/terminal/terminal_questions.h"
#include "vterm_screen.h"

namespace e2e::wire {

inline constexpr std::string_view kFirstQuestion = "Does this look correct? (Y/N):";
inline constexpr std::string_view kSecondQuestion = "Does this look correct now? (Y/N):";
inline constexpr double kSlowLineBaud = 9600.0;

inline double seconds_at_9600(std::size_t bytes) {
  return static_cast<double>(bytes) * static_cast<double>(qm::kBitsPerSerialByte) / kSlowLineBaud;
}

// The terminal the bytes are counted on: its type, how it answers the
// program's questions, and what kind of terminal libvterm plays.
struct WireTerminal {
  std::string term = "xterm-256color";
  AnswerScript answers;
  qm::testing::EmulatedTerminal kind;
};

// The default background as a terminal reports it.
inline std::string reported(std::string_view colour) { return "rgb:" + std::string(colour); }

// A session on that terminal.
inline void set_up(TerminalSession& session, const WireTerminal& terminal) {
  session.emulate(terminal.kind);
  session.answer_with(terminal.answers);
}

// The installer with its drive C: inside `folder`, started there.
inline Launch launch_in(const std::filesystem::path& folder,
                        std::string term_type = "xterm-256color") {
  Launch launch;
  launch.program = QM_INSTALLER_PATH;
  launch.working_directory = folder.string();
  std::filesystem::create_directories(folder / "drive_c");
  launch.set_environment = {{"TERM", std::move(term_type)},
                            {"LANG", "C.UTF-8"},
                            {"LC_ALL", "C.UTF-8"},
                            {"DOS_DRIVE_C", (folder / "drive_c").string()}};
  launch.unset_environment = {"COMSPEC", "NO87", "NO_COLOR"};
  return launch;
}

// The demo package in `folder`, with the folders of the default settings on
// its drive C:, so that the bundled interpreter copies all seven files.
inline bool lay_out_demo_package(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(QM_DEMO_PACKAGE_PATH, ec))
    std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing, ec);
  std::filesystem::create_directories(folder / "drive_c" / "VBBS" / "TXT", ec);
  std::filesystem::create_directories(folder / "drive_c" / "VBBS" / "V", ec);
  return !ec;
}

inline bool question_at(const TerminalSession& term, int row, std::string_view question) {
  const int column = static_cast<int>(question.size()) + 1;
  return term.row_text(row, 1, column - 1) == question && term.cursor_visible() &&
         term.cursor_row() == row && term.cursor_col() == column;
}

// The keypad-transmit mode switches of the xterm family (smkx, rmkx).
inline constexpr std::string_view kKeypadOn = "\x1b[?1h\x1b=";
inline constexpr std::string_view kKeypadOff = "\x1b[?1l\x1b>";

// The bytes that paint, of the output from the program's start: without
// the line feeds that push the shell's lines into the scrollback before the
// first clearing, without the questions to the terminal (its cursor style,
// its background, its cursor colour, its colour 9, its device attributes) and without the
// keypad-transmit mode switches, a fixed few dozen bytes that a terminal
// gets once.
inline std::size_t painted_bytes(std::string_view output) {
  std::string rest(output);
  for (std::string_view fixed :
       {qm::kCursorStyleRequest, qm::kBackgroundRequest, qm::kCursorColourRequest,
        qm::kPaletteColour9Request, qm::kVersionRequest, qm::kDeviceAttributesRequest, kKeypadOn,
        kKeypadOff})
    for (std::size_t at = rest.find(fixed); at != std::string::npos; at = rest.find(fixed))
      rest.erase(at, fixed.size());
  const std::string scrollback(kRows, '\n');
  if (rest.starts_with(scrollback)) rest.erase(0, scrollback.size());
  return rest.size();
}

// Waits for the cursor to rest at (row, column), shown, with nothing more
// arriving.
inline bool cursor_rests_at(TerminalSession& term, int row, int column) {
  bool there = term.wait_until([&] {
    return term.cursor_visible() && term.cursor_row() == row && term.cursor_col() == column;
  });
  term.wait_quiet(100);
  return there && term.cursor_row() == row && term.cursor_col() == column;
}

// The bytes from here on.
class Counter {
 public:
  explicit Counter(const TerminalSession& term) : term_(term), from_(term.output().size()) {}
  std::string bytes() const { return term_.output().substr(from_); }
  std::size_t count() const { return term_.output().size() - from_; }

 private:
  const TerminalSession& term_;
  std::size_t from_;
};

// Starts the installer and waits for the first question, cursor shown.
inline bool start_at_first_question(TerminalSession& term, const Launch& launch) {
  if (!term.start(launch)) return false;
  bool asked = term.wait_until([&] { return question_at(term, 10, kFirstQuestion); });
  term.wait_quiet(100);
  return asked && question_at(term, 10, kFirstQuestion);
}

struct ScriptedRun {
  bool completed = false;
  // Bytes that paint (painted_bytes).
  std::size_t first_paint = 0;  // up to the first question, cursor shown
  std::size_t whole_run = 0;    // from the start to the program's end
  std::size_t copy_phase = 0;   // from the Enter after y to the end
  std::string output;
};

// y, Enter, the seven copies by the bundled interpreter, to the end.
inline ScriptedRun scripted_run(const std::filesystem::path& folder,
                                const WireTerminal& terminal = {}) {
  ScriptedRun run;
  if (!lay_out_demo_package(folder)) return run;
  TerminalSession term;
  set_up(term, terminal);
  if (!start_at_first_question(term, launch_in(folder, terminal.term))) return run;
  run.first_paint = painted_bytes(term.output());
  term.send("y");
  term.wait_until([&] { return term.cursor_col() == 32; });
  term.wait_quiet(100);
  Counter copy(term);
  term.send("\r");
  std::optional<ExitStatus> status = term.wait_exit(30000);
  run.copy_phase = copy.count();
  run.whole_run = painted_bytes(term.output());
  run.output = term.output();
  run.completed = status && status->exited() && status->code() == 0 &&
                  term.row_text(13, 1, 9) == "All Done!";
  return run;
}

struct SettingsRedisplay {
  bool completed = false;
  std::size_t bytes = 0;  // from the Enter of the fourth field to the second question
  std::string output;
};

// Settings as an operator may type them: a system name of its own, the
// default folders.
inline const std::string kRetypedSettings[4] = {"Quiet Harbour", "C:\\VBBS\\TXT", "C:\\VBBS\\V",
                                                "C:\\VBBS"};

// n, then the four settings typed anew, and the screen redrawn with them up
// to the second question.
inline SettingsRedisplay settings_redisplay(const std::filesystem::path& folder,
                                            const std::string (&values)[4],
                                            const WireTerminal& terminal = {}) {
  SettingsRedisplay result;
  TerminalSession term;
  set_up(term, terminal);
  if (!start_at_first_question(term, launch_in(folder, terminal.term))) return result;
  term.send("n\r");
  for (int field = 0; field < 4; ++field) {
    if (!cursor_rests_at(term, 5 + field, 29)) return result;
    term.send(values[field]);
    term.wait_quiet(100);
    if (field == 3) break;
    term.send("\r");
  }
  Counter counter(term);
  term.send("\r");
  bool asked = term.wait_until([&] { return question_at(term, 10, kSecondQuestion); });
  term.wait_quiet(100);
  result.completed = asked && question_at(term, 10, kSecondQuestion);
  result.bytes = counter.count();
  result.output = counter.bytes();
  return result;
}

struct EntryEcho {
  bool completed = false;
  std::size_t key_at_question = 0;  // the first key typed at the question
  std::size_t erase_40 = 0;         // Esc on an entry of 40 characters
  std::size_t paste_255 = 0;        // 255 characters arriving at once
  std::size_t key_at_80 = 0;        // one key typed at column 80
  std::string first_key_bytes, erase_bytes, paste_bytes, key_bytes;
};

// At the first question (typing from column 31 of row 10).
inline EntryEcho entry_echo(const std::filesystem::path& folder,
                            const WireTerminal& terminal = {}) {
  EntryEcho echo;
  TerminalSession term;
  set_up(term, terminal);
  if (!start_at_first_question(term, launch_in(folder, terminal.term))) return echo;

  Counter first_key(term);
  term.send("e");
  if (!cursor_rests_at(term, 10, 32)) return echo;
  echo.key_at_question = first_key.count();
  echo.first_key_bytes = first_key.bytes();
  term.send(std::string(39, 'e'));
  if (!cursor_rests_at(term, 10, 71)) return echo;
  Counter erase(term);
  term.send("\x1b");
  if (!cursor_rests_at(term, 10, 31)) return echo;
  echo.erase_40 = erase.count();
  echo.erase_bytes = erase.bytes();

  Counter paste(term);
  term.send(std::string(255, 'p'));
  // 50 characters on row 10, 80 on rows 11 and 12, 45 on row 13.
  if (!cursor_rests_at(term, 13, 46)) return echo;
  echo.paste_255 = paste.count();
  echo.paste_bytes = paste.bytes();

  term.send("\x1b");
  if (!cursor_rests_at(term, 10, 31)) return echo;
  term.send(std::string(49, 'k'));
  if (!cursor_rests_at(term, 10, 80)) return echo;
  Counter key(term);
  term.send("K");
  if (!cursor_rests_at(term, 11, 1)) return echo;
  echo.key_at_80 = key.count();
  echo.key_bytes = key.bytes();
  echo.completed = term.row_text(10, 80, 80) == "K";
  return echo;
}

}  // namespace e2e::wire
