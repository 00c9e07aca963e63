// A scripted platform for unit tests: keys and input bytes are queued by the
// test, everything written is recorded in order.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/errors.h"
#include "platform/platform.h"
#include "platform/text/last_line.h"

namespace qm::testing {

class FakePlatform : public Platform {
 public:
  // What the test sets up.
  SystemVersion version{7, 0};
  std::vector<DosError> memory_answers;  // codes for successive resize_memory calls
  uint32_t memory_largest = 0x8000;
  bool stdin_console = true;
  bool stdout_console = true;
  std::vector<std::string> env;
  std::deque<Key> keys;             // read_key pops; empty: terminal gone
  std::deque<int> input_bytes;      // read_input_byte pops; empty: -1
  int keys_waiting_override = -1;   // >= 0 forces key_waiting's answer
  std::map<std::string, OpenOutcome> files;  // by name; others: file_not_found
  ProgramOutcome program_outcome{};
  std::string program_output;       // fed through write_to_console while it "runs"
  // One command's own outcome and output, by its command line (what follows
  // "/C"); a line without a script of its own gets the two above.
  struct ScriptedProgram {
    ProgramOutcome outcome{};
    std::string output;
  };
  std::map<std::string, ScriptedProgram> scripted_programs;
  // The stop switch: an outside stop request arrives while the program waits
  // in the named call, once the queued keys or input bytes are used up; that
  // call then returns as the platform's waits do on a stop.
  enum class StopDuring { never, key_read, input_read, program_run };
  StopDuring stop_during = StopDuring::never;
  bool stop = false;                // what stop_requested() reports

  // What the test reads back.
  VideoMemory memory;
  std::string standard_output;      // write_text_to_standard_output and redirected console output
  std::string handle_writes;        // write_to_handle
  std::string console_bytes;        // write_to_console, whatever the destination
  std::vector<std::string> events;  // takeover, flush, restore..., in order
  Platform::CursorAtEnd cursor_at_end = Platform::CursorAtEnd::where_it_is;  // at the last hand-back
  std::vector<std::vector<std::string>> programs_run;
  std::vector<int> open_handles;
  int next_handle = 10;
  TerminalModes current_modes{};

  FakePlatform() { current_modes.known = true; current_modes.modes.c_lflag = 1; }

  SystemVersion system_version() override { return version; }
  DosError resize_memory(uint32_t paragraphs, uint32_t* largest) override {
    *largest = memory_largest;
    if (memory_answers.empty())
      return paragraphs > memory_largest ? DosError::not_enough_memory : DosError::none;
    DosError code = memory_answers.front();
    memory_answers.erase(memory_answers.begin());
    return code;
  }
  bool is_console(int handle) override { return handle == 0 ? stdin_console : stdout_console; }
  const std::vector<std::string>& environment() override { return env; }
  void write_to_handle(int, std::string_view bytes) override { handle_writes += bytes; }

  TerminalModes read_terminal_modes() override { return current_modes; }
  void enter_raw_modes() override { events.push_back("raw modes"); }
  void restore_terminal_modes(const TerminalModes& s) override {
    events.push_back("modes restored " + std::to_string(s.modes.c_lflag));
  }

  VideoMemory& video() override { return memory; }
  void take_over_display() override { events.push_back("takeover"); }
  void hand_back_display(CursorAtEnd cursor) override {
    events.push_back("hand back");
    cursor_at_end = cursor;
  }
  void flush_display() override {}
  void write_to_console(std::string_view bytes) override {
    console_bytes += bytes;
    if (!stdout_console) { standard_output += bytes; return; }
    for (unsigned char b : bytes) put_console_byte(b);
  }
  void write_text_to_standard_output(std::string_view bytes) override { standard_output += bytes; }
  bool output_on_line_terminal() override { return on_line_terminal; }
  void write_echo(std::string_view bytes) override { standard_output += bytes; }
  bool on_line_terminal = false;

