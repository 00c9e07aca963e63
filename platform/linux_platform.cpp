#include "platform/linux_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <utility>

#include "platform/dos/host_files.h"
#include "platform/posix/posix_io.h"
#include "platform/programs/process_runner.h"
#include "platform/text/last_line.h"

namespace qm {

namespace {

// The platform passes both of the start-up's version checks.
constexpr SystemVersion kReportedVersion{7, 10};
constexpr uint32_t kFreeParagraphs = 0x9000;

// A standard handle that is closed gets /dev/null, so that no descriptor
// opened later (the terminal, a probed file) takes its number and passes
// for it. True for each that was closed.
std::array<bool, 3> occupy_closed_standard_handles() {
  std::array<bool, 3> closed{};
  for (int handle = 0; handle < 3; ++handle) {
    if (::fcntl(handle, F_GETFD) != -1 || errno != EBADF) continue;
    closed[handle] = true;
    int fd = ::open("/dev/null", O_RDWR);
    if (fd >= 0 && fd != handle) {
      ::dup2(fd, handle);
      ::close(fd);
    }
  }
  return closed;
}

std::string folder_of_own_executable() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string text(path, static_cast<size_t>(n));
  size_t slash = text.rfind('/');
  return slash == std::string::npos ? "." : text.substr(0, slash);
}

}  // namespace

LinuxPlatform::LinuxPlatform(std::string interpreter_file_name)
    : interpreter_file_name_(std::move(interpreter_file_name)) {
  environment_ = process_environment();
  keyboard_.before_wait = [this] { flush_display(); };
  keyboard_.set_questions(questions_);
  if (occupy_closed_standard_handles()[1]) standard_output_error_ = EBADF;  // told at the first write
  // A write to a pipe whose reader has gone fails instead of ending the
  // program. The programs it runs get the default action back.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &previous_pipe_action_);
}

LinuxPlatform::~LinuxPlatform() {
  hand_back_display(CursorAtEnd::where_it_is);
  ::sigaction(SIGPIPE, &previous_pipe_action_, nullptr);
}

SystemVersion LinuxPlatform::system_version() { return kReportedVersion; }

// Memory is the host's business: the first request of the start-up (all of
// it) is refused with the size on offer, which the second then takes.
DosError LinuxPlatform::resize_memory(uint32_t paragraphs, uint32_t* largest) {
  *largest = kFreeParagraphs;
  return paragraphs > kFreeParagraphs ? DosError::not_enough_memory : DosError::none;
}

// Output to a terminal that cannot be painted is treated as redirected.
bool LinuxPlatform::is_console(int handle) {
  if (::isatty(handle) != 1) return false;
  return handle == 0 || !stream_terminal();
}

void LinuxPlatform::write_to_handle(int handle, std::string_view bytes) {
  // What goes to the console lands in the video memory at the cursor, as it
  // did on the old console, also before the take-over: the terminal only
  // ever gets the painter's bytes, never a control sequence from the data.
  if (is_console(handle)) {
    console_output_.write(bytes);
    // Before the take-over it is not known yet whether the terminal can
    // show a screen; one that cannot gets it with the rest of the text.
    if (!taken_over_ && handle == 1) text_before_take_over_ += bytes;
  } else if (handle == 1 && stream_on_standard_output()) {
    write_data_to_stream(bytes);
  } else if (handle == 1) {
    write_bytes_to_standard_output(bytes);
  } else {
    write_all(handle, bytes);
  }
}

bool LinuxPlatform::stream_on_standard_output() const {
  return stream_terminal() && ::isatty(1) == 1;
}

void LinuxPlatform::write_data_to_stream(std::string_view bytes) {
  StreamFilter filter;
  std::string text;
  filter.feed(bytes, charset_, text);
  filter.finish(charset_, text);
  if (filter.take_bell()) text += '\a';
  write_to_stream_terminal(text);
}

// A piece of the command's output, ringing once at most, as each piece is
// shown by one flush on a painted terminal.
void LinuxPlatform::write_command_output_to_stream(std::string_view bytes) {
  std::string text;
  command_stream_.feed(bytes, charset_, text);
  if (command_stream_.take_bell()) text += '\a';
  write_to_stream_terminal(text);
}

void LinuxPlatform::end_command_output_to_stream() {
  std::string text;
  command_stream_.finish(charset_, text);
  write_to_stream_terminal(text);
}

// Standard output when it is the terminal; otherwise (a command's standard
// error on it) the terminal itself.
void LinuxPlatform::write_to_stream_terminal(std::string_view bytes) {
  if (bytes.empty()) return;
  if (::isatty(1) == 1)
    write_bytes_to_standard_output(bytes);
  else
    terminal_.write_all(bytes);
}

