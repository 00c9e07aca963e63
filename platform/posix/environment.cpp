#include "platform/posix/environment.h"

#include <unistd.h>

#include <climits>

extern char** environ;

namespace qm {

namespace {

std::optional<std::string_view> value_in_entry(std::string_view entry, std::string_view name) {
  // The size test comes first so that entry[name.size()] is in range. For LANG, the entry
  // LANGUAGE=en has 'U' at index 4, not '=', and is passed over.
  if (name.empty() || entry.size() <= name.size() || entry[name.size()] != '=' ||
      entry.substr(0, name.size()) != name)
    return std::nullopt;
  return entry.substr(name.size() + 1);
}

std::vector<std::string> process_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    entries.emplace_back(*entry);
  return entries;
}

std::vector<std::string>& the_start_environment() {
  static std::vector<std::string> copy = process_environment();
  return copy;
}

}  // namespace

std::optional<std::string_view> variable_among(const std::vector<std::string>& entries,
                                               std::string_view name) {
  for (const std::string& entry : entries)
    if (std::optional<std::string_view> value = value_in_entry(entry, name)) return value;
  return std::nullopt;
}

const std::vector<std::string>& start_environment() { return the_start_environment(); }

std::optional<std::string_view> start_variable(std::string_view name) {
  return variable_among(start_environment(), name);
}

void take_start_environment_again() { the_start_environment() = process_environment(); }

std::string_view locale_name_among(const std::vector<std::string>& entries) {
  for (std::string_view variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::optional<std::string_view> value = variable_among(entries, variable);
    if (value && !value->empty()) return *value;
  }
  return {};
}

std::string folder_of_own_executable() {
  std::string path(PATH_MAX, '\0');  // on the heap: a page on the stack would be a frame of 4 KB
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return ".";
  path.resize(static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace qm
