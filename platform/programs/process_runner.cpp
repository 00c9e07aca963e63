#include "platform/programs/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <utility>

#include "platform/posix/environment.h"
#include "platform/posix/posix_io.h"
#include "platform/terminal/terminal.h"
#include "platform/emulated_console/video_memory.h"

namespace qm {

namespace {

constexpr size_t kReadChunk = 4096;
constexpr size_t kBatchLimit = 16 * 1024;       // output handed on at a time
constexpr size_t kPendingInputLimit = 64 * 1024; // typed bytes not yet taken
constexpr int kFallbackTickMs = 50;              // without a pidfd: poll waitpid
constexpr int kDrainQuietMs = 50;                // after the end: silence that ends the drain
constexpr int kDrainLimitMs = 500;               // ...and the longest drain at all
constexpr int kStopGraceMs = 2000;               // SIGTERM before SIGKILL

void set_flag(int fd, int get, int set, int flag) {
  int flags = fcntl(fd, get);
  if (flags >= 0) fcntl(fd, set, flags | flag);
}

bool nobody_else_holds(int master) {
  pollfd watch{master, POLLIN, 0};
  return retry_on_interrupt([&] { return poll(&watch, 1, 0); }) == 1 && (watch.revents & POLLHUP);
}

// Reads up to a chunk onto the end of `into`, straight into the string, so
// that no read keeps a chunk-sized buffer on the stack.
ssize_t read_appending(int fd, std::string& into) {
  const size_t before = into.size();
  into.resize(before + kReadChunk);
  ssize_t count = retry_on_interrupt([&] { return read(fd, into.data() + before, kReadChunk); });
  into.resize(before + static_cast<size_t>(std::max<ssize_t>(count, 0)));
  return count;
}

// What a program left unread on the terminal's way out; it was shown or
// never will be.
void discard_output(int master) {
  std::string sink;
  while (read_appending(master, sink) > 0) sink.clear();
}

}  // namespace

ChildTerminal::~ChildTerminal() { close(); }

void ChildTerminal::close() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
  slave_name_.clear();
  input_given_ = false;
}

// The program's terminal never stops its output on a typed Ctrl-S (IXON):
// the program would block on its next message while the installer waits
// for it with nothing on the screen to say why. Ctrl-S and Ctrl-Q reach
// the program as bytes.
termios without_output_flow_control(termios modes) {
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
  return modes;
}

// Unless asked for, it does not echo what is typed either (ECHO, ECHONL):
// the echo would land on the installer's screen among the program's
// messages and push them along the row. Signals from typed keys (ISIG)
// stay as the operator has them, so Ctrl-C interrupts the program where it
// would have.
termios modes_for_programs(termios modes, bool echo) {
  modes = without_output_flow_control(modes);
  if (!echo) modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  return modes;
}

int ChildTerminal::prepare(const termios* operator_modes, bool echo) {
  std::optional<termios> given;
  if (operator_modes) given = modes_for_programs(*operator_modes, echo);
  winsize size{};
  size.ws_row = kScreenRows;
  size.ws_col = kScreenColumns;
  if (master_ >= 0) {
    // A program from before that still holds it would share it.
    const termios wanted = given ? *given : modes_for_programs(initial_modes_, echo);
    if (!nobody_else_holds(master_) || !set_up_again(wanted, size)) close();
  }
  return master_ >= 0 ? 0 : open_new(given ? &*given : nullptr, echo, size);
}

// Modes and size are read and set through the master side, and only set
// where the last program changed them.
bool ChildTerminal::set_up_again(const termios& wanted, const winsize& size) {
  discard_output(master_);
  termios current{};
  if (tcgetattr(master_, &current) != 0) return false;
  if (!same_modes(current, wanted) && tcsetattr(master_, TCSANOW, &wanted) != 0) return false;
  winsize now{};
  if (ioctl(master_, TIOCGWINSZ, &now) != 0) return false;
  if ((now.ws_row != size.ws_row || now.ws_col != size.ws_col || now.ws_xpixel != size.ws_xpixel ||
       now.ws_ypixel != size.ws_ypixel) &&
      ioctl(master_, TIOCSWINSZ, &size) != 0)
    return false;
  return resume_output_and_drop_input();
}

