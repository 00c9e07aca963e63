// The output goes out through one write at the end (or in large pieces):
// no stream library to set up at start, which keeps the start-up as light
// as the command itself.
#include <unistd.h>

#include <string>
#include <vector>

#include "interpreter/command.h"

int main(int argc, char** argv) {
  qm::Output out(STDOUT_FILENO);
  int status = qm::run_interpreter(std::vector<std::string>(argv + 1, argv + argc), out);
  out.flush();
  return status;
}
