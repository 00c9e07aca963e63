#include "platform/linux_platform.h"

#include <errno.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/dos/host_files.h"
#include "platform/posix/posix_io.h"
#include "platform/text/last_line.h"

namespace qm {

namespace {

// The platform passes both of the start-up's version checks.
constexpr SystemVersion kReportedVersion{7, 10};
constexpr uint32_t kFreeParagraphs = 0x9000;

}  // namespace

LinuxPlatform::LinuxPlatform(std::string interpreter_file_name)
    : standard_output_(standard_handles_, program_invocation_short_name),
      interpreter_file_name_(std::move(interpreter_file_name)) {
  start_environment();  // the copy is taken now, before anything runs
}

LinuxPlatform::~LinuxPlatform() { hand_back_display(CursorAtEnd::where_it_is); }

SystemVersion LinuxPlatform::system_version() { return kReportedVersion; }

// Memory is the host's business: the first request of the start-up (all of
// it) is refused with the size on offer, which the second then takes.
DosError LinuxPlatform::resize_memory(uint32_t paragraphs, uint32_t* largest) {
  *largest = kFreeParagraphs;
  return paragraphs > kFreeParagraphs ? DosError::not_enough_memory : DosError::none;
}

// Output to a line terminal is treated as redirected.
bool LinuxPlatform::is_console(int handle) {
  return is_terminal(handle) && (handle == 0 || !display_.is_line_terminal());
}

bool LinuxPlatform::is_terminal(int handle) {
  return handle == 1 ? standard_output_.is_terminal() : ::isatty(handle) == 1;
}

bool LinuxPlatform::output_on_line_terminal() {
  return display_.is_line_terminal() && standard_output_.is_terminal();
}

void LinuxPlatform::write_to_handle(int handle, std::string_view bytes) {
  // What goes to the console lands in the video memory at the cursor, as it
  // did on the old console, also before the take-over: the terminal only
  // ever gets the painter's bytes, never a control sequence from the data.
  if (is_console(handle)) {
    console_output_.write(bytes);
    // Before the take-over it is not known yet whether the terminal can
    // show a screen; a line terminal gets it with the rest of the text.
    if (!display_.taken_over() && handle == 1) text_before_take_over_ += bytes;
  } else if (handle == 1 && output_on_line_terminal()) {
    line_terminal_.write_data(bytes);
  } else if (handle == 1) {
    standard_output_.write(bytes);
  } else {
    write_all(handle, bytes);
  }
}

TerminalModes LinuxPlatform::read_terminal_modes() {
  TerminalModes read;
  if (std::optional<termios> modes = display_.operator_modes()) {
    read.known = true;
    read.modes = *modes;
  }
  return read;
}

void LinuxPlatform::enter_raw_modes() { display_.enter_raw_modes(); }

void LinuxPlatform::restore_terminal_modes(const TerminalModes& saved) {
  if (saved.known) display_.restore_modes(saved.modes);
}

void LinuxPlatform::take_over_display() {
  if (display_.taken_over()) return;
  DisplaySettings settings;
  settings.term = environment_variable("TERM").value_or("");
  settings.no_colour = !environment_variable("NO_COLOR").value_or("").empty();
  settings.colour_term = environment_variable("COLORTERM").value_or("");
  if (std::optional<std::string_view> delay = environment_variable("ESCDELAY"))
    settings.escape_delay = *delay;
  settings.locale_name = locale_name_among(environment());
  settings.keys_from_terminal = ::isatty(0) == 1;
  display_.take_over(settings);
  if (int shortage = display_.terminal().descriptor_shortage()) end_without_a_terminal(shortage);
  if (display_.terminal().is_open()) standard_output_.hold_report();
  if (display_.is_line_terminal()) line_terminal_.write_data(text_before_take_over_);
  text_before_take_over_.clear();
}

// The terminal is there but cannot be opened: a run without it would show
// nothing and read no key. Nothing has been shown or changed yet, so the
// program ends at once, saying why, with a status no run of the screen ends
// with.
void LinuxPlatform::end_without_a_terminal(int errno_value) {
  std::string line = program_invocation_short_name;
  line += ": cannot open the terminal: ";
  line += std::strerror(errno_value);
  line += "\n";
  write_all(2, line);
  std::exit(kNoTerminalStatus);
}

void LinuxPlatform::hand_back_display(CursorAtEnd cursor) {
  if (!display_.taken_over()) return;
  const bool mid_row =
      display_.hand_back(cursor == CursorAtEnd::below_screen ? Painter::EndCursor::below_screen
                                                             : Painter::EndCursor::at_cursor);
  standard_output_.release_report(mid_row);
}

void LinuxPlatform::flush_display() { display_.flush(); }

void LinuxPlatform::write_to_console(std::string_view bytes) {
  if (is_console(1))
    console_output_.write(bytes);
  else if (output_on_line_terminal())
    line_terminal_.write_data(bytes);
  else
    standard_output_.write(bytes);
}

// The program's text as lines, in PC codes.
void LinuxPlatform::write_echo(std::string_view bytes) { line_terminal_.write_echo(bytes); }

void LinuxPlatform::write_text_to_standard_output(std::string_view bytes) {
  if (output_on_line_terminal())
    line_terminal_.write_text(bytes);
  else
    standard_output_.write(bytes);
}

std::optional<Key> LinuxPlatform::read_key() { return display_.read_key(); }

bool LinuxPlatform::key_waiting() { return display_.key_waiting(); }

void LinuxPlatform::discard_typeahead() { display_.discard_typeahead(); }

int LinuxPlatform::read_input_byte() { return display_.read_byte_of(0); }

void LinuxPlatform::pause_milliseconds(int ms) {
  flush_display();
  timespec pause{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

bool LinuxPlatform::stop_requested() { return display_.stop_requested(); }

OpenOutcome LinuxPlatform::open_for_reading(const std::string& name) { return open_dos_file(name); }

FolderState LinuxPlatform::folder_state(const std::string& name) { return dos_folder_state(name); }

// Reads and writes on Linux are never cooked by a device's mode, so there is
// nothing to switch; a package file that is someone's terminal keeps its
// modes.
bool LinuxPlatform::set_device_raw(int) { return true; }

void LinuxPlatform::close_handle(int handle) { close_fd(handle); }

// On a line terminal the command gets a terminal of its own too, and its
// output reaches the operator's only through the filter; a redirected
// handle stays the command's as it is.
void LinuxPlatform::give_console_handles(ChildConsole& child) {
  const bool line_terminal = display_.is_line_terminal();
  for (int handle = 0; handle < 3; ++handle)
    child.console_handles[handle] = is_console(handle) || (line_terminal && is_terminal(handle));
  // What the program would write there is dropped as the rest is.
  child.discarded_handles[1] = !child.console_handles[1] && standard_output_.refused();
}

ProgramOutcome LinuxPlatform::run_program(const std::string& path,
                                          const std::vector<std::string>& arguments) {
  flush_display();
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  ChildConsole child;
  std::optional<termios> modes = display_.operator_modes();
  display_.lend_to_program(child);
  if (modes) child.modes = &*modes;
  child.terminal = &child_terminal_;
  child.environment = &environment();
  give_console_handles(child);
  const bool line_terminal = display_.is_line_terminal();
  // A line terminal has no screen the echo could disturb, and shows the
  // operator what they type to a command that asks.
  child.echo = line_terminal;
  // What it says last is kept, to name as its reason if it fails.
  LastLines last_lines;
  child.on_output = [this, &last_lines, line_terminal](std::string_view bytes) {
    last_lines.feed(bytes);
    if (line_terminal)
      line_terminal_.write_command_output(bytes);
    else
      console_output_.write_stream(bytes);
  };
  if (!line_terminal) child.answerback = [this] { return console_output_.take_answers(); };
  child.on_idle = [this] { flush_display(); };

  const bool raw_for_program = display_.enter_raw_for_program();
  ProgramOutcome outcome = run_program_on_console(path, argv, child);
  if (line_terminal)
    line_terminal_.end_command_output();
  else
    console_output_.end_stream();
  display_.program_ended(raw_for_program, modes);
  outcome.last_lines = last_lines.finish();
  return outcome;
}

std::string LinuxPlatform::default_interpreter() {
  return folder_of_own_executable() + "/" + interpreter_file_name_;
}

}  // namespace qm
