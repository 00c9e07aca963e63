/*
 * Finds variables by walking NAME=value entries in order, with one matching rule for a caller's
 * vector and the live environ array. Lookups return views into that storage, not copies.
 */
#include "platform/posix/environment.h"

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

}  // namespace

std::optional<std::string_view> variable_among(const std::vector<std::string>& entries,
                                               std::string_view name) {
  for (const std::string& entry : entries)
    if (std::optional<std::string_view> value = value_in_entry(entry, name)) return value;
  return std::nullopt;
}

std::optional<std::string_view> process_variable(std::string_view name) {
  // The view returned points into the environment itself, so a later setenv or unsetenv of that
  // variable can leave it dangling.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    if (std::optional<std::string_view> value = value_in_entry(*entry, name)) return value;
  return std::nullopt;
}

std::vector<std::string> process_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    entries.emplace_back(*entry);
  return entries;
}

std::string_view locale_name_in_environment() {
  for (std::string_view variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::optional<std::string_view> value = process_variable(variable);
    if (value && !value->empty()) return *value;
  }
  return {};
}

}  // namespace qm
