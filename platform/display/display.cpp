#include "platform/display/display.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/key_sequences.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminfo.h"

namespace qm {

Display::Display(VideoMemory& video) : video_(video) {
  keyboard_.before_wait = [this] { flush(); };
  keyboard_.set_questions(questions_);
}

void Display::take_over(const DisplaySettings& settings) {
  if (taken_over_) return;
  taken_over_ = true;
  const bool opened =
      settings.terminal_fd >= 0 ? terminal_.open_fd(settings.terminal_fd) : terminal_.open();
  if (!opened) return;  // headless: the video memory still works
  // The entry is read once, for the capabilities and the keys.
  const terminfo::KeptEntry entry(settings.term.c_str());
  TerminalCaps caps = read_terminal_caps(settings.term.c_str(), settings.no_colour);
  if (caps.ansi_eight_colours() && colour_term_has_bright_colours(settings.colour_term))
    caps.use_bright_ansi_foregrounds();
  if (settings.keys_from_terminal) questions_.choose_for(caps, settings.term);
  // The painter has painted nothing yet: it only takes the capabilities
  // (a new one would be built on the stack, a frame of several pages).
  painter_.set_caps(std::move(caps));
  painter_.keep_screen_lines();
  update_emergency_restore();
  terminal_.take_over();
  // The operator's modes stay in force until the start-up has read them.
  terminal_.set_modes(terminal_.saved_modes());
  refresh_terminal_size();
  adopt_terminal_line(settings);
}

void Display::adopt_terminal_line(const DisplaySettings& settings) {
  charset_ = choose_terminal_charset(settings.term, locale_codeset(settings.locale_name));
  painter_.set_charset(charset_);
  keyboard_.set_charset(charset_);
  keyboard_.set_entry_keys(read_entry_keys(settings.term.c_str()), settings.term);
  std::optional<std::string_view> escape_delay;
  if (settings.escape_delay) escape_delay = *settings.escape_delay;
  keyboard_.set_key_timeout_ms(
      key_timeout_ms(input_bits_per_second(terminal_.saved_modes()), escape_delay));
}

bool Display::hand_back(Painter::EndCursor where) {
  if (!taken_over_) return false;
  // The screen leaves the cursor where the video memory has it, perhaps in
  // the middle of a row; a line written to the same terminal then starts
  // on the next one. An end from outside (a signal) leaves the cursor below
  // the screen too.
  if (terminal_.stop_requested()) where = Painter::EndCursor::below_screen;
  const bool cursor_mid_row = painting() && video_.drawn && video_.cursor_column > 1 &&
                              where == Painter::EndCursor::at_cursor &&
                              terminal_.same_terminal_as(2);
  if (painting()) {
    // The screen is left as the video memory has it, without a size notice.
    painter_.drop_size_notice();
    flush();
    keyboard_.take_cursor_style_already_sent();
    if (video_.drawn) terminal_.write_all(painter_.hand_back(video_, where) + put_back_bytes());
  }
  terminal_.restore();
  taken_over_ = false;
  modes_ = Modes{};
  return cursor_mid_row;
}

void Display::flush() {
  if (usable()) attend_to_job_control();
  if (!painting()) {
    video_.scrolls.clear();
    video_.pending_bells = 0;
    return;
  }
  if (terminal_.take_resize()) refresh_terminal_size();
  adopt_answers();
  paint_buffer_.clear();
  painter_.paint(video_, paint_buffer_);
  if (!paint_buffer_.empty()) terminal_.write_all(paint_buffer_);
  update_emergency_restore();
}

// The old system's break checking setting is, here, the operator's terminal
// modes. Once the program's own raw modes hold the terminal, they stay for
// the whole run: the programs it runs have a terminal of their own, and that
// terminal is what the modes restored around a command apply to. So a
// command costs no switching of the operator's modes back and forth.
std::optional<termios> Display::operator_modes() const {
  if (own_modes_in_force() && modes_.for_programs) return modes_.for_programs;
  return terminal_.current_modes();
}

void Display::enter_raw_modes() {
  modes_.for_programs.reset();
  if (own_modes_in_force()) return;
  modes_.own_held = terminal_.is_open() && terminal_.enter_raw();
  if (own_modes_in_force() && painting()) ask_terminal();
}

void Display::restore_modes(const termios& saved) {
  if (!terminal_.is_open()) return;
  if (own_modes_in_force()) {
    modes_.for_programs = saved;
    return;
  }
  modes_.own_held = false;
  std::optional<termios> current = terminal_.current_modes();
  if (!current || !same_modes(*current, saved)) terminal_.set_modes(saved);
}

std::optional<Key> Display::read_key() {
  if (!usable()) return std::nullopt;
  return keyboard_.read_key();
}

bool Display::key_waiting() { return usable() && keyboard_.key_waiting(); }

void Display::discard_typeahead() {
  if (usable()) keyboard_.discard_typeahead();
}

// Each wait starts from a painted screen, so a resize that woke the last
// one is repainted before waiting again.
int Display::read_byte_of(int fd) {
  for (;;) {
    flush();
    if (terminal_.stop_requested()) return -1;
    pollfd fds[2] = {{fd, POLLIN, 0}, {terminal_.wake_fd(), POLLIN, 0}};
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
    ssize_t n = ::read(fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    return n == 1 ? byte : -1;
  }
}

void Display::lend_to_program(ChildConsole& child) {
  if (usable()) {
    child.input_fd = terminal_.fd();
    child.wake_fd = terminal_.wake_fd();
    child.on_wake = [this] {
      terminal_.drain_wake_pipe();
      flush();  // a resize repaints while the child runs
    };
    child.should_stop = [this] { return terminal_.stop_requested(); };
  }
  // A stop or continue of the job reaches the program only while it is
  // known to be alive: once reaped, its id may be another process's.
  child.on_start = [this](pid_t pid) { running_program_ = pid; };
  child.on_end = [this] { running_program_ = -1; };
}

bool Display::enter_raw_for_program() {
  return usable() && !own_modes_in_force() && terminal_.enter_raw();
}

void Display::program_ended(bool raw_for_program, const std::optional<termios>& modes) {
  running_program_ = -1;
  if (raw_for_program && modes) terminal_.set_modes(*modes);
}

// Asked once the program's raw modes are in force, where the answers are
// not echoed, and before the first paint, which the answers shape. The
// questions are asked once: a second call finds nothing left to ask.
void Display::ask_terminal() {
  const std::string questions = questions_.ask();
  if (questions.empty() || !terminal_.write_all(questions)) return;
  if (!questions_.answers_due()) return;
  const long speed = input_bits_per_second(terminal_.saved_modes());
  keyboard_.await_answers(answer_wait_ms(speed, questions.size()));
  adopt_answers();
}

// What the answers tell, as soon as they have come: before the first paint,
// or, for one that came late, at the next paint (which then paints all).
void Display::adopt_answers() {
  if (!questions_.take_news()) return;
  TerminalCaps caps = painter_.caps();
  questions_.refine(caps);
  if (!(caps == painter_.caps())) painter_.set_caps(std::move(caps));
}

std::string Display::put_back_bytes() const {
  std::string bytes;
  questions_.append_put_back(painter_.caps(), bytes);
  return bytes;
}

// The bytes a fatal signal writes follow the screen as painted (the cursor
// goes below its lowest row in use) and put back the cursor style the
// terminal answered with, once the keys have brought it.
void Display::update_emergency_restore() {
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
void Display::attend_to_job_control() {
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

void Display::refresh_terminal_size() {
  int rows = kScreenRows, columns = kScreenColumns;
  if (terminal_.size(rows, columns)) painter_.set_terminal_size(rows, columns);
  painter_.invalidate();
}

}  // namespace qm
