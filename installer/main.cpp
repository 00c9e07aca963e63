#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/startup.h"
#include "installer/command_line.h"
#include "installer/ploverix.h"
#include "platform/linux_platform.h"
#include "platform/posix/environment.h"
#include "platform/posix/posix_io.h"
#include "platform/script_platform.h"
#include "platform/text/charset.h"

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
    case qm::CommandLine::Request::run:
    case qm::CommandLine::Request::install:
    case qm::CommandLine::Request::check: break;
  }
  // The values given are typed in the locale's charset; the settings hold
  // PC codes, as typed on the screen.
  qm::GivenSettings given = command_line.settings;
  const qm::TerminalCharset locale_charset = qm::TerminalCharset::for_codeset(
      qm::locale_codeset(qm::locale_name_among(qm::start_environment())));
  for (std::optional<std::string>* value :
       {&given.system_name, &given.text_path, &given.script_path, &given.main_path})
    if (*value) **value = locale_charset.pc_text(**value);
  // The interpreter that runs the copies when COMSPEC is not set: the one
  // installed beside the installer.
  constexpr const char* kInterpreter = "quillmod-command";
  if (command_line.request != qm::CommandLine::Request::run) {
    // On the heap too, for its video memory.
    const auto platform = std::make_unique<qm::ScriptPlatform>(kInterpreter);
    const auto console = std::make_unique<qm::Console>(*platform);
    return qm::run_without_screen(*console,
                                  command_line.request == qm::CommandLine::Request::install, given);
  }
  // On the heap: its video memory and painter would make main's frame the
  // largest of the program's stack.
  const auto platform = std::make_unique<qm::LinuxPlatform>(kInterpreter);
  const qm::ProgramDescription installer{qm::kInstallerModuleName, [&given](qm::Console& console) {
                                           qm::run_installer_with(console, given);
                                         }};
  return qm::start_program(*platform, installer).exit_code;
}
