#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/startup.h"
#include "installer/command_line.h"
#include "installer/ploverix.h"
#include "platform/linux_platform.h"
#include "platform/posix/posix_io.h"

int main(int argc, char** argv) {
  // The command line is answered before anything touches the terminal.
  const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
  const qm::CommandLine command_line = qm::read_command_line(arguments);
  switch (command_line.request) {
    case qm::CommandLine::Request::usage:
      return qm::write_all(STDOUT_FILENO, qm::usage_text()) == 0 ? 0 : 1;
    case qm::CommandLine::Request::version:
      return qm::write_all(STDOUT_FILENO, qm::version_text(QM_VERSION)) == 0 ? 0 : 1;
    case qm::CommandLine::Request::usage_error:
      qm::write_all(STDERR_FILENO, qm::usage_error_text(command_line.error));
      return qm::kUsageErrorStatus;
    case qm::CommandLine::Request::run: break;
  }
  // The interpreter that runs the copies when COMSPEC is not set: the one
  // installed beside the installer.
  // On the heap: the video memory and the painter's picture of the screen
  // would make this frame some 16 KB.
  const auto platform = std::make_unique<qm::LinuxPlatform>("quillmod-command");
  const qm::ProgramDescription installer{qm::kInstallerModuleName, qm::run_installer};
  return qm::start_program(*platform, installer).exit_code;
}
