#include "installer/ploverix.h"
#include "console/startup.h"
#include "platform/linux_platform.h"

int main() {
  qm::LinuxPlatform platform;
  return qm::start_program(platform, qm::run_installer);
}
