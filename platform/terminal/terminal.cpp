#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/posix/ending_signals.h"
#include "platform/posix/posix_io.h"

namespace qm {

namespace {

// What the signal handlers may touch: plain flags and descriptors, and a
// copy of the saved modes for the emergency restore. Only one Terminal takes
// over at a time, so this is process-wide.
volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_resize = 0;
volatile sig_atomic_t g_suspend = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_wake_write_fd = -1;

struct EmergencyRestore {
  volatile sig_atomic_t armed = 0;
  int fd = -1;
  termios modes{};
  char bytes[256] = {};
  std::size_t length = 0;
};
EmergencyRestore g_emergency;

constexpr std::size_t kStopSignalCount = std::size(kStopSignals);
constexpr int kSignalNumbers = _NSIG;

// The stops of the job that the program sees coming: Ctrl-Z's SIGTSTP, and
// a read or (with `stty tostop`) a write from the background. The last two
// interrupt the read or write, so that the program can hand the terminal
// back before it stops.
constexpr int kJobStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr std::size_t kJobStopSignalCount = std::size(kJobStopSignals);

struct PreviousHandlers {
  struct sigaction stop[kStopSignalCount];
  struct sigaction resize;
  struct sigaction suspend[kJobStopSignalCount];
  struct sigaction resume;
  // By signal number, for those the emergency restore took over.
  struct sigaction ending[kSignalNumbers];
  bool ending_taken[kSignalNumbers];
  stack_t alternate_stack;
};
PreviousHandlers g_previous;

// The emergency restore runs on its own stack so that a stack overflow
// still gets the terminal back.
alignas(16) char g_alternate_stack[64 * 1024];

const Terminal* g_active = nullptr;

void wake_up() {
  const int fd = g_wake_write_fd;
  if (fd < 0) return;
  const char byte = 1;
  const ssize_t written = ::write(fd, &byte, 1);  // a full pipe is awake already
  (void)written;
}

// The handler of each signal that only concerns the owner: it sets the
// signal's flag and wakes whatever waits.
template <volatile sig_atomic_t& flag>
void set_flag_and_wake_up(int) {
  const int saved_errno = errno;
  flag = 1;
  wake_up();
  errno = saved_errno;
}

// The handler of the job's stops: which one came, and a wake-up.
void note_job_stop(int signal_number) {
  const int saved_errno = errno;
  g_suspend = signal_number;
  wake_up();
  errno = saved_errno;
}

// Async-signal-safe: puts the operator's modes back, writes the fixed reset
// bytes, then lets the signal take its default course (SA_RESETHAND).
void on_fatal_signal(int signal_number) {
  if (g_emergency.armed) {
    ::tcsetattr(g_emergency.fd, TCSANOW, &g_emergency.modes);
    // A terminal that takes nothing (a frozen link, Ctrl-S) gets nothing:
    // the bytes are given up on rather than waited for.
    const int flags = ::fcntl(g_emergency.fd, F_GETFL);
    if (flags >= 0) ::fcntl(g_emergency.fd, F_SETFL, flags | O_NONBLOCK);
    std::size_t done = 0;
    while (done < g_emergency.length) {
      const ssize_t written = ::write(g_emergency.fd, g_emergency.bytes + done,
                                      g_emergency.length - done);
      if (written > 0) {
        done += static_cast<std::size_t>(written);
      } else if (written == 0 || errno != EINTR) {
        break;
      }
    }
    if (flags >= 0) ::fcntl(g_emergency.fd, F_SETFL, flags);
  }
  ::raise(signal_number);
}

struct sigaction action_for(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  return action;
}

// A signal held (blocked) for a scope, when `hold`.
class SignalHeld {
 public:
  SignalHeld(int signal_number, bool hold) : held_(hold) {
    if (!held_) return;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal_number);
    ::sigprocmask(SIG_BLOCK, &one, &before_);
  }
  ~SignalHeld() {
    if (held_) ::sigprocmask(SIG_SETMASK, &before_, nullptr);
  }
  SignalHeld(const SignalHeld&) = delete;
  SignalHeld& operator=(const SignalHeld&) = delete;

