// One terminal type's entry in the terminfo database, read through ncurses'
// terminfo library (its database only, none of its screen handling). The
// entry is process-wide while loaded.
#pragma once

#include <optional>
#include <string>

namespace qm::terminfo {

// Loads the entry of `term`; false when the database does not know it.
// Loads nest: while the entry of `term` is loaded, a load of it again reads
// nothing more, and each load has its unload.
bool load(const char* term);
void unload();
// How many times an entry was read from the database.
int entries_read();

// Keeps the entry of `term` loaded while it lives, so that the reads done
// meanwhile (the capabilities, the keys) share one load.
// An empty or missing name keeps nothing (there is no entry to read).
class KeptEntry {
 public:
  explicit KeptEntry(const char* term) : kept_(term != nullptr && *term != '\0') {
    if (kept_) load(term);
  }
  ~KeptEntry() {
    if (kept_) unload();
  }
  KeptEntry(const KeptEntry&) = delete;
  KeptEntry& operator=(const KeptEntry&) = delete;

 private:
  bool kept_;
};

// A string capability without its padding; nullopt when the entry lacks it.
std::optional<std::string> text(const char* name);
// A string capability with its parameters filled in.
std::optional<std::string> expanded(const char* name, int first, int second = 0);
int number(const char* name);  // -1 when absent
bool flag(const char* name);

}  // namespace qm::terminfo
