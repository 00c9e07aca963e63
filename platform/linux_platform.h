// The platform on Linux: the controlling terminal painted from the video
// memory, keys decoded from what the terminal sends, files on the host file
// system, commands run on a pseudo-terminal of their own. It only joins the
// parts that do each job: the display, standard output and the line
// terminal, the console output, the host files and the process runner.
#pragma once

#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/emulated_console/console_output.h"
#include "platform/output/line_terminal.h"
#include "platform/output/standard_output.h"
#include "platform/platform.h"
#include "platform/programs/process_runner.h"

namespace qm {

class LinuxPlatform : public Platform {
 public:
  // `interpreter_file_name`: the interpreter that stands in when COMSPEC is
  // not set, found in the folder of the running program.
  explicit LinuxPlatform(std::string interpreter_file_name);
  ~LinuxPlatform() override;

  SystemVersion system_version() override;
  DosError resize_memory(uint32_t paragraphs, uint32_t* largest) override;
  bool is_console(int handle) override;
  const std::vector<std::string>& environment() override { return start_environment(); }
  void write_to_handle(int handle, std::string_view bytes) override;

  TerminalModes read_terminal_modes() override;
  void enter_raw_modes() override;
  void restore_terminal_modes(const TerminalModes& setting) override;

  VideoMemory& video() override { return video_; }
  void take_over_display() override;
  void hand_back_display(CursorAtEnd cursor) override;
  void flush_display() override;
  void write_to_console(std::string_view bytes) override;
  void write_text_to_standard_output(std::string_view bytes) override;
  bool output_on_line_terminal() override;
  void write_echo(std::string_view bytes) override;

  std::optional<Key> read_key() override;
  bool key_waiting() override;
  void discard_typeahead() override;
  int read_input_byte() override;
  void pause_milliseconds(int ms) override;
  bool stop_requested() override;

  OpenOutcome open_for_reading(const std::string& name) override;
  FolderState folder_state(const std::string& name) override;
  bool set_device_raw(int handle) override;
  void close_handle(int handle) override;

  ProgramOutcome run_program(const std::string& path,
                             const std::vector<std::string>& arguments) override;
  std::string default_interpreter() override;

 private:
  // The status of an end before anything was shown, for want of descriptors
  // to open the terminal with.
  static constexpr int kNoTerminalStatus = 71;  // EX_OSERR
  [[noreturn]] void end_without_a_terminal(int errno_value);
  // Standard output's answer decided at the start, the others' as they are.
  bool is_terminal(int handle);
  // Which of the standard handles are the console for a command.
  void give_console_handles(ChildConsole& child);

  VideoMemory video_;
  Display display_{video_};
  HostStandardHandles standard_handles_;
  StandardOutput standard_output_;
  LineTerminal line_terminal_{standard_output_, display_.terminal(), display_.charset()};
  ConsoleOutput console_output_{video_};
  ChildTerminal child_terminal_;
  std::string interpreter_file_name_;
  std::string text_before_take_over_;  // for a line terminal
};

}  // namespace qm