 private:
  bool held_;
  sigset_t before_{};
};

bool retry_tcsetattr(int fd, int when, const termios& modes) {
  return retry_on_interrupt([&] { return ::tcsetattr(fd, when, &modes); }) == 0;
}

void install_stop_handlers() {
  const struct sigaction stop = action_for(set_flag_and_wake_up<g_stop>, 0);
  for (std::size_t i = 0; i < kStopSignalCount; ++i) {
    ::sigaction(kStopSignals[i], nullptr, &g_previous.stop[i]);
    // A signal the operator's shell ignores (nohup) stays ignored.
    if (g_previous.stop[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kStopSignals[i], &stop, nullptr);
  }
  const struct sigaction resize = action_for(set_flag_and_wake_up<g_resize>, SA_RESTART);
  ::sigaction(SIGWINCH, &resize, &g_previous.resize);
  for (std::size_t i = 0; i < kJobStopSignalCount; ++i) {
    ::sigaction(kJobStopSignals[i], nullptr, &g_previous.suspend[i]);
    if (g_previous.suspend[i].sa_handler == SIG_IGN) continue;
    const struct sigaction suspend =
        action_for(note_job_stop, kJobStopSignals[i] == SIGTSTP ? SA_RESTART : 0);
    ::sigaction(kJobStopSignals[i], &suspend, nullptr);
  }
  const struct sigaction resume = action_for(set_flag_and_wake_up<g_continued>, SA_RESTART);
  ::sigaction(SIGCONT, &resume, &g_previous.resume);
}

void remove_stop_handlers() {
  for (std::size_t i = 0; i < kStopSignalCount; ++i) {
    ::sigaction(kStopSignals[i], &g_previous.stop[i], nullptr);
  }
  ::sigaction(SIGWINCH, &g_previous.resize, nullptr);
  for (std::size_t i = 0; i < kJobStopSignalCount; ++i)
    ::sigaction(kJobStopSignals[i], &g_previous.suspend[i], nullptr);
  ::sigaction(SIGCONT, &g_previous.resume, nullptr);
}

void take_ending_signal(int signal_number, bool unless_ignored) {
  if (signal_number <= 0 || signal_number >= kSignalNumbers) return;
  struct sigaction& previous = g_previous.ending[signal_number];
  if (::sigaction(signal_number, nullptr, &previous) != 0) return;
  if (unless_ignored && previous.sa_handler == SIG_IGN) return;
  const struct sigaction fatal =
      action_for(on_fatal_signal, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  g_previous.ending_taken[signal_number] = ::sigaction(signal_number, &fatal, nullptr) == 0;
}

void install_fatal_handlers() {
  stack_t stack{};
  stack.ss_sp = g_alternate_stack;
  stack.ss_size = sizeof g_alternate_stack;
  stack.ss_flags = 0;
  ::sigaltstack(&stack, &g_previous.alternate_stack);
  // The program's own faults are restored from whatever their action was,
  // but where a sanitizer reports them: its report comes first.
  for (int signal_number : kFaultSignals)
    if (!sanitizer_reports_fault(signal_number)) take_ending_signal(signal_number, false);
  // The others unless the operator's shell ignores them. SIGPIPE and
  // SIGXFSZ are ignored by the platform itself, so that a lost standard
  // output never ends the run.
  for_each_other_ending_signal([](int signal_number) { take_ending_signal(signal_number, true); });
}

void remove_fatal_handlers() {
  for (int signal_number = 1; signal_number < kSignalNumbers; ++signal_number) {
    if (!g_previous.ending_taken[signal_number]) continue;
    ::sigaction(signal_number, &g_previous.ending[signal_number], nullptr);
    g_previous.ending_taken[signal_number] = false;
  }
  stack_t previous = g_previous.alternate_stack;
  if (previous.ss_flags & SS_DISABLE) {
    previous = stack_t{};
    previous.ss_flags = SS_DISABLE;
  }
  ::sigaltstack(&previous, nullptr);
}

struct LineSpeed {
  speed_t speed;
  long bits_per_second;
};
constexpr LineSpeed kLineSpeeds[] = {
    {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},
    {B150, 150},       {B200, 200},       {B300, 300},       {B600, 600},
    {B1200, 1200},     {B1800, 1800},     {B2400, 2400},     {B4800, 4800},
    {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
    {B115200, 115200}, {B230400, 230400},
};

}  // namespace

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

long input_bits_per_second(const termios& modes) {
  speed_t speed = ::cfgetispeed(&modes);
  if (speed == B0) speed = ::cfgetospeed(&modes);
  for (const LineSpeed& entry : kLineSpeeds)
    if (entry.speed == speed) return entry.bits_per_second;
  return 0;  // faster than the table, or unknown: the short wait suits it
}

Terminal::~Terminal() {
  restore();
  if (owns_fd_ && fd_ >= 0) ::close(fd_);
  for (int& end : wake_pipe_) {
    if (end >= 0) ::close(end);
    end = -1;
  }
}

namespace {

int open_terminal_named(const char* name) {
  return retry_on_interrupt([&] { return ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC); });
}

// The terminal on a standard handle, opened anew by its name, so that its
// modes of reading (blocking or not) stay the handle's own; where the name
// cannot be opened, a copy of the handle if that reads and writes.
int open_terminal_of_handle(int handle) {
  if (::isatty(handle) != 1) return -1;
  char name[256];
  if (::ttyname_r(handle, name, sizeof name) == 0) {
    const int fd = open_terminal_named(name);
    if (fd >= 0) return fd;
  }
  const int flags = ::fcntl(handle, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) != O_RDWR) return -1;
  return ::fcntl(handle, F_DUPFD_CLOEXEC, 3);
}

}  // namespace

// Without a controlling terminal (started in a session of its own that never
// took one, as under setsid) the operator's terminal is the one on standard
// input, or else on standard output. It is opened without becoming the
// controlling terminal: the session stays as it was started.
bool Terminal::open() {
  if (fd_ >= 0) return true;
  int fd = open_terminal_named("/dev/tty");
  if (fd < 0) note_open_failure(errno);
  for (int handle : {0, 1})
    if (fd < 0) fd = open_terminal_of_handle(handle);
  if (fd < 0) return false;
  if (!open_fd(fd)) {
    ::close(fd);
    return false;
  }
  owns_fd_ = true;
  return true;
}

bool Terminal::open_fd(int fd) {
  if (fd_ >= 0 || fd < 0 || !::isatty(fd)) return false;
  if (!make_wake_pipe()) {
    note_open_failure(errno);
    return false;
  }
  fd_ = fd;
  owns_fd_ = false;
  gone_ = false;
  return true;
}

// /dev/tty has a device number of its own, so a terminal opened by that
// name is matched as the process's controlling terminal instead.
bool Terminal::same_terminal_as(int fd) const {
  if (fd_ < 0 || ::isatty(fd) != 1) return false;
  struct stat ours {}, theirs {};
  if (::fstat(fd_, &ours) == 0 && ::fstat(fd, &theirs) == 0 && ours.st_rdev == theirs.st_rdev)
    return true;
  const pid_t session = ::tcgetsid(fd_);
  return session != -1 && ::tcgetsid(fd) == session;
}

void Terminal::note_open_failure(int errno_value) {
  if (errno_value == EMFILE || errno_value == ENFILE) descriptor_shortage_ = errno_value;
}

bool Terminal::make_wake_pipe() {
  if (wake_pipe_[0] >= 0) return true;
  return ::pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) == 0;
}

