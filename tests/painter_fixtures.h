// A screen to paint, and a helper to put text on it, for the painter's tests
// and benchmarks. Header-only.
#pragma once

#include <string_view>

#include "platform/emulated_console/video_memory.h"

namespace qm::testing {

inline void put_text(VideoMemory& vm, int row, int column, std::string_view text,
                     uint8_t attribute) {
  for (char ch : text) {
    if (column > kScreenColumns) break;
    vm.at(row, column++) = Cell{static_cast<uint8_t>(ch), attribute};
  }
}

// The cursor shown at (row, column), as while the installer waits for typing.
inline void show_cursor_at(VideoMemory& vm, int row, int column) {
  vm.cursor_visible = true;
  vm.cursor_row = row;
  vm.cursor_column = column;
}

// A screen laid out like the installer's settings screen after show_settings,
// written here by hand rather than by the installer: the same rows, lengths
// and colours (the title row bright white on blue, the note in cyan, the
// labels in yellow, the values in light red, everything else blank 07h,
// cursor hidden), but the title ends in other words than the installer's.
// What the painter is measured on, not a copy to compare the installer with.
inline VideoMemory settings_screen() {
  VideoMemory vm;
  vm.fill_rows(1, 25, Cell{0x20, 0x07});
  put_text(vm, 1, 1,
           " KVR Quillmod V1.02 Installation"
           "                                 "
           "(c) KVR Systems",
           0x1F);
  put_text(vm, 3, 1, "Note: This version is a GENERIC INSTALLATION", 0x03);
  put_text(vm, 4, 1, "VBBS Version to install to: 6.14A", 0x0E);
  put_text(vm, 4, 29, "6.14A", 0x0C);
  put_text(vm, 5, 1, "System Name               : Quiet Harbour", 0x0E);
  put_text(vm, 6, 1, "VBBS TEXT PATH            : ", 0x0E);
  put_text(vm, 7, 1, "VBBS SCRIPT (V) PATH      :", 0x0E);
  put_text(vm, 8, 1, "MAIN VBBS PATH            :", 0x0E);
  put_text(vm, 5, 29, "[Not Required, Generic Version]", 0x0C);
  put_text(vm, 6, 29, "C:\\VBBS\\TXT", 0x0C);
  put_text(vm, 7, 29, "C:\\VBBS\\V", 0x0C);
  put_text(vm, 8, 29, "C:\\VBBS", 0x0C);
  vm.cursor_row = 9;
  vm.cursor_column = 1;
  vm.cursor_visible = false;
  vm.scrolls.clear();
  return vm;
}

}  // namespace qm::testing
