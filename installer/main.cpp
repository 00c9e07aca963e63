#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/startup.h"
#include "installer/command_line.h"
#include "installer/ploverix.h"
#include "platform/linux_platform.h"
#include "platform/posix/posix_io.h"

int main(int argc, char** argv) {
  // --help and --version are answered before anything touches the terminal.
  const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
  if (std::optional<std::string> answer = qm::command_line_answer(arguments, QM_VERSION))
    return qm::write_all(STDOUT_FILENO, *answer) == 0 ? 0 : 1;
  // The interpreter that runs the copies when COMSPEC is not set: the one
  // installed beside the installer.
  qm::LinuxPlatform platform("quillmod-command");
  const qm::ProgramDescription installer{qm::kInstallerModuleName, qm::run_installer};
  return qm::start_program(platform, installer).exit_code;
}