// ---------------------------------------------------------------------------
// Take-over and restore

bool Terminal::take_over() {
  if (fd_ < 0 || gone_ || taken_over() || g_active != nullptr) return false;
  if (::tcgetattr(fd_, &saved_modes_) != 0) return false;
  g_active = this;
  drain_wake_pipe();
  g_stop = 0;
  g_resize = 0;
  g_suspend = 0;
  g_continued = 0;

  g_wake_write_fd = wake_pipe_[1];
  install_stop_handlers();
  undo_steps_.push_back(Step::signal_handlers);

  g_emergency.fd = fd_;
  g_emergency.modes = saved_modes_;
  install_fatal_handlers();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_emergency.armed = 1;
  undo_steps_.push_back(Step::emergency_restore);

  if (!enter_raw()) {
    restore();
    return false;
  }
  undo_steps_.push_back(Step::raw_modes);
  return true;
}

void Terminal::restore() {
  while (!undo_steps_.empty()) {
    undo(undo_steps_.back());
    undo_steps_.pop_back();
  }
  if (g_active == this) g_active = nullptr;
}

void Terminal::undo(Step step) {
  switch (step) {
    case Step::raw_modes:
      // A terminal that hung up has no output left to wait for, and one
      // that stalled is not waited for at a stop from outside.
      retry_tcsetattr(fd_, gone_ || g_stop != 0 ? TCSANOW : TCSADRAIN, saved_modes_);
      break;
    case Step::emergency_restore:
      g_emergency.armed = 0;
      std::atomic_signal_fence(std::memory_order_seq_cst);
      remove_fatal_handlers();
      break;
    case Step::signal_handlers:
      remove_stop_handlers();
      g_wake_write_fd = -1;
      break;
  }
}