// Flow control and typed bytes the last program did not take live on the
// terminal's side, and a new terminal has neither: output stopped by a
// Ctrl-S (IXON) flows again, and the bytes are dropped. TCOON alone restarts
// only what a TCOOFF stopped, so the output is stopped that way first.
bool ChildTerminal::resume_output_and_drop_input() {
  int slave = retry_on_interrupt(
      [&] { return ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); });
  if (slave < 0) return false;
  bool done = tcflow(slave, TCOOFF) == 0 && tcflow(slave, TCOON) == 0;
  if (done && input_given_) {
    done = tcflush(slave, TCIFLUSH) == 0;
    input_given_ = !done;
  }
  ::close(slave);
  return done;
}

int ChildTerminal::open_new(const termios* modes, bool echo, const winsize& size) {
  int master = -1, slave = -1;
  // Made with its own modes first, which a later program without given
  // modes gets.
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return errno;
  char name[128];
  int error = ptsname_r(master, name, sizeof name);
  if (error == 0 && tcgetattr(slave, &initial_modes_) != 0) error = errno;
  if (error == 0) {
    const termios wanted = modes ? *modes : modes_for_programs(initial_modes_, echo);
    if (!same_modes(wanted, initial_modes_) && tcsetattr(slave, TCSANOW, &wanted) != 0)
      error = errno;
  }
  ::close(slave);  // the program opens it by name, making it its controlling terminal
  if (error != 0) {
    ::close(master);
    return error;
  }
  master_ = master;
  slave_name_ = name;
  set_flag(master, F_GETFD, F_SETFD, FD_CLOEXEC);
  set_flag(master, F_GETFL, F_SETFL, O_NONBLOCK);
  return 0;
}

