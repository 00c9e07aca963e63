// Random names through the old system's name rules: nothing may crash; a
// name that parses is acceptable, names a drive from A to Z, and holds no
// separator, no empty component and no "." or ".." but the leading ".." of
// a relative name without a drive; a name of the PC character set comes
// back whole from its host form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos_names.h"

namespace {

void check_parsed(const qm::DosPath& path) {
  if (path.drive != 0 && (path.drive < 'A' || path.drive > 'Z')) std::abort();
  bool leading = !path.absolute && path.drive == 0;
  for (const std::string& component : path.components) {
    if (component.empty() || component == ".") std::abort();
    if (component.find_first_of("\\/") != std::string::npos) std::abort();
    if (component == "..") {
      if (!leading) std::abort();
    } else {
      leading = false;
    }
  }
  qm::full_path_text(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const qm::NameVerdict verdict = qm::check_name(name);
  const std::optional<qm::DosPath> path = qm::parse_dos_path(name);
  if (path) {
    if (verdict != qm::NameVerdict::acceptable) std::abort();
    check_parsed(*path);
    qm::reserved_device(*path);
  }
  qm::is_device_name(name);
  if (qm::to_capitals(name).size() != name.size()) std::abort();
  const std::optional<std::string> back = qm::dos_name(qm::host_name(name));
  if (!back || *back != name) std::abort();
  return 0;
}
