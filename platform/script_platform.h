// The platform of an install without the screen (--yes, --check): no
// terminal is taken and standard input is never read; the program's text
// goes to standard output as plain lines in the locale's charset; files are
// the host's, and commands run on a terminal of their own, standard input
// the null device, their output kept only for its last lines.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/environment.h"
#include "platform/programs/process_runner.h"
#include "platform/text/charset.h"

namespace qm {

class ScriptPlatform : public Platform {
 public:
  // `interpreter_file_name`: the interpreter that stands in when COMSPEC is
  // not set, found in the folder of the running program.
  explicit ScriptPlatform(std::string interpreter_file_name);

  // The locale's charset, which the values given and the lines written are in.
  const TerminalCharset& charset() const { return charset_; }

  SystemVersion system_version() override;
  DosError resize_memory(uint32_t paragraphs, uint32_t* largest) override;
  bool is_console(int) override { return false; }
  const std::vector<std::string>& environment() override { return start_environment(); }
  // The NO87 text and the like are not among the plain lines.
  void write_to_handle(int, std::string_view) override {}

  TerminalModes read_terminal_modes() override { return {}; }
  void enter_raw_modes() override {}
  void restore_terminal_modes(const TerminalModes&) override {}

  VideoMemory& video() override { return video_; }
  void take_over_display() override {}
  void hand_back_display(CursorAtEnd) override {}
  void flush_display() override {}
  void write_to_console(std::string_view) override {}
  // PC codes with LF line ends, written in the locale's charset.
  void write_text_to_standard_output(std::string_view bytes) override;
  bool output_on_line_terminal() override { return false; }
  void write_echo(std::string_view) override {}

  std::optional<Key> read_key() override { return std::nullopt; }
  bool key_waiting() override { return false; }
  void discard_typeahead() override {}
  int read_input_byte() override { return -1; }
  void pause_milliseconds(int) override {}
  // A signal ends this mode as its default action does.
  bool stop_requested() override { return false; }

  OpenOutcome open_for_reading(const std::string& name) override;
  FolderState folder_state(const std::string& name) override;
  bool set_device_raw(int) override { return true; }
  void close_handle(int handle) override;

  ProgramOutcome run_program(const std::string& path,
                             const std::vector<std::string>& arguments) override;
  std::string default_interpreter() override;

 private:
  VideoMemory video_;  // the console's cells, never shown
  ChildTerminal child_terminal_;
  std::string interpreter_file_name_;
  TerminalCharset charset_;
};

}  // namespace qm