namespace {

// Caught signals go back to their default action at exec by themselves;
// only an ignored one would stay ignored in the child. These are the ones
// that can be ignored here or by whoever started the installer and that a
// program run for the operator must see as usual.
constexpr int kSignalsToReset[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGXFSZ, SIGTERM, SIGCHLD,
                                   SIGTSTP, SIGTTIN, SIGTTOU, SIGALRM, SIGUSR1, SIGUSR2, SIGWINCH};

// How the child is set up between its creation and the exec. posix_spawn
// does it without copying this process's memory map, and reports a failed
// exec itself.
class SpawnPlan {
 public:
  SpawnPlan() {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnPlan() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnPlan(const SpawnPlan&) = delete;
  SpawnPlan& operator=(const SpawnPlan&) = delete;

  // The signals above at their default action and none blocked; a session
  // of its own whose controlling terminal is `terminal` (opened by name, so
  // that it becomes the controlling one) on the console handles, or else a
  // process group of its own, so that a stop reaches what it started.
  // Discarded handles get /dev/null. Descriptors above 2 are closed. 0 or
  // an errno.
  int prepare(const char* terminal, const std::array<bool, 3>& console_handles,
              const std::array<bool, 3>& discarded_handles) {
    sigset_t reset, none;
    sigemptyset(&reset);
    for (int signal_number : kSignalsToReset) sigaddset(&reset, signal_number);
    sigemptyset(&none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    flags |= terminal ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
    if (int error = posix_spawnattr_setsigdefault(&attributes_, &reset)) return error;
    if (int error = posix_spawnattr_setsigmask(&attributes_, &none)) return error;
    if (int error = posix_spawnattr_setpgroup(&attributes_, 0)) return error;
    if (int error = posix_spawnattr_setflags(&attributes_, flags)) return error;
    if (terminal) {
      int first = -1;
      for (int handle = 0; handle < 3; ++handle) {
        if (!console_handles[handle]) continue;
        int error = first < 0
            ? posix_spawn_file_actions_addopen(&actions_, handle, terminal, O_RDWR, 0)
            : posix_spawn_file_actions_adddup2(&actions_, first, handle);
        if (error) return error;
        if (first < 0) first = handle;
      }
    }
    for (int handle = 0; handle < 3; ++handle) {
      if (!discarded_handles[handle] || (terminal && console_handles[handle])) continue;
      if (int error = posix_spawn_file_actions_addopen(&actions_, handle, "/dev/null", O_RDWR, 0))
        return error;
    }
    return posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
  }

  // Starts the program; 0 or the errno of the failed start.
  int spawn(pid_t& pid, const std::string& path, const std::vector<std::string>& argv,
            const std::vector<std::string>& environment) {
    std::vector<char*> pointers;
    for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    if (pointers.empty()) pointers.push_back(const_cast<char*>(path.c_str()));
    pointers.push_back(nullptr);
    std::vector<char*> entries;
    for (const std::string& entry : environment)
      entries.push_back(const_cast<char*>(entry.c_str()));
    entries.push_back(nullptr);
    return posix_spawn(&pid, path.c_str(), &actions_, &attributes_, pointers.data(),
                       entries.data());
  }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

struct Child {
  pid_t pid = -1;
  FileDescriptor pidfd;
  bool ended = false;
  int status = 0;
};

// Reaps the child if it has ended (or waits for that with `flags` 0).
void reap(Child& child, int flags) {
  if (child.ended) return;
  int status = 0;
  pid_t result = retry_on_interrupt([&] { return waitpid(child.pid, &status, flags); });
  if (result == child.pid) {
    child.ended = true;
    child.status = status;
  } else if (result < 0) {
    child.ended = true;  // ECHILD: reaped elsewhere (SIGCHLD ignored); nothing left to wait for
    child.status = -1;
  }
}

int exit_status_of(const Child& child) {
  if (child.status >= 0 && WIFEXITED(child.status)) return WEXITSTATUS(child.status);
  return -1;
}

void signal_child(const Child& child, int signal_number) { signal_program(child.pid, signal_number); }

// Waits for the child's end up to `ms`; true when it has ended.
bool wait_for_end(Child& child, int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!child.ended) {
    reap(child, WNOHANG);
    if (child.ended) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    int tick = static_cast<int>(std::min<long long>(left, kFallbackTickMs));
    if (child.pidfd.valid()) {
      pollfd watch{child.pidfd.get(), POLLIN, 0};
      retry_on_interrupt([&] { return poll(&watch, 1, tick); });
    } else {
      usleep(static_cast<useconds_t>(std::min(tick, 10)) * 1000);
    }
  }
  return true;
}

void stop_child(Child& child) {
  signal_child(child, SIGHUP);
  signal_child(child, SIGTERM);
  signal_child(child, SIGCONT);  // a stopped child must run to take them
  if (!wait_for_end(child, kStopGraceMs)) {
    signal_child(child, SIGKILL);
    reap(child, 0);
  }
}

FileDescriptor open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) return FileDescriptor(static_cast<int>(fd));
#else
  (void)pid;
#endif
  return FileDescriptor();
}

// The traffic between the operator, the caller and the child's terminal.
struct Relay {
  ChildConsole& console;
  ChildTerminal* terminal = nullptr;
  int master = -1;         // -1: no terminal, or it has gone
  bool forwarding = false; // input_fd is still read
  bool watching_wake = false;
  std::string to_child;    // typed bytes and answers not yet written
};

bool read_ended(ssize_t count) { return count == 0 || (count < 0 && errno != EAGAIN); }

// Reads what the terminal has and hands it on; false once it is gone (EIO
// when no process holds the child's side any more).
bool relay_output(Relay& relay) {
  std::string batch;
  bool open = true;
  while (batch.size() < kBatchLimit) {
    ssize_t count = read_appending(relay.master, batch);
    if (count > 0) continue;
    if (read_ended(count)) open = false;
    break;
  }
  if (!batch.empty()) {
    if (relay.console.on_output) relay.console.on_output(batch);
    if (relay.console.answerback) relay.to_child += relay.console.answerback();
    if (relay.console.on_idle) relay.console.on_idle();
  }
  return open;
}

void relay_input(Relay& relay) {
  ssize_t count = read_appending(relay.console.input_fd, relay.to_child);
  if (read_ended(count)) relay.forwarding = false;  // EOF, EIO: the child runs on
}

void write_to_child(Relay& relay) {
  while (!relay.to_child.empty()) {
    ssize_t count = retry_on_interrupt(
        [&] { return write(relay.master, relay.to_child.data(), relay.to_child.size()); });
    if (count > 0) {
      relay.to_child.erase(0, static_cast<size_t>(count));
      if (relay.terminal) relay.terminal->note_input_given();
      continue;
    }
    if (count < 0 && errno != EAGAIN) relay.to_child.clear();  // nobody can take them
    return;
  }
}

void forget_terminal(Relay& relay) {
  relay.master = -1;
  relay.forwarding = false;
  relay.to_child.clear();
}

enum class Outcome { ended, stopped };

// The caller's wake pipe is readable: the caller attends to what woke it,
// then says whether that was a stop.
bool wake_means_stop(ChildConsole& console) {
  if (console.on_wake) console.on_wake();
  return !console.should_stop || console.should_stop();
}

// Runs until the child ends or the program must stop.
Outcome relay_until_end(Relay& relay, Child& child) {
  enum Role { master_role, input_role, wake_role, child_role };
  while (!child.ended) {
    std::vector<pollfd> watched;
    std::vector<Role> roles;
    auto watch = [&](int fd, short events, Role role) {
      watched.push_back({fd, events, 0});
      roles.push_back(role);
    };
    if (relay.master >= 0)
      watch(relay.master, static_cast<short>(POLLIN | (relay.to_child.empty() ? 0 : POLLOUT)),
            master_role);
    if (relay.forwarding && relay.to_child.size() < kPendingInputLimit)
      watch(relay.console.input_fd, POLLIN, input_role);
    if (relay.watching_wake) watch(relay.console.wake_fd, POLLIN, wake_role);
    if (child.pidfd.valid()) watch(child.pidfd.get(), POLLIN, child_role);

    int timeout = child.pidfd.valid() ? -1 : kFallbackTickMs;
    int ready = retry_on_interrupt(
        [&] { return poll(watched.data(), static_cast<nfds_t>(watched.size()), timeout); });
    if (ready < 0) return Outcome::ended;  // cannot watch anything: do not spin
    for (size_t i = 0; i < watched.size(); ++i) {
      short events = watched[i].revents;
      if (events == 0) continue;
      switch (roles[i]) {
        case master_role:
          if (events & POLLNVAL) { forget_terminal(relay); break; }
          if ((events & POLLOUT) && relay.master >= 0) write_to_child(relay);
          if ((events & (POLLIN | POLLHUP | POLLERR)) && !relay_output(relay)) forget_terminal(relay);
          break;
        case input_role:
          if (events & POLLNVAL) relay.forwarding = false;
          else relay_input(relay);
          break;
        case wake_role:
          if (events & POLLNVAL) relay.watching_wake = false;
          else if (wake_means_stop(relay.console)) return Outcome::stopped;
          else if (events & POLLHUP) relay.watching_wake = false;  // it can never say more
          break;
        case child_role:
          reap(child, WNOHANG);
          break;
      }
    }
    if (relay.master >= 0 && !relay.to_child.empty()) write_to_child(relay);
    if (!child.pidfd.valid()) reap(child, WNOHANG);
  }
  return Outcome::ended;
}

// After the end: what the child wrote last is still in the terminal. A
// grandchild may hold the terminal open, so silence ends this, not EOF.
void drain_output(Relay& relay) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainLimitMs);
  while (relay.master >= 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd watch{relay.master, POLLIN, 0};
    int ready = retry_on_interrupt([&] { return poll(&watch, 1, kDrainQuietMs); });
    if (ready <= 0 || (watch.revents & POLLNVAL)) break;
    if (!relay_output(relay)) break;
  }
}

}  // namespace

