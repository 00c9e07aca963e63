// The echo of an entry on a terminal that shows text only as lines (no
// cursor addressing): what is typed at the end is sent as it is typed,
// Backspace there as backspace, blank, backspace; any other change rewrites
// the line from its start (carriage return, the text before the entry, the
// entry, blanks over what it lost, backspaces back to the cursor), so that
// the line always shows the entry as it is. Pure: the caller sends the bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

class LineEcho {
 public:
  // The bytes that bring the line from what it shows to `text` with the
  // cursor on index `cursor`; `before_entry` is what stands on the line
  // before the entry (the prompt). Control bytes: CR, BS; the rest are the
  // entry's PC characters.
  std::string update(std::string_view text, std::size_t cursor, std::string_view before_entry);

  const std::string& shown() const { return shown_; }
  std::size_t cursor() const { return cursor_; }

 private:
  std::string shown_;
  std::size_t cursor_ = 0;
};

}  // namespace qm
