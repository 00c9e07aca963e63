// A program's text split at its LF line ends, for tests to compare whole
// lines; text after the last line end is marked as such.
#pragma once

#include <string>
#include <vector>

namespace qm::testing {

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    lines.push_back(text.substr(from, at - from));
  if (from < text.size()) lines.push_back(text.substr(from) + "<no line end>");
  return lines;
}

}  // namespace qm::testing