bool Terminal::set_modes(const termios& modes) {
  if (fd_ < 0) return false;
  if (!retry_tcsetattr(fd_, TCSADRAIN, modes)) return false;
  applied_modes_ = modes;
  return true;
}

bool Terminal::reapply_modes() {
  if (fd_ < 0 || gone_ || !applied_modes_) return false;
  return retry_tcsetattr(fd_, TCSADRAIN, *applied_modes_);
}

bool Terminal::enter_raw() {
  if (fd_ < 0) return false;
  termios raw{};
  if (g_active == this) {
    raw = saved_modes_;
  } else if (::tcgetattr(fd_, &raw) != 0) {
    return false;
  }
  // No echo, no line editing, no signal keys, no flow control, no CR/NL
  // translation in either direction (output sends CR LF itself).
  ::cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return set_modes(raw);
}

std::optional<termios> Terminal::current_modes() const {
  termios modes{};
  if (fd_ < 0 || ::tcgetattr(fd_, &modes) != 0) return std::nullopt;
  return modes;
}

void Terminal::set_emergency_bytes(std::string bytes) {
  const sig_atomic_t was_armed = g_emergency.armed;
  g_emergency.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const std::size_t length = std::min(bytes.size(), sizeof g_emergency.bytes);
  std::memcpy(g_emergency.bytes, bytes.data(), length);
  g_emergency.length = length;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_emergency.armed = was_armed;
}

// ---------------------------------------------------------------------------
// Output

bool Terminal::write_all(std::string_view bytes) {
  if (fd_ < 0 || gone_) return false;
  // While the screen is handed back for a stop the job may be in the
  // background already: SIGTTOU is held, so that those bytes go out.
  const SignalHeld background_write(SIGTTOU, suspend_signal_ != 0);
  const int error = qm::write_all(
      fd_, bytes, [this] { return write_wait(); }, kStalledTerminalMs);
  if (error == 0) return true;
  // A stop of the job came: what was not written is painted again after it.
  if (error == ECANCELED) return false;
  mark_gone();  // EIO, EPIPE, a hang-up, a terminal stalled at the end: it is gone
  return false;
}

// A terminating signal leaves a stalled terminal a short while to take the
// rest; a stop of the job (but the hand-back before it) ends the write.
WriteWait Terminal::write_wait() const {
  if (g_stop != 0) return WriteWait::hurry;
  if (g_suspend != 0 && suspend_signal_ == 0) return WriteWait::give_up;
  return WriteWait::wait_on;
}

// ---------------------------------------------------------------------------
// Input

