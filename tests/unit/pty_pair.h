// A pseudo-terminal for tests of the terminal and keyboard units: the
// program's side is `slave`, the test plays the terminal on `master`.
#pragma once

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace qm::testing_pty {

// Generous limits that only matter when something is broken: a failing
// test then fails instead of hanging.
constexpr int kPatienceMs = 10000;

struct PtyPair {
  int master = -1;
  int slave = -1;

  PtyPair() { ::openpty(&master, &slave, nullptr, nullptr, nullptr); }
  ~PtyPair() {
    close_master();
    if (slave >= 0) ::close(slave);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master >= 0 && slave >= 0; }

  void close_master() {
    if (master >= 0) ::close(master);
    master = -1;
  }

  // What the operator types.
  bool type(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t n = ::write(master, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Waits until typed bytes have reached the program's side.
  bool slave_readable() const {
    pollfd entry{slave, POLLIN, 0};
    return ::poll(&entry, 1, kPatienceMs) == 1 && (entry.revents & POLLIN);
  }

  // Up to `count` bytes of what the program wrote, fewer if it stops.
  std::string read_output(std::size_t count) const {
    std::string result;
    char buffer[4096];
    while (result.size() < count) {
      pollfd entry{master, POLLIN, 0};
      if (::poll(&entry, 1, kPatienceMs) != 1) break;
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      result.append(buffer, static_cast<std::size_t>(n));
    }
    return result;
  }
};

}  // namespace qm::testing_pty
