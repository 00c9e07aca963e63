// The last lines a program wrote for a terminal, as the terminal would show
// them: every sequence and control code taken out (as the stream filter
// does), a CR going back to the line's start to write over it, a line that
// reaches the 80th column going on on the next, and the text in PC codes.
// What a failed command said last, to name as its reason.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text/stream_filter.h"

namespace qm {

class LastLines {
 public:
  static constexpr size_t kKept = 4;

  void feed(std::string_view bytes);
  // The stream has ended: the last kKept lines that held more than blanks,
  // oldest first, each with the blanks around it trimmed.
  std::vector<std::string> finish();

 private:
  void take(char c);
  void end_line();

  StreamFilter filter_;
  std::string line_;  // the line being written
  size_t column_ = 0;
  std::vector<std::string> last_;  // the lines ended that held more than blanks
};

std::vector<std::string> last_lines_of(std::string_view bytes);

}  // namespace qm
