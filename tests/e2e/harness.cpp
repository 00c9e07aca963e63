/*
 * Runs a program on a pseudo-terminal and plays the terminal at the other end: its output is fed
 * to an emulated screen, and the terminal's replies and the test's keys go back through the master
 * side. start() forks the child; from then on output is read only while pump() runs, which the
 * wait functions and a blocked send() call in a loop. pump() hands what it reads to feed() and
 * answer(), and the replies gather in answers_, or in timed_answers_ while they are delayed. The
 * functions that read cells show the screen as the last pump() left it.
 */
#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/terminal/terminal_questions.h"
#include "platform/text/cp437.h"
#include "vterm_screen.h"

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Never below 0, because a negative timeout would make poll() wait without end. Fractions are cut
// off, so 0 may still mean that part of a millisecond is left.
int ms_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

Clock::time_point after_ms(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// Adds the flag to those already set. Without it the executed program would inherit the
// descriptor, and a master held open there would keep the pty from hanging up.
void set_cloexec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// The 16 colours of the PC text palette by their ANSI index (SGR 30-37 and
// 90-97 order): black, red, green, yellow, blue, magenta, cyan, white.
constexpr int kAnsiToPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The PC palette itself, for a program that sends colours as RGB.
constexpr uint8_t kPcRgb[16][3] = {
    {0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
    {170, 0, 0},    {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
    {85, 85, 85},   {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

// Each branch puts the high bits in the lead byte and six bits in each byte after it: U+2591 takes
// the third branch and becomes E2 96 91.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// ---------------------------------------------------------------- status

bool ExitStatus::exited() const { return WIFEXITED(raw); }
// -1 lies outside the 0-255 an exit code can have, so a killed child is not mistaken for one that
// exited.
int ExitStatus::code() const { return exited() ? WEXITSTATUS(raw) : -1; }
bool ExitStatus::killed_by_signal() const { return WIFSIGNALED(raw); }
std::string ExitStatus::describe() const {
  if (exited()) return "exit code " + std::to_string(code());
  if (killed_by_signal()) return std::string("killed by signal ") + strsignal(WTERMSIG(raw));
  return "wait status " + std::to_string(raw);
}

// Empty when all the compared fields agree, so the result serves as both the check and the
// message. Flags are given in hex and control characters in decimal; for a speed only the fact
// that it differs is told.
std::string modes_difference(const termios& a, const termios& b) {
  std::ostringstream out;
  auto flag = [&](const char* name, tcflag_t x, tcflag_t y) {
    if (x != y) out << name << " " << std::hex << x << " vs " << y << std::dec << "; ";
  };
  flag("c_iflag", a.c_iflag, b.c_iflag);
  flag("c_oflag", a.c_oflag, b.c_oflag);
  flag("c_cflag", a.c_cflag, b.c_cflag);
  flag("c_lflag", a.c_lflag, b.c_lflag);
  for (size_t i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) {
      out << "c_cc[" << i << "] " << int{a.c_cc[i]} << " vs " << int{b.c_cc[i]} << "; ";
    }
  }
  if (cfgetispeed(&a) != cfgetispeed(&b)) out << "input speed; ";
  if (cfgetospeed(&a) != cfgetospeed(&b)) out << "output speed; ";
  return out.str();
}

// ---------------------------------------------------------------- the screen

TerminalSession::TerminalSession() : screen_(std::make_unique<qm::testing::VtermScreen>(kRows, kColumns)) {}

// The child is killed and reaped before the descriptors close, so it neither outlives the session
// nor stays behind as a zombie.
TerminalSession::~TerminalSession() {
  if (pid_ > 0 && !exited_) kill_child();
  if (pidfd_ >= 0) close(pidfd_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void TerminalSession::resize(int rows, int cols) {
  screen_->resize(rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  // Setting the size on the master also makes the kernel send SIGWINCH to the foreground group.
  // Before start() there is no master, and only the emulated screen changes.
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &size);
}

void TerminalSession::preload(std::string_view bytes) {
  screen_->feed(bytes);
  // The replies to these bytes are thrown away, or the child would later read them as typed keys.
  // The bytes do not count as output either, since they bypass feed().
  screen_->take_answers();
}

void TerminalSession::preload_junk(int cursor_row, int cursor_col) {
  std::string junk;
  for (int row = 1; row <= kRows; ++row) {
    junk += "\x1b[" + std::to_string(row) + ";1H";
    // The background runs three colours ahead of the foreground, so the junk is visible on each
    // row: row 6 gets 36 on 41, as (6 + 3) % 8 is 1.
    junk += "\x1b[0;" + std::to_string(30 + row % 8) + ";" + std::to_string(40 + (row + 3) % 8);
    if (row % 4 == 0) junk += ";5";
    junk += "m";
    std::u32string pattern = U"junk " + std::u32string(1, U'0' + static_cast<char32_t>(row % 10)) +
                             U" \u2591\u2592\u2593\u2588 C:\\> dir /w ";
    // A character in the last column leaves the wrap pending, and the cursor address that follows
    // cancels it, so the last row does not scroll the screen.
    for (int col = 0; col < kColumns; ++col) append_utf8(junk, pattern[col % pattern.size()]);
  }
  junk += "\x1b[0m\x1b[" + std::to_string(cursor_row) + ";" + std::to_string(cursor_col) + "H";
  preload(junk);
}

// ---------------------------------------------------------------- the child

bool TerminalSession::start(const Launch& launch) {
  // A session runs one child only: pid_ stays set after the exit, so a second start() fails even
  // then.
  if (pid_ > 0) {
    error_ = "already started";
    return false;
  }
  // The size the emulated terminal has (resize() before start sets it).
  const int rows = screen_->rows(), columns = screen_->columns();
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    error_ = std::string("openpty: ") + strerror(errno);
    return false;
  }
  set_cloexec(master_);
  set_cloexec(slave_);
  // Non-blocking, so that pump() can read until the pty is empty, and so that a write to a full
  // pty returns. A blocking write could wait for a child that is itself waiting for its output to
  // be read.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (launch.line_speed != B0 || launch.adjust_modes) {
    termios modes{};
    tcgetattr(slave_, &modes);
    if (launch.line_speed != B0) {
      cfsetispeed(&modes, launch.line_speed);
      cfsetospeed(&modes, launch.line_speed);
    }
    // Comes after the speed has been set, so the callback sees it and has the last word.
    if (launch.adjust_modes) launch.adjust_modes(modes);
    tcsetattr(slave_, TCSANOW, &modes);
  }
  // Taken after the changes above and before the child exists, so that a comparison with
  // modes_now() shows what happened to the modes since.
  tcgetattr(slave_, &modes_before_);

  // Everything the child needs is made before fork.
  std::vector<std::string> args{launch.program};
  args.insert(args.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<std::string> env;
  // Inherited entries that the launch unsets or sets itself are left out. Otherwise a name set
  // below would stand in the list twice, with the inherited value first, where getenv() finds it.
  auto overridden = [&](std::string_view entry) {
    std::string_view name = entry.substr(0, entry.find('='));
    for (const auto& n : launch.unset_environment) if (n == name) return true;
    for (const auto& [n, v] : launch.set_environment) if (n == name) return true;
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!overridden(*e)) env.emplace_back(*e);
  }
  for (const auto& [name, value] : launch.set_environment) env.push_back(name + "=" + value);
  // The pointers are taken only when both lists are complete: a vector that grows moves its
  // strings, and pointers taken earlier would dangle. Both arrays must end with a null pointer for
  // execve().
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // -1 means that this stream stays on the terminal.
  int input_fd = -1, output_fd = -1, error_fd = -1;
  if (!launch.input_file.empty()) {
    input_fd = open(launch.input_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (input_fd < 0) {
      error_ = "cannot open " + launch.input_file + ": " + strerror(errno);
      return false;
    }
  }
  if (!launch.output_file.empty()) {
    output_fd = open(launch.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output_fd < 0) {
      error_ = "cannot create " + launch.output_file + ": " + strerror(errno);
      if (input_fd >= 0) close(input_fd);
      return false;
    }
  }
  if (!launch.error_file.empty()) {
    error_fd = open(launch.error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (error_fd < 0) {
      error_ = "cannot create " + launch.error_file + ": " + strerror(errno);
      if (input_fd >= 0) close(input_fd);
      if (output_fd >= 0) close(output_fd);
      return false;
    }
  }

  pid_t pid = fork();
  if (pid < 0) {
    error_ = std::string("fork: ") + strerror(errno);
    return false;
  }
  if (pid == 0) {
    // The new session has no controlling terminal and makes the child the leader of a group
    // numbered by its own pid, which kill_child() relies on. TIOCSCTTY works only for a session
    // leader, so it has to follow.
    setsid();
    if (!launch.no_controlling_terminal) ioctl(slave_, TIOCSCTTY, 0);
    // The copies made by dup2 do not carry the close-on-exec flag, so the program keeps 0, 1 and 2
    // while the originals close at execve().
    dup2(input_fd >= 0 ? input_fd : slave_, 0);
    dup2(output_fd >= 0 ? output_fd : slave_, 1);
    dup2(error_fd >= 0 ? error_fd : slave_, 2);
    if (launch.close_output) close(1);
    // Blocked and ignored signals stay so across execve(). Both are reset here, so that the
    // program does not inherit what the test runner had set.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU}) {
      ::signal(s, SIG_DFL);
    }
    // The child can report a failure only by its exit code: 126 for the folder, 125 for a limit,
    // 127 for a failed execve(). _exit() skips the exit handlers and stdio buffers copied from the
    // parent.
    if (!launch.working_directory.empty() && chdir(launch.working_directory.c_str()) != 0) {
      _exit(126);
    }
    // Under limits the program gets the standard three alone, whatever the
    // test runner left open: a descriptor limit counts from there.
    if (!launch.limits.empty()) close_range(3, ~0U, 0);
    for (const auto& [resource, soft] : launch.limits) {
      // The hard limit is read first and kept; only the soft one changes. A soft limit above the
      // hard one makes setrlimit() fail.
      rlimit limit{};
      getrlimit(resource, &limit);
      limit.rlim_cur = soft;
      if (setrlimit(resource, &limit) != 0) _exit(125);
    }
    // The program is a path, as execve() does not search PATH, and a relative one counts from the
    // working directory just entered.
    execve(argv[0], argv.data(), envp.data());
    const char message[] = "exec failed\r\n";
    ssize_t ignored = write(2, message, sizeof message - 1);
    (void)ignored;
    _exit(127);
  }
  pid_ = pid;
  if (input_fd >= 0) close(input_fd);
  if (output_fd >= 0) close(output_fd);
  if (error_fd >= 0) close(error_fd);
#ifdef SYS_pidfd_open
  // A pidfd becomes readable when the child exits, so poll() wakes at once. Where the call fails
  // pidfd_ is -1, and pump() looks at the child every 20 ms instead.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ >= 0) set_cloexec(pidfd_);
#endif
  // Whatever preload may have asked of the "terminal" is not the child's business.
  answers_.clear();
  return true;
}

// The status can be collected only once, so it is kept, and the pid is not waited for or signalled
// again: once reaped, its number may pass to another process. Without `block` a child still
// running leaves everything unchanged.
bool TerminalSession::reap(bool block) {
  if (pid_ <= 0 || exited_) return exited_;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    exited_ = true;
    status_.raw = status;
    if (pidfd_ >= 0) {
      close(pidfd_);
      pidfd_ = -1;
    }
  }
  return exited_;
}

void TerminalSession::kill_child() {
  if (pid_ <= 0 || exited_) return;
  kill(-pid_, SIGKILL);  // the child leads its own process group
  // A child that has not yet reached setsid() has no group of its own, so the call above may find
  // none; this one reaches the child itself.
  kill(pid_, SIGKILL);
  reap(true);
}

bool TerminalSession::running() {
  if (pid_ <= 0) return false;
  reap(false);
  return !exited_;
}

void TerminalSession::signal(int signal_number) {
  // running() reaps first, so no signal goes to a pid that has already been given back.
  if (running()) kill(pid_, signal_number);
}

pid_t TerminalSession::foreground_group() const {
  // Asked through the master, Linux gives the foreground group of the slave side, although this
  // terminal is not the caller's own.
  return master_ >= 0 ? tcgetpgrp(master_) : -1;
}

// ---------------------------------------------------------------- pumping

void TerminalSession::emulate_without_colour_erase() {
  screen_->emulate({.colour_erase = false, .light_background = true});
}

void TerminalSession::emulate(const qm::testing::EmulatedTerminal& kind) { screen_->emulate(kind); }

void TerminalSession::feed(const char* bytes, size_t length) {
  output_.append(bytes, length);
  bytes_received_ += length;
  answer(std::string_view(bytes, length));
}

namespace {

// libvterm's answer to the device attributes: CSI ? ... c.
void remove_device_attributes(std::string& answers) {
  for (std::size_t at = answers.find("\x1b[?"); at != std::string::npos;
       at = answers.find("\x1b[?", at)) {
    // Skips the parameters behind the three bytes ESC [ ?. With "62;1c" there the whole answer is
    // erased and the search goes on at the same place; with "1;2$y" the $ shows another kind of
    // answer, which stays.
    std::size_t end = answers.find_first_not_of("0123456789;", at + 3);
    if (end != std::string::npos && answers[end] == 'c')
      answers.erase(at, end + 1 - at);
    else
      ++at;
  }
}

// The search goes on behind the text put in, so a replacement that contains `from` is not replaced
// again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The answers in the forms the script asks for.
void reshape_answers(const AnswerScript& script, std::string& answers) {
  // Has to come before the eight-bit forms: once the ST is a BEL, the last replacement below finds
  // none, and strings end in BEL in that form too.
  if (script.bell_terminator) replace_all(answers, "\x1b\\", "\a");
  if (!script.eight_bit) return;
  // Each introducer of two bytes becomes one raw byte, not the UTF-8 form of the C1 code.
  replace_all(answers, "\x1b[", "\x9b");
  replace_all(answers, "\x1b]", "\x9d");
  replace_all(answers, "\x1bP", "\x90");
  replace_all(answers, "\x1b\\", "\x9c");
}

}  // namespace

std::string TerminalSession::scripted_answers(std::string_view bytes) {
  // A question may be cut between two reads, so the end of the previous piece is put in front of
  // this one.
  std::string text = question_tail_ + std::string(bytes);
  std::string answers;
  const std::pair<std::string_view, const std::optional<std::string>*> scripted[] = {
      {qm::kBackgroundRequest, &script_.background},
      {qm::kCursorColourRequest, &script_.cursor_colour},
      {qm::kPaletteColour9Request, &script_.palette_colour_9}};
  for (const auto& [question, reply] : scripted) {
    // A question without a scripted reply adds nothing here, and one that stands in the text
    // several times is answered once.
    if (!*reply || text.find(question) == std::string::npos) continue;
    // Takes what stands between the two bytes of the introducer and the question mark: a question
    // that starts ESC ] 11;? gives "11;", and the reply is put right behind it.
    const std::string number = std::string(question.substr(2, question.find('?') - 2));
    answers += "\x1b]" + number + **reply + "\x1b\\";
  }
  if (script_.version && text.find(qm::kVersionRequest) != std::string::npos)
    answers += "\x1bP>|" + *script_.version + "\x1b\\";
  constexpr std::size_t kLongestQuestion = 16;
  // Only the last 16 bytes are carried over: of 20 the first 4 go, and a shorter text is kept
  // whole.
  question_tail_ = text.substr(text.size() > kLongestQuestion ? text.size() - kLongestQuestion : 0);
  // A question seen whole is not answered twice.
  for (const auto& entry : scripted)
    if (question_tail_.find(entry.first) != std::string::npos) question_tail_.clear();
  if (question_tail_.find(qm::kVersionRequest) != std::string::npos) question_tail_.clear();
  return answers;
}

void TerminalSession::answer(std::string_view bytes) {
  // The scripted answers come first in what is sent, with the emulator's own behind them, unless
  // device_attributes_at_once puts those ahead.
  std::string answers = scripted_answers(bytes);
  screen_->feed(bytes);
  std::string own = screen_->take_answers();
  if (!script_.device_attributes || script_.device_attributes_as) {
    const std::size_t before = own.size();
    remove_device_attributes(own);
    // The string shrinks only if the emulator had answered, so the scripted attributes are sent
    // only when the program asked for them.
    if (script_.device_attributes_as && own.size() < before)
      own += "\x1b[" + *script_.device_attributes_as + "c";
  }
  // These skip the delay and the cut below, so they can reach the program well before the scripted
  // answers.
  if (script_.device_attributes_at_once) {
    reshape_answers(script_, own);
    answers_ += own;
  } else {
    answers += own;
  }
  // The exchange empties the field, so this text follows the first answers only.
  if (!answers.empty() && !script_.after_answers.empty())
    answers += std::exchange(script_.after_answers, {});
  if (answers.empty()) {
    release_due_answers();
    return;
  }
  reshape_answers(script_, answers);
  if (script_.delay_ms == 0 && script_.cut_at == 0) {
    answers_ += answers;
  } else {
    // With delay_ms 100, cut_at 5 and cut_ms 50, a 12-byte answer is split: bytes 0-4 are due
    // after 100 ms, and the other 7, with typed_at_cut in front of them, after 150. An answer no
    // longer than cut_at goes whole, and typed_at_cut then waits for a later one.
    const auto first = Clock::now() + std::chrono::milliseconds(script_.delay_ms);
    const std::size_t cut = std::min(script_.cut_at == 0 ? answers.size() : script_.cut_at,
                                     answers.size());
    timed_answers_.emplace_back(first, answers.substr(0, cut));
    if (cut < answers.size())
      timed_answers_.emplace_back(first + std::chrono::milliseconds(script_.cut_ms),
                                  std::exchange(script_.typed_at_cut, {}) + answers.substr(cut));
  }
  release_due_answers();
}

// Moves what is due to answers_ and tells how many milliseconds remain until the next answer, or
// -1 when none waits. Only the front is looked at, so answers leave in the order they were queued.
// The minimum of 1 keeps pump() from polling with no wait through the last fraction of a
// millisecond.
int TerminalSession::release_due_answers() {
  const auto now = Clock::now();
  while (!timed_answers_.empty() && timed_answers_.front().first <= now) {
    answers_ += timed_answers_.front().second;
    timed_answers_.erase(timed_answers_.begin());
  }
  flush_answers();
  if (timed_answers_.empty()) return -1;
  return std::max(1, ms_until(timed_answers_.front().first));
}

void TerminalSession::flush_answers() {
  while (!answers_.empty() && master_ >= 0) {
    ssize_t n = write(master_, answers_.data(), answers_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the rest goes when the pty has room
    answers_.erase(0, static_cast<size_t>(n));
  }
}

// Waits once, for at most timeout_ms, and is true only if output was read. False may mean a
// timeout, the child's exit or a turn that only wrote answers, so callers check their own
// condition again.
bool TerminalSession::pump(int timeout_ms) {
  if (master_ < 0) return false;
  pollfd fds[2] = {};
  fds[0].fd = master_;
  // Room to write is asked for only while answers wait; a pty that can take bytes would otherwise
  // end each poll at once.
  fds[0].events = static_cast<short>(POLLIN | (answers_.empty() ? 0 : POLLOUT));
  nfds_t count = 1;
  bool watch_child = pid_ > 0 && !exited_;
  if (watch_child && pidfd_ >= 0) {
    fds[1].fd = pidfd_;
    fds[1].events = POLLIN;
    count = 2;
  } else if (watch_child) {
    timeout_ms = std::min(timeout_ms, 20);  // no pidfd: look at the child now and then
  }
  if (const int due_ms = release_due_answers(); due_ms >= 0) timeout_ms = std::min(timeout_ms, due_ms);
  int r;
  do {
    r = poll(fds, count, timeout_ms);
  } while (r < 0 && errno == EINTR);
  release_due_answers();
  // The exit is noted before the output below is read, and more may follow it, so exited_ alone
  // does not mean that the screen is final.
  if (watch_child) reap(false);
  if (r <= 0) return false;
  if (fds[0].revents & POLLOUT) flush_answers();
  bool got = false;
  if (fds[0].revents & (POLLIN | POLLHUP)) {
    char buffer[4096];
    for (;;) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // An empty pty gives -1 with EAGAIN here, which is the normal way out of the loop.
      if (n <= 0) break;
      feed(buffer, static_cast<size_t>(n));
      got = true;
    }
  }
  return got;
}

void TerminalSession::drain_after_exit() {
  // The child is gone; what it wrote may still be on its way through the
  // line discipline. Read until nothing more comes for a moment.
  auto deadline = after_ms(2000);
  // The first 50 ms without output end this; the two seconds are for a process left behind by the
  // child that goes on writing.
  while (pump(50) && Clock::now() < deadline) {
  }
}

void TerminalSession::send(std::string_view bytes) {
  auto deadline = after_ms(kDefaultCapMs);
  while (!bytes.empty() && master_ >= 0) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    // Looked at only when a write takes nothing, so bytes that keep moving are not cut short by
    // the deadline. On return here the rest stays unsent.
    if (Clock::now() >= deadline || exited_) return;
    pump(20);  // the pty is full: let the child read while we read its output
  }
}

void TerminalSession::send_line(std::string_view text) {
  std::string line(text);
  // A CR is what the Enter key sends; whether the program reads it as LF depends on the terminal
  // modes.
  line += '\r';
  send(line);
}

// True once quiet_ms have passed without output or the child has ended, false at the cap. Silence
// counts from the call and starts again with each output: with quiet_ms 100, output after 80 ms
// moves the end to 180.
bool TerminalSession::wait_quiet(int quiet_ms, int cap_ms) {
  auto deadline = after_ms(cap_ms);
  auto last = Clock::now();
  for (;;) {
    if (exited_) {
      drain_after_exit();
      return true;
    }
    auto quiet_end = last + std::chrono::milliseconds(quiet_ms);
    if (Clock::now() >= quiet_end) return true;
    if (Clock::now() >= deadline) return false;
    if (pump(std::min(ms_until(quiet_end), ms_until(deadline)))) last = Clock::now();
    if (pid_ <= 0 && Clock::now() >= quiet_end) return true;
  }
}

bool TerminalSession::wait_until(const std::function<bool()>& done, int cap_ms) {
  auto deadline = after_ms(cap_ms);
  for (;;) {
    if (done()) return true;
    // Without a running child only output already written can still change the screen, so it is
    // drained and the condition tested a last time instead of waiting out the cap.
    if (exited_ || pid_ <= 0) {
      drain_after_exit();
      return done();
    }
    if (Clock::now() >= deadline) return false;
    pump(std::min(100, ms_until(deadline)));
  }
}

bool TerminalSession::wait_for_text(int row, std::string_view text, int cap_ms) {
  return wait_until([&] { return row_text(row).find(text) != std::string::npos; }, cap_ms);
}

std::optional<ExitStatus> TerminalSession::wait_exit(int cap_ms) {
  if (pid_ <= 0) return std::nullopt;
  auto deadline = after_ms(cap_ms);
  while (!exited_ && Clock::now() < deadline) pump(std::min(100, ms_until(deadline)));
  // The test's own kill is not reported as the program's status: nullopt says that it did not end
  // in time.
  if (!exited_) {
    kill_child();
    return std::nullopt;
  }
  drain_after_exit();
  return status_;
}

termios TerminalSession::modes_now() const {
  termios now{};
  // The session keeps its own slave descriptor open, so the modes can be read even after the child
  // has exited.
  if (slave_ >= 0) tcgetattr(slave_, &now);
  return now;
}

// ---------------------------------------------------------------- reading

char32_t TerminalSession::glyph(int row, int col) const { return screen_->cell(row, col).character; }

uint8_t TerminalSession::cp437(int row, int col) const {
  return qm::cp437_from_unicode(glyph(row, col)).value_or(static_cast<uint8_t>('?'));
}

// One byte for each cell, with ? for a character outside the PC set, so an offset in the result is
// the column minus `first`.
std::string TerminalSession::row_text(int row, int first, int last) const {
  std::string text;
  for (int col = first; col <= last; ++col) text += static_cast<char>(cp437(row, col));
  return text;
}

// A picture of the screen for messages: row 3 starts with " 3|", and the characters are written as
// UTF-8 rather than as PC bytes.
std::string TerminalSession::screen_text() const {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    char label[8];
    std::snprintf(label, sizeof label, "%2d|", row);
    text += label;
    for (int col = 1; col <= kColumns; ++col) append_utf8(text, glyph(row, col));
    text += "|\n";
  }
  return text;
}

std::vector<std::string> TerminalSession::scrollback() const {
  std::vector<std::string> lines;
  for (const std::u32string& pushed : screen_->scrollback()) {
    std::string line;
    for (char32_t c : pushed)
      line += static_cast<char>(qm::cp437_from_unicode(c).value_or(static_cast<uint8_t>('?')));
    lines.push_back(line);
  }
  return lines;
}

// Gives the PC colour as seen, 0-15, or -1 for one that is none of them. Reverse is applied first,
// by asking for the other of the two colours, so it holds for default colours as well.
int TerminalSession::pc_colour(int row, int col, bool foreground) const {
  const qm::testing::VtermScreen::Cell cell = screen_->cell(row, col);
  if (cell.reverse) foreground = !foreground;
  const int colour = foreground ? cell.foreground : cell.background;
  if (colour == -1) {
    // The terminal's own colours: light grey on black, or black on white.
    if (screen_->light_background()) return foreground ? 0 : 15;
    return foreground ? 7 : 0;
  }
  // Zero and above is a palette index: ANSI red, 1, gives PC 4, and an index from 16 up has no PC
  // colour.
  if (colour >= 0) return colour < 16 ? kAnsiToPc[colour] : -1;
  // What remains is a colour sent as RGB. The PC palette is tried first, so 170, 85, 0 gives 6;
  // then come the emulator's own 16 colours, whose values may differ.
  const std::array<uint8_t, 3>& rgb = foreground ? cell.foreground_rgb : cell.background_rgb;
  for (int pc = 0; pc < 16; ++pc) {
    if (rgb[0] == kPcRgb[pc][0] && rgb[1] == kPcRgb[pc][1] && rgb[2] == kPcRgb[pc][2]) return pc;
  }
  for (uint8_t ansi = 0; ansi < 16; ++ansi) {
    if (rgb == screen_->palette_rgb(ansi)) return kAnsiToPc[ansi];
  }
  return -1;
}

int TerminalSession::fg(int row, int col) const { return pc_colour(row, col, true); }
int TerminalSession::bg(int row, int col) const { return pc_colour(row, col, false); }
bool TerminalSession::blink(int row, int col) const { return screen_->cell(row, col).blink; }
bool TerminalSession::bold(int row, int col) const { return screen_->cell(row, col).bold; }
bool TerminalSession::reverse(int row, int col) const { return screen_->cell(row, col).reverse; }
// Reads the cell as it was set, so reverse makes no difference here, unlike in fg() and bg().
bool TerminalSession::default_colours(int row, int col) const {
  const qm::testing::VtermScreen::Cell cell = screen_->cell(row, col);
  return cell.foreground == -1 && cell.background == -1;
}

int TerminalSession::cursor_row() const { return screen_->cursor_row(); }
int TerminalSession::cursor_col() const { return screen_->cursor_column(); }
bool TerminalSession::cursor_visible() const { return screen_->cursor_visible(); }
int TerminalSession::cursor_shape() const { return screen_->cursor_shape(); }
int TerminalSession::bells() const { return screen_->bells(); }

// The background is the one seen: a space in reverse on default colours is not blank, nor is an
// untouched cell of a light terminal, whose background counts as 15.
bool blank_cell(const TerminalSession& s, int row, int col) {
  return s.glyph(row, col) == U' ' && s.bg(row, col) == 0;
}

}  // namespace e2e
