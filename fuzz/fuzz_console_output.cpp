// Random bytes of a child program through the emulated console into the
// video memory's fixed arrays, in pieces of random lengths: nothing may
// crash or write outside the cells (the address sanitizer watches), and the
// cursor stays on the screen.
//
// The first byte gives the length of the pieces and where the cursor starts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/emulated_console/console_output.h"
#include "platform/emulated_console/video_memory.h"

namespace {

void check(const qm::VideoMemory& video) {
  if (video.cursor_row < 1 || video.cursor_row > qm::kScreenRows) std::abort();
  if (video.cursor_column < 1 || video.cursor_column > qm::kScreenColumns) std::abort();
  for (const qm::ScrollRecord& scroll : video.scrolls) {
    if (scroll.top < 1 || scroll.bottom > qm::kScreenRows || scroll.top > scroll.bottom) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = (data[0] & 0x1F) + 1u;
  qm::VideoMemory video;
  video.fill_rows(1, qm::kScreenRows, qm::Cell{0x20, 0x07});
  video.cursor_row = 1 + (data[0] >> 5) * 3;
  video.cursor_column = 1 + data[0] % qm::kScreenColumns;
  qm::ConsoleOutput console(video);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    console.write_stream(bytes.substr(at, piece));
    console.take_answers();
    check(video);
  }
  console.end_stream();
  check(video);
  // A write of its own after the stream, as the end reports come.
  console.write(bytes.substr(0, piece));
  check(video);
  return 0;
}
