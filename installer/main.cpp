#include "console/startup.h"
#include "installer/ploverix.h"
#include "platform/linux_platform.h"

int main() {
  // The interpreter that runs the copies when COMSPEC is not set: the one
  // installed beside the installer.
  qm::LinuxPlatform platform("quillmod-command");
  const qm::ProgramDescription installer{qm::kInstallerModuleName, qm::run_installer};
  return qm::start_program(platform, installer).exit_code;
}