void LinuxPlatform::write_bytes_to_standard_output(std::string_view bytes) {
  if (bytes.empty()) return;
  if (standard_output_error_ == 0) {
    standard_output_error_ = write_all(1, bytes);
    if (standard_output_error_ == 0) return;
  }
  tell_standard_output_lost();
}

bool LinuxPlatform::standard_output_refused() {
  if (standard_output_error_ == 0) {
    pollfd output{1, POLLOUT, 0};
    if (::poll(&output, 1, 0) == 1 && (output.revents & POLLERR)) standard_output_error_ = EPIPE;
  }
  if (standard_output_error_ != 0) tell_standard_output_lost();
  return standard_output_error_ != 0;
}

// Written at once, unless standard error is a terminal that is painted or
// raw: then at the hand-back, below the last screen.
void LinuxPlatform::tell_standard_output_lost() {
  if (loss_told_) return;
  loss_told_ = true;
  if (taken_over_ && terminal_.is_open() && ::isatty(2) == 1)
    loss_line_due_ = true;
  else
    write_loss_line();
}

void LinuxPlatform::write_loss_line(bool on_a_line_of_its_own) {
  std::string line = on_a_line_of_its_own ? "\r\n" : "";
  line += program_invocation_short_name;
  line += ": standard output was lost (";
  line += std::strerror(standard_output_error_);
  line += "); the rest of its text is left out\n";
  write_all(2, line);
}

// The old system's break checking setting is, here, the operator's terminal
// modes. Once the program's own raw modes hold the terminal, they stay for
// the whole run: the programs it runs have a terminal of their own, and that
// terminal is what the modes restored around a command apply to. So a
// command costs no switching of the operator's modes back and forth.
TerminalModes LinuxPlatform::read_terminal_modes() {
  TerminalModes read;
  if (std::optional<termios> modes = operator_modes()) {
    read.known = true;
    read.modes = *modes;
  }
  return read;
}

void LinuxPlatform::enter_raw_modes() {
  modes_for_programs_.reset();
  if (own_modes_in_force()) return;
  own_modes_held_ = terminal_.is_open() && terminal_.enter_raw();
  if (own_modes_in_force() && painting() && !questions_asked_) ask_terminal();
}

void LinuxPlatform::restore_terminal_modes(const TerminalModes& saved) {
  if (!saved.known || !terminal_.is_open()) return;
  if (own_modes_in_force()) {
    modes_for_programs_ = saved.modes;
    return;
  }
  own_modes_held_ = false;
  std::optional<termios> current = terminal_.current_modes();
  if (!current || !same_modes(*current, saved.modes)) terminal_.set_modes(saved.modes);
}

std::optional<termios> LinuxPlatform::operator_modes() const {
  if (own_modes_in_force() && modes_for_programs_) return modes_for_programs_;
  return terminal_.current_modes();
}

void LinuxPlatform::take_over_display() {
  if (taken_over_) return;
  taken_over_ = true;
  if (!terminal_.open()) return;  // headless: the video memory still works
  std::optional<std::string_view> no_colour = environment_variable("NO_COLOR");
  TerminalCaps caps = read_terminal_caps(terminal_name().c_str(), no_colour && !no_colour->empty());
  const std::string_view colour_term = environment_variable("COLORTERM").value_or("");
  if (caps.ansi_eight_colours() && colour_term_has_bright_colours(colour_term))
    caps.use_bright_ansi_foregrounds();
  // The answers are read with the keys; when they come from elsewhere they
  // would be left for the shell.
  if (::isatty(0) == 1) questions_.choose_for(caps);
  painter_ = Painter(std::move(caps));
  painter_.keep_screen_lines();
  update_emergency_restore();
  terminal_.take_over();
  // The operator's modes stay in force until the start-up has read them.
  terminal_.set_modes(terminal_.saved_modes());
  refresh_terminal_size();
  adopt_terminal_line();
  if (stream_terminal()) write_data_to_stream(text_before_take_over_);
  text_before_take_over_.clear();
}

std::string LinuxPlatform::terminal_name() {
  return std::string(environment_variable("TERM").value_or(""));
}

// The charset the terminal speaks and the speed of its line.
void LinuxPlatform::adopt_terminal_line() {
  charset_ = choose_terminal_charset(terminal_name(), locale_codeset(locale_name_in_environment()));
  painter_.set_charset(charset_);
  keyboard_.set_charset(charset_);
  keyboard_.set_entry_keys(read_entry_keys(terminal_name().c_str()));
  keyboard_.set_key_timeout_ms(
      key_timeout_ms(input_bits_per_second(terminal_.saved_modes()), environment_variable("ESCDELAY")));
}

