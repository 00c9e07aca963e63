/*
 * Changes whole rows of the cell array and finds the lowest row in use. Both changes mark the
 * screen as drawn; a scroll is also recorded for the painter.
 */
#include "platform/emulated_console/video_memory.h"

#include <algorithm>

#include "platform/text/pc_colours.h"

namespace qm {

void VideoMemory::fill_rows(int top, int bottom, Cell blank) {
  drawn = true;
  std::fill(cells.begin() + (top - 1) * kScreenColumns, cells.begin() + bottom * kScreenColumns,
            blank);
}

void VideoMemory::scroll_up(int top, int bottom, uint8_t blank_attribute) {
  drawn = true;
  auto first = cells.begin() + (top - 1) * kScreenColumns;
  auto last = cells.begin() + bottom * kScreenColumns;
  // Copying forwards suits the overlap, as the target lies before the source. For rows 3 to 5,
  // cells 240-399 move to 160-319 and 320-399 are blanked.
  std::copy(first + kScreenColumns, last, first);
  std::fill(last - kScreenColumns, last, Cell{0x20, blank_attribute});
  scrolls.push_back({top, bottom, blank_attribute});
}

int lowest_row_in_use(const VideoMemory& vm) {
  for (int row = kScreenRows; row >= 1; --row)
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell cell = vm.at(row, column);
      const bool blank = cell.character == 0x00 || cell.character == 0x20 || cell.character == 0xFF;
      if (!blank || background_of_attribute(cell.attribute) != kBlack) return row;
    }
  return 0;
}

}  // namespace qm
