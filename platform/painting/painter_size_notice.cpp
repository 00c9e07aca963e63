// The notice over the last rows of a terminal smaller than 80x24.

#include "platform/painting/painter.h"

#include <algorithm>
#include <vector>

#include "platform/painting/painter_internal.h"
#include "platform/text/pc_colours.h"

namespace qm {

using namespace painting;

void Painter::build_size_notice() {
  notice_.clear();
  if (rows_ >= kNeededRows && cols_ >= kNeededColumns) return;
  notice_ = {"Terminal too small", "needs " + std::to_string(kNeededColumns) + "x" +
                                       std::to_string(kNeededRows),
             "now " + std::to_string(cols_) + "x" + std::to_string(rows_)};
  std::size_t width = 0;
  for (const std::string& line : notice_) width = std::max(width, line.size());
  for (std::string& line : notice_) line = " " + line + std::string(width - line.size() + 1, ' ');
}

// The notice stands on the last rows the terminal has, from column 1.
std::optional<Cell> Painter::size_notice_at(int row, int column) const {
  const int first_row = std::max(1, painted_rows() - static_cast<int>(notice_.size()) + 1);
  const int index = row - first_row;
  if (index < 0 || index >= static_cast<int>(notice_.size())) return std::nullopt;
  const std::string& line = notice_[index];
  if (column < 1 || column > static_cast<int>(line.size())) return std::nullopt;
  return Cell{static_cast<uint8_t>(line[column - 1]), kNoticeAttribute};
}

}  // namespace qm