void signal_program(pid_t pid, int signal_number) {
  if (pid <= 0) return;
  // The program leads its own process group, unless it left it early.
  if (kill(-pid, signal_number) != 0) kill(pid, signal_number);
}

ProgramOutcome run_program_on_console(const std::string& path,
                                      const std::vector<std::string>& argv,
                                      ChildConsole& console) {
  bool on_terminal = std::any_of(console.console_handles.begin(), console.console_handles.end(),
                                 [](bool is_console) { return is_console; });
  ChildTerminal own_terminal;
  ChildTerminal& terminal = console.terminal ? *console.terminal : own_terminal;
  if (on_terminal) {
    if (int error = terminal.prepare(console.modes, console.echo); error != 0)
      return {start_error_for_errno(error), 0, error};
  }
  SpawnPlan plan;
  if (int error = plan.prepare(on_terminal ? terminal.slave_name().c_str() : nullptr,
                               console.console_handles, console.discarded_handles);
      error != 0)
    return {start_error_for_errno(error), 0, error};
  pid_t pid = -1;
  const std::vector<std::string>& environment =
      console.environment ? *console.environment : start_environment();
  if (int error = plan.spawn(pid, path, argv, environment); error != 0)
    return {start_error_for_errno(error), 0, error};

  Child child;
  child.pid = pid;
  child.pidfd = open_pidfd(pid);
  if (console.on_start) console.on_start(pid);
  Relay relay{.console = console,
              .terminal = on_terminal ? &terminal : nullptr,
              .master = on_terminal ? terminal.master() : -1,
              .forwarding = on_terminal && console.input_fd >= 0,
              .watching_wake = console.wake_fd >= 0,
              .to_child = {}};

  const bool stopped = relay_until_end(relay, child) == Outcome::stopped;
  if (stopped)
    stop_child(child);
  else
    reap(child, 0);  // in case watching failed before the end was seen
  if (console.on_end) console.on_end();
  if (stopped) return {DosError::none, -1};
  drain_output(relay);
  return {DosError::none, exit_status_of(child)};
}

}  // namespace qm
