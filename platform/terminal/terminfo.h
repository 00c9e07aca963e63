// One terminal type's entry in the terminfo database, read through ncurses'
// terminfo library (its database only, none of its screen handling). The
// entry is process-wide while loaded.
#pragma once

#include <optional>
#include <string>

namespace qm::terminfo {

// Loads the entry of `term`; false when the database does not know it.
bool load(const char* term);
void unload();

// A string capability without its padding; nullopt when the entry lacks it.
std::optional<std::string> text(const char* name);
// A string capability with its parameters filled in.
std::optional<std::string> expanded(const char* name, int first, int second = 0);
int number(const char* name);  // -1 when absent
bool flag(const char* name);

}  // namespace qm::terminfo
