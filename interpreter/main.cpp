// Messages are gathered and written with one call at the end: no stream
// library to set up at start, which keeps the start-up as light as the
// command itself.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "interpreter/command.h"

namespace {

void write_messages(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nobody takes them: the command's result stands
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string messages;
  int status = qm::run_interpreter(std::vector<std::string>(argv + 1, argv + argc), messages);
  write_messages(messages);
  return status;
}