void LinuxPlatform::hand_back_display(CursorAtEnd cursor) {
  if (!taken_over_) return;
  // The screen leaves the cursor where the video memory has it, perhaps in
  // the middle of a row; a line written to the same terminal then starts
  // on the next one.
  // An end from outside (a signal) leaves the cursor below the screen too.
  const bool below = cursor == CursorAtEnd::below_screen || terminal_.stop_requested();
  const Painter::EndCursor where = below ? Painter::EndCursor::below_screen : Painter::EndCursor::at_cursor;
  const bool cursor_mid_row = painting() && video_.drawn && video_.cursor_column > 1 &&
                              where == Painter::EndCursor::at_cursor &&
                              terminal_.same_terminal_as(2);
  if (painting()) {
    // The screen is left as the video memory has it, without a size notice.
    painter_.drop_size_notice();
    flush_display();
    keyboard_.take_cursor_style_already_sent();
    if (video_.drawn) terminal_.write_all(painter_.hand_back(video_, where) + put_back_bytes());
  }
  terminal_.restore();
  taken_over_ = false;
  own_modes_held_ = false;
  modes_for_programs_.reset();
  if (loss_line_due_) {
    loss_line_due_ = false;
    write_loss_line(cursor_mid_row);
  }
}

void LinuxPlatform::flush_display() {
  if (terminal_usable()) attend_to_job_control();
  if (!painting()) {
    video_.scrolls.clear();
    video_.pending_bells = 0;
    return;
  }
  if (terminal_.take_resize()) refresh_terminal_size();
  paint_buffer_.clear();
  painter_.paint(video_, paint_buffer_);
  if (!paint_buffer_.empty()) terminal_.write_all(paint_buffer_);
  update_emergency_restore();
}

// Asked once the program's raw modes are in force, where the answers are
// not echoed, and before the first paint, which the answers shape.
void LinuxPlatform::ask_terminal() {
  questions_asked_ = true;
  const std::string questions = questions_.ask();
  if (questions.empty() || !terminal_.write_all(questions)) return;
  if (!questions_.fence_awaited()) return;
  const long speed = input_bits_per_second(terminal_.saved_modes());
  keyboard_.await_fence(answer_wait_ms(speed, questions.size()));
  TerminalCaps caps = painter_.caps();
  questions_.refine(caps);
  if (!(caps == painter_.caps())) painter_.set_caps(std::move(caps));
}

std::string LinuxPlatform::put_back_bytes() const {
  std::string bytes;
  questions_.append_put_back(painter_.caps(), bytes);
  return bytes;
}

// The bytes a fatal signal writes follow the screen as painted (the cursor
// goes below its lowest row in use) and put back the cursor style the
// terminal answered with, once the keys have brought it.
void LinuxPlatform::update_emergency_restore() {
  std::string bytes = painter_.emergency_restore(video_) + put_back_bytes();
  if (bytes == emergency_bytes_) return;
  emergency_bytes_ = bytes;
  terminal_.set_emergency_bytes(std::move(bytes));
}

// While the job is stopped the shell owns the terminal: the operator's
// modes, the cursor shown, no scroll region, and a command under way
// stopped too. Whatever was written meanwhile (the shell's "Stopped", its
// prompt) is painted over once the run goes on, and a stop that could not
// be seen coming (SIGSTOP) gets the modes put back as well.
void LinuxPlatform::attend_to_job_control() {
  const bool suspend = terminal_.take_suspend_request();
  const bool continued = terminal_.take_continued();
  if (suspend) {
    if (painting() && video_.drawn)
      terminal_.write_all(painter_.hand_back(video_) + put_back_bytes());
    signal_program(running_program_, SIGSTOP);
    terminal_.suspend();
    painter_.keypad_mode_dropped();
  } else if (continued) {
    terminal_.reapply_modes();
  } else {
    return;
  }
  signal_program(running_program_, SIGCONT);
  refresh_terminal_size();
}

void LinuxPlatform::refresh_terminal_size() {
  int rows = kScreenRows, columns = kScreenColumns;
  if (terminal_.size(rows, columns)) painter_.set_terminal_size(rows, columns);
  painter_.invalidate();
}

void LinuxPlatform::write_to_console(std::string_view bytes) {
  if (is_console(1))
    console_output_.write(bytes);
  else if (stream_on_standard_output())
    write_data_to_stream(bytes);
  else
    write_bytes_to_standard_output(bytes);
}

// The program's text as a stream of lines, in PC codes: a terminal gets the
// glyphs in its charset, a file or a pipe the bytes as they are.
void LinuxPlatform::write_echo(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\r' || c == '\b' || c == '\a')
      text += c;
    else
      text += charset_.glyph(static_cast<uint8_t>(c));
  }
  write_bytes_to_standard_output(text);
}