  std::optional<Key> read_key() override {
    if (keys.empty() && stop_during == StopDuring::key_read) stop = true;
    if (stop || keys.empty()) return std::nullopt;
    Key k = keys.front();
    keys.pop_front();
    return k;
  }
  bool key_waiting() override {
    if (keys_waiting_override >= 0) return keys_waiting_override != 0;
    return !keys.empty();
  }
  void discard_typeahead() override { events.push_back("discard"); discarded += keys.size(); keys.clear(); }
  size_t discarded = 0;
  int read_input_byte() override {
    if (input_bytes.empty() && stop_during == StopDuring::input_read) stop = true;
    if (stop || input_bytes.empty()) return -1;
    int b = input_bytes.front();
    input_bytes.pop_front();
    return b;
  }
  void pause_milliseconds(int) override { events.push_back("pause"); }
  bool stop_requested() override { return stop; }

  OpenOutcome open_for_reading(const std::string& name) override {
    auto it = files.find(name);
    OpenOutcome o = it == files.end() ? OpenOutcome{-1, DosError::file_not_found} : it->second;
    if (o.handle >= 0) { o.handle = next_handle++; open_handles.push_back(o.handle); }
    return o;
  }
  FolderState folder_state(const std::string& name) override {
    folders_asked.push_back(name);
    auto it = folder_states.find(name);
    return it == folder_states.end() ? FolderState::not_judged : it->second;
  }
  std::map<std::string, FolderState> folder_states;
  std::vector<std::string> folders_asked;
  bool set_device_raw(int) override { return raw_allowed; }
  bool raw_allowed = true;
  void close_handle(int handle) override {
    std::erase(open_handles, handle);
  }

  ProgramOutcome run_program(const std::string& path,
                             const std::vector<std::string>& arguments) override {
    std::vector<std::string> call{path};
    call.insert(call.end(), arguments.begin(), arguments.end());
    programs_run.push_back(call);
    if (stop_during == StopDuring::program_run) stop = true;
    if (stop) return ProgramOutcome{DosError::none, -1};
    ScriptedProgram run{program_outcome, program_output};
    if (arguments.size() == 2) {
      auto it = scripted_programs.find(arguments[1]);
      if (it != scripted_programs.end()) run = it->second;
    }
    if (run.outcome.start_error == DosError::none) write_to_console(run.output);
    // Its last lines are seen where its output passes through the platform:
    // on the screen and on a line terminal, not into redirected output.
    if (run.outcome.start_error == DosError::none && (stdout_console || on_line_terminal) &&
        run.outcome.last_lines.empty())
      run.outcome.last_lines = last_lines_of(run.output);
    return run.outcome;
  }
  std::string default_interpreter() override { return "/fake/quillmod-command"; }

  // A plain teletype on the video memory: enough for the reports' bytes.
  // Like the console output, it never leaves a wrap pending.
  void put_console_byte(unsigned char b) {
    auto& m = memory;
    m.cursor_wrap_pending = false;
    if (b == '\r') { m.cursor_column = 1; return; }
    if (b == '\n') {
      if (m.cursor_row == kScreenRows) m.scroll_up(1, kScreenRows, 0x07);
      else ++m.cursor_row;
      return;
    }
    if (b == 7) { m.ring_bell(); return; }
    m.at(m.cursor_row, m.cursor_column) = Cell{b, 0x07};
    if (++m.cursor_column > kScreenColumns) {
      m.cursor_column = 1;
      if (m.cursor_row == kScreenRows) m.scroll_up(1, kScreenRows, 0x07);
      else ++m.cursor_row;
    }
  }

  // The characters of one screen row, columns first..last.
  std::string row_text(int row, int first = 1, int last = kScreenColumns) const {
    std::string s;
    for (int c = first; c <= last; ++c) s += static_cast<char>(memory.at(row, c).character);
    return s;
  }
};

// The number of the error that `f` raises, or 0.
template <typename F>
int error_raised_by(F&& f) {
  try {
    f();
  } catch (const ProgramError& e) {
    return e.number;
  }
  return 0;
}

}  // namespace qm::testing
