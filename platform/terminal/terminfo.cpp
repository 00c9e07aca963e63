#include "platform/terminal/terminfo.h"

// The library's header defines a macro for every capability name; it stays
// inside this unit.
#include <term.h>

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

bool g_loaded = false;

}  // namespace

bool load(const char* term) {
  unload();
  int status = 0;
  g_loaded = setupterm(term, -1, &status) == 0;
  return g_loaded;
}

void unload() {
  if (!g_loaded) return;
  del_curterm(cur_term);
  g_loaded = false;
}

std::optional<std::string> text(const char* name) {
  if (!g_loaded) return std::nullopt;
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

int number(const char* name) { return g_loaded ? tigetnum(name) : -1; }

bool flag(const char* name) { return g_loaded && tigetflag(name) > 0; }

}  // namespace qm::terminfo
