#include "console/line_echo.h"

#include "platform/text/control_codes.h"

namespace qm {

std::string LineEcho::update(std::string_view text, std::size_t cursor, std::string_view before_entry) {
  std::string bytes;
  if (text == shown_) {
    // Only the cursor moved: back over the characters, or on over them.
    if (cursor < cursor_) bytes.append(cursor_ - cursor, kBackspace);
    if (cursor > cursor_) bytes.append(text.substr(cursor_, cursor - cursor_));
  } else if (cursor_ == shown_.size() && text.starts_with(shown_)) {
    // Typed at the end.
    bytes.append(text.substr(shown_.size()));
    bytes.append(text.size() - cursor, kBackspace);
  } else if (cursor_ == shown_.size() && cursor == text.size() && text.size() + 1 == shown_.size() &&
             std::string_view(shown_).starts_with(text)) {
    bytes.push_back(static_cast<char>(kBackspace));
    bytes.push_back(' ');
    bytes.push_back(static_cast<char>(kBackspace));
  } else {
    const std::size_t blanks = shown_.size() > text.size() ? shown_.size() - text.size() : 0;
    bytes.push_back(static_cast<char>(kCarriageReturn));
    bytes.append(before_entry);
    bytes.append(text);
    bytes.append(blanks, ' ');
    bytes.append(text.size() + blanks - cursor, kBackspace);
  }
  shown_ = std::string(text);
  cursor_ = cursor;
  return bytes;
}

}  // namespace qm
