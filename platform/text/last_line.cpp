/*
 * Replays a stream of terminal bytes on one 80-column line and keeps the last few lines that were
 * not blank. The stream filter turns the bytes into PC characters, CR, LF and tabs, and each of
 * these then moves the column or writes at it until the line ends. Filter, line and column carry
 * over between calls of feed(), so the stream may be cut anywhere; finish() must come last and
 * leaves the object empty for another stream.
 */
#include "platform/text/last_line.h"

#include <utility>

#include "platform/text/control_codes.h"

namespace qm {

namespace {

constexpr size_t kLineWidth = 80;

const TerminalCharset& pc_codes() {
  static const TerminalCharset charset = TerminalCharset::pc_charset();
  return charset;
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

}  // namespace

void LastLines::feed(std::string_view bytes) {
  std::string text;
  filter_.feed(bytes, pc_codes(), text);
  for (char c : text) take(c);
}

std::vector<std::string> LastLines::finish() {
  std::string text;
  filter_.finish(pc_codes(), text);
  for (char c : text) take(c);
  end_line();
  filter_.take_bell();
  return std::exchange(last_, {});
}

void LastLines::take(char c) {
  if (c == static_cast<char>(kLineFeed)) return end_line();
  if (c == static_cast<char>(kCarriageReturn)) {
    column_ = 0;
    return;
  }
  if (c == static_cast<char>(kTab)) {
    const size_t width = static_cast<size_t>(kTabWidth);
    const size_t stop = (column_ / width + 1) * width;
    while (column_ < stop && column_ < kLineWidth) take(' ');
    return;
  }
  // The wrap waits for the character after the 80th: a full line followed by LF ends once, and a
  // CR there still goes back over the same line.
  if (column_ == kLineWidth) end_line();
  if (column_ < line_.size())
    line_[column_] = c;
  else
    line_ += c;
  ++column_;
}

void LastLines::end_line() {
  if (std::string text = trimmed(line_); !text.empty()) {
    if (last_.size() == kKept) last_.erase(last_.begin());
    last_.push_back(std::move(text));
  }
  line_.clear();
  column_ = 0;
}

std::vector<std::string> last_lines_of(std::string_view bytes) {
  LastLines last;
  last.feed(bytes);
  return last.finish();
}

}  // namespace qm
