#include "platform/terminal/terminfo.h"

// The library's header defines a macro for every capability name; it stays
// inside this unit.
#include <term.h>

#include <string>

namespace qm::terminfo {

namespace {

// Padding ($<5>, $<2/>) is for real terminals of old that needed time;
// the bytes are sent without it.
std::string without_padding(std::string text) {
  for (std::size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
    std::size_t end = text.find('>', at);
    if (end == std::string::npos) break;
    text.erase(at, end - at + 1);
  }
  return text;
}

// The entry in use: its terminal's name, whether the database had it (then
// the reads below find it), and the loads not yet unloaded.
struct Loaded {
  std::string term;
  bool found = false;
  int holds = 0;
};
Loaded g_entry;
int g_entries_read = 0;

void release() {
  if (g_entry.found) del_curterm(cur_term);
  g_entry = Loaded{};
}

}  // namespace

bool load(const char* term) {
  if (g_entry.holds > 0 && g_entry.term == term) {
    ++g_entry.holds;
    return g_entry.found;
  }
  release();
  int status = 0;
  ++g_entries_read;
  const bool found = setupterm(term, -1, &status) == 0;
  g_entry = Loaded{term, found, 1};
  return found;
}

void unload() {
  if (g_entry.holds > 1) {
    --g_entry.holds;
    return;
  }
  release();
}

int entries_read() { return g_entries_read; }

std::optional<std::string> text(const char* name) {
  if (!g_entry.found) return std::nullopt;
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return std::nullopt;
  return without_padding(value);
}

std::optional<std::string> expanded(const char* name, int first, int second) {
  std::optional<std::string> pattern = text(name);
  if (!pattern) return std::nullopt;
  const char* result = tiparm(pattern->c_str(), first, second);
  if (result == nullptr) return std::nullopt;
  return std::string(result);
}

int number(const char* name) { return g_entry.found ? tigetnum(name) : -1; }

bool flag(const char* name) { return g_entry.found && tigetflag(name) > 0; }

}  // namespace qm::terminfo
