// The platform on Linux: the controlling terminal painted from the video
// memory, keys decoded from what the terminal sends, files on the host file
// system, commands run on a pseudo-terminal of their own.
#pragma once

#include <signal.h>

#include <string>
#include <vector>

#include "platform/text/charset.h"
#include "platform/emulated_console/console_output.h"
#include "platform/terminal/keyboard.h"
#include "platform/painting/painter.h"
#include "platform/platform.h"
#include "platform/programs/process_runner.h"
#include "platform/text/stream_filter.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_questions.h"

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
  const std::vector<std::string>& environment() override { return environment_; }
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
  bool shows_lines_only() override { return stream_on_standard_output(); }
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
  void adopt_terminal_line();
  std::string terminal_name();  // TERM; "" when it is not set
  // The terminal is ours and still there: keys can be read from it.
  bool terminal_usable() const { return taken_over_ && terminal_.is_open() && !terminal_.gone(); }
  // It is also painted from the video memory; a terminal without cursor
  // addressing gets the program's text as a stream instead, as if standard
  // output were redirected.
  bool painting() const { return terminal_usable() && painter_.caps().addressable; }
  bool stream_terminal() const { return terminal_usable() && !painter_.caps().addressable; }
  // Standard output is that stream terminal (not a file or a pipe).
  bool stream_on_standard_output() const;
  // Bytes from outside the program (the NO87 text, a command's output) go
  // to a stream terminal only as text: no sequence, no control code but the
  // line ends and tabs, each character in the terminal's charset, one bell
  // at most for each piece.
  void write_data_to_stream(std::string_view bytes);
  void write_command_output_to_stream(std::string_view bytes);
  void end_command_output_to_stream();
  void write_to_stream_terminal(std::string_view bytes);
  // Reads the terminal's size into the painter, which then repaints
  // everything: at the take-over and, from flush_display, after a resize.
  void refresh_terminal_size();
  // Once, as the program's modes come into force: asks the terminal what
  // its entry cannot tell, waits for the fence, and gives the painter what
  // the answers show.
  void ask_terminal();
  // The emergency restore's bytes, set again whenever they change (the
  // cursor style the terminal answered with, once the keys brought it; the
  // rows painted).
  void update_emergency_restore();
  // The bytes that put back what the terminal told (its cursor style).
  std::string put_back_bytes() const;
  bool own_modes_in_force() const { return own_modes_held_ && terminal_usable(); }
  // Standard output when it is not the console. Once it refuses data (its
  // reader gone, a full disk, a closed descriptor) the rest is dropped and
  // the operator is told once, on standard error; the run goes on.
  void write_bytes_to_standard_output(std::string_view bytes);
  // True once standard output refuses data; a pipe whose reader has gone
  // is noticed before anything more is written to it.
  bool standard_output_refused();
  void tell_standard_output_lost();
  // `on_a_line_of_its_own`: first to column 1 of the next row.
  void write_loss_line(bool on_a_line_of_its_own = false);
  // The operator's modes as they stand: the terminal's, or while the
  // program's own hold the terminal, what was restored for the programs.
  std::optional<termios> operator_modes() const;
  // From flush_display: a stop of the job hands the terminal back while it
  // lasts; after any stop the screen is repainted whole.
  void attend_to_job_control();

  VideoMemory video_;
  // What the terminal shows glyphs with and sends characters in; chosen
  // when the display is taken over.
  TerminalCharset charset_ = TerminalCharset::utf8();
  Terminal terminal_;
  Keyboard keyboard_{terminal_};
  TerminalQuestions questions_;
  bool questions_asked_ = false;
  Painter painter_;
  ConsoleOutput console_output_{video_};
  StreamFilter command_stream_;  // a command's output on a stream terminal
  std::vector<std::string> environment_;
  std::string interpreter_file_name_;
  bool taken_over_ = false;
  bool own_modes_held_ = false;  // the program's raw modes entered
  int standard_output_error_ = 0;  // why standard output was lost; 0 while it takes data
  bool loss_told_ = false;
  bool loss_line_due_ = false;     // held back until the terminal is the operator's again
  struct sigaction previous_pipe_action_ {};
  std::optional<termios> modes_for_programs_;
  ChildTerminal child_terminal_;
  std::string paint_buffer_;
  std::string emergency_bytes_;  // as last given to the terminal
  std::string text_before_take_over_;  // for a terminal that cannot be painted
  pid_t running_program_ = -1;  // the command under way, stopped with us
};

}  // namespace qm