int Terminal::read_some(uint8_t* buffer, std::size_t size, int timeout_ms) {
  if (fd_ < 0 || gone_ || stop_requested()) return -1;
  pollfd entries[2] = {{fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
  const int ready = ::poll(entries, 2, timeout_ms);
  if (ready < 0) {
    if (errno == EINTR) return stop_requested() ? -1 : 0;
    mark_gone();
    return -1;
  }
  if (entries[1].revents != 0) drain_wake_pipe();
  if (stop_requested()) return -1;
  const short terminal_events = entries[0].revents;
  if (terminal_events & POLLNVAL) {
    mark_gone();
    return -1;
  }
  if (terminal_events & (POLLIN | POLLHUP | POLLERR)) {
    // Bytes still buffered are read first; after them read() tells the end.
    const ssize_t count = ::read(fd_, buffer, size);
    if (count > 0) return static_cast<int>(count);
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    mark_gone();  // end of file, EIO
    return -1;
  }
  return 0;  // timed out, or woken for a resize
}

bool Terminal::input_ready() {
  if (fd_ < 0 || gone_) return false;
  pollfd entry{fd_, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}

void Terminal::discard_input() {
  if (fd_ >= 0 && !gone_) ::tcflush(fd_, TCIFLUSH);
}

bool Terminal::size(int& rows, int& cols) {
  winsize window{};
  if (fd_ < 0 || ::ioctl(fd_, TIOCGWINSZ, &window) != 0) return false;
  if (window.ws_row == 0 || window.ws_col == 0) return false;
  rows = window.ws_row;
  cols = window.ws_col;
  return true;
}

// ---------------------------------------------------------------------------
// Signals

bool Terminal::stop_requested() const { return g_stop != 0; }

bool Terminal::take_resize() {
  if (g_resize == 0) return false;
  g_resize = 0;
  return true;
}

bool Terminal::take_suspend_request() {
  if (g_suspend == 0) return false;
  suspend_signal_ = g_suspend;
  g_suspend = 0;
  return true;
}

bool Terminal::take_continued() {
  if (g_continued == 0) return false;
  g_continued = 0;
  return true;
}

void Terminal::suspend() {
  const int signal_number = suspend_signal_ != 0 ? suspend_signal_ : SIGTSTP;
  suspend_signal_ = 0;
  if (fd_ < 0 || gone_ || !taken_over()) return;
  // Without the modes in force now, the ones set last stand in for them:
  // the continue below clears the flag that would have set them again.
  std::optional<termios> modes_before = current_modes();
  if (!modes_before) modes_before = applied_modes_;
  {
    // From the background too (SIGTTIN, SIGTTOU): SIGTTOU held lets it.
    const SignalHeld background_change(SIGTTOU, true);
    retry_tcsetattr(fd_, TCSADRAIN, saved_modes_);
  }

  // The stop itself is the signal's default action, raised with our
  // handler out of the way; SIGCONT ends it and raise() returns.
  struct sigaction standard = action_for(SIG_DFL, 0);
  struct sigaction ours {};
  ::sigaction(signal_number, &standard, &ours);
  sigset_t suspend_only;
  sigemptyset(&suspend_only);
  sigaddset(&suspend_only, signal_number);
  sigset_t mask_before;
  ::sigprocmask(SIG_UNBLOCK, &suspend_only, &mask_before);
  ::raise(signal_number);
  ::sigprocmask(SIG_SETMASK, &mask_before, nullptr);
  ::sigaction(signal_number, &ours, nullptr);

  g_continued = 0;  // this continue is handled here
  // Once: continued in the background, the change raises SIGTTOU, which
  // stops the job again at the next flush instead of looping here.
  if (modes_before) ::tcsetattr(fd_, TCSADRAIN, &*modes_before);
}

void Terminal::drain_wake_pipe() {
  if (wake_pipe_[0] < 0) return;
  char sink[64];
  while (::read(wake_pipe_[0], sink, sizeof sink) > 0) {
  }
}

}  // namespace qm