void LinuxPlatform::write_text_to_standard_output(std::string_view bytes) {
  if (stream_terminal() && ::isatty(1) == 1)
    write_bytes_to_standard_output(charset_.stream_text(bytes));
  else
    write_bytes_to_standard_output(bytes);
}

std::optional<Key> LinuxPlatform::read_key() {
  if (!terminal_usable()) return std::nullopt;
  return keyboard_.read_key();
}

bool LinuxPlatform::key_waiting() { return terminal_usable() && keyboard_.key_waiting(); }

void LinuxPlatform::discard_typeahead() {
  if (terminal_usable()) keyboard_.discard_typeahead();
}

int LinuxPlatform::read_input_byte() {
  for (;;) {
    // Each wait starts from a painted screen, so a resize that woke the last
    // one is repainted before waiting again.
    flush_display();
    if (terminal_.stop_requested()) return -1;
    pollfd fds[2] = {{0, POLLIN, 0}, {terminal_.wake_fd(), POLLIN, 0}};
    int count = terminal_.wake_fd() >= 0 ? 2 : 1;
    if (::poll(fds, static_cast<nfds_t>(count), -1) < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (terminal_.stop_requested()) return -1;
    if (count == 2 && (fds[1].revents & POLLIN)) {
      terminal_.drain_wake_pipe();
      if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    }
    unsigned char byte = 0;
    ssize_t n = ::read(0, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    return n == 1 ? byte : -1;
  }
}

void LinuxPlatform::pause_milliseconds(int ms) {
  flush_display();
  timespec pause{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

bool LinuxPlatform::stop_requested() { return terminal_.stop_requested(); }

OpenOutcome LinuxPlatform::open_for_reading(const std::string& name) { return open_dos_file(name); }

FolderState LinuxPlatform::folder_state(const std::string& name) { return dos_folder_state(name); }

// Reads and writes on Linux are never cooked by a device's mode, so there is
// nothing to switch; a package file that is someone's terminal keeps its
// modes.
bool LinuxPlatform::set_device_raw(int) { return true; }

void LinuxPlatform::close_handle(int handle) { close_fd(handle); }

ProgramOutcome LinuxPlatform::run_program(const std::string& path,
                                          const std::vector<std::string>& arguments) {
  flush_display();
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  ChildConsole child;
  std::optional<termios> modes = operator_modes();
  if (terminal_usable()) {
    child.input_fd = terminal_.fd();
    child.wake_fd = terminal_.wake_fd();
    child.on_wake = [this] {
      terminal_.drain_wake_pipe();
      flush_display();  // a resize repaints while the child runs
    };
    child.should_stop = [this] { return terminal_.stop_requested(); };
  }
  if (modes) child.modes = &*modes;
  child.terminal = &child_terminal_;
  // On a terminal that takes only a stream of lines the command gets a
  // terminal of its own too, and its output reaches the operator's only
  // through the filter; a redirected handle stays the command's as it is.
  const bool streaming = stream_terminal();
  for (int handle = 0; handle < 3; ++handle)
    child.console_handles[handle] = is_console(handle) || (streaming && ::isatty(handle) == 1);
  // What the program would write there is dropped as the rest is.
  child.discarded_handles[1] = !child.console_handles[1] && standard_output_refused();
  // A terminal of lines has no screen the echo could disturb, and shows
  // the operator what they type to a command that asks.
  child.echo = streaming;
  // What it says last is kept, to name as its reason if it fails.
  LastLines last_lines;
  if (streaming) {
    child.on_output = [this, &last_lines](std::string_view bytes) {
      last_lines.feed(bytes);
      write_command_output_to_stream(bytes);
    };
  } else {
    child.on_output = [this, &last_lines](std::string_view bytes) {
      last_lines.feed(bytes);
      console_output_.write_stream(bytes);
    };
    child.answerback = [this] { return console_output_.take_answers(); };
  }
  child.on_idle = [this] { flush_display(); };
  // A stop or continue of the job reaches the program only while it is
  // known to be alive: once reaped, its id may be another process's.
  child.on_start = [this](pid_t pid) { running_program_ = pid; };
  child.on_end = [this] { running_program_ = -1; };

  // Keys pass through to the child's own terminal unchanged: ours is raw
  // while the child's line discipline works with the operator's modes.
  bool raw_for_this_run = terminal_usable() && !own_modes_in_force() && terminal_.enter_raw();
  ProgramOutcome outcome = run_program_on_console(path, argv, child);
  if (streaming)
    end_command_output_to_stream();
  else
    console_output_.end_stream();
  running_program_ = -1;
  if (raw_for_this_run && modes) terminal_.set_modes(*modes);
  outcome.last_lines = last_lines.finish();
  return outcome;
}

std::string LinuxPlatform::default_interpreter() {
  return folder_of_own_executable() + "/" + interpreter_file_name_;
}

}  // namespace qm
