// Scrolls: a run of equal scrolls of the video memory done by the terminal
// where that costs fewer bytes than redrawing the rows.

#include "platform/painting/painter.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/painting/painter_internal.h"
#include "platform/text/pc_colours.h"

namespace qm {

using namespace painting;

// The part of a scroll that lies on the terminal; false when that is less
// than two rows (nothing a scroll region could do).
bool Painter::scroll_fits(const ScrollRecord& s, int* bottom) const {
  *bottom = std::min(s.bottom, painted_rows());
  return s.top >= 1 && s.top < *bottom;
}

// The same scroll as the terminal does it, `lines` times over. The rows
// scrolled in take the erase look (terminals differ in how much of the
// rendition an erased cell keeps beyond the background, but a blank shows
// only that).
void Painter::scroll_picture(Picture& p, const ScrollRun& run, uint16_t look) const {
  int bottom = 0;
  if (!scroll_fits(run.scroll, &bottom)) return;
  int lines = std::min(run.lines, bottom - run.scroll.top + 1);
  auto first = p.begin() + (run.scroll.top - 1) * kScreenColumns;
  auto last = p.begin() + bottom * kScreenColumns;
  std::copy(first + lines * kScreenColumns, last, first);
  std::fill(last - lines * kScreenColumns, last, Shown{0x20, look});
}

// The look the rows scrolled in get: the erase look, or the current look
// where the terminal erases with it and its blanks show the same.
uint16_t Painter::scroll_look(const ScrollRun& run) const {
  if (current_look_erases_to_default()) return look_;
  const uint16_t look = erase_look(run.scroll.blank_attribute);
  if (erases_with_current_look() && look_known_ &&
      visible_look(0x20, look_) == visible_look(0x20, look))
    return look_;
  return look;
}

// A rough count of the bytes the diff from `shown` to the video memory takes:
// the glyphs, a cursor move per run, a rendition change per change of look.
int Painter::estimate_diff(const Picture& shown, const VideoMemory& vm) const {
  int cost = 0;
  for (int r = 1; r <= painted_rows(); ++r) {
    int gap = kLongestRewrittenGap + 1;  // the first change on a row needs a move
    int look = -1;
    for (int c = 1; c <= painted_columns(); ++c) {
      Shown want = wanted(vm, r, c);
      if (shows_as(r, c, at(shown, r, c), want)) {
        ++gap;
        continue;
      }
      cost += static_cast<int>(glyph(want.character).size());
      cost += gap > kLongestRewrittenGap ? kEstimatedMoveBytes : gap;
      if (want.look != look) cost += kEstimatedLookChangeBytes;
      look = want.look;
      gap = 0;
    }
  }
  return cost;
}

// Each run of equal scrolls is done by the terminal when that is cheaper than
// redrawing: the known picture with this run and all later ones applied is
// compared with the picture with only the later ones applied.
void Painter::apply_scrolls(const VideoMemory& vm, std::string& out) {
  if (!caps_.scroll_region) return;
  std::vector<ScrollRun> runs;
  for (const ScrollRecord& s : vm.scrolls) {
    if (!runs.empty() && runs.back().scroll.top == s.top &&
        runs.back().scroll.bottom == s.bottom &&
        runs.back().scroll.blank_attribute == s.blank_attribute)
      ++runs.back().lines;
    else
      runs.push_back({s, 1});
  }
  if (runs.empty()) return;
  // The two pictures compared are 8 KB each: on the heap, not the stack.
  const auto pictures = std::make_unique<std::array<Picture, 2>>();
  Picture& without = (*pictures)[0];
  Picture& with = (*pictures)[1];
  std::size_t first = runs.size() > kMostWeighedScrollRuns ? runs.size() - kMostWeighedScrollRuns : 0;
  for (std::size_t i = first; i < runs.size(); ++i) {
    int bottom = 0;
    if (!scroll_fits(runs[i].scroll, &bottom)) continue;
    without = shown_;
    for (std::size_t j = i + 1; j < runs.size(); ++j)
      scroll_picture(without, runs[j], scroll_look(runs[j]));
    with = shown_;
    for (std::size_t j = i; j < runs.size(); ++j)
      scroll_picture(with, runs[j], scroll_look(runs[j]));

    int cost = 1 + std::min(runs[i].lines, bottom - runs[i].scroll.top + 1);
    if (!look_known_ || look_ != scroll_look(runs[i])) cost += kEstimatedLookChangeBytes;
    if (!region_known_ || region_top_ != runs[i].scroll.top || region_bottom_ != bottom)
      cost += kEstimatedRegionBytes;
    if (estimate_diff(with, vm) + cost < estimate_diff(without, vm)) emit_scroll(runs[i], out);
  }
}

void Painter::emit_scroll(const ScrollRun& run, std::string& out) {
  int bottom = 0;
  const ScrollRecord& s = run.scroll;
  if (!scroll_fits(s, &bottom)) return;
  const uint16_t look = scroll_look(run);
  set_look(look, out);  // the rows scrolled in take it
  if (!region_known_ || region_top_ != s.top || region_bottom_ != bottom) {
    caps_.append_scroll_region(s.top, bottom, rows_, out);
    region_known_ = true;
    region_top_ = s.top;
    region_bottom_ = bottom;
    cursor_known_ = false;  // DECSTBM homes the cursor; not relied upon
  }
  // LF only at column 1, so that ONLCR makes no difference.
  move_to(bottom, 1, out);
  out.append(static_cast<std::size_t>(std::min(run.lines, bottom - s.top + 1)), '\n');
  scroll_picture(shown_, run, look);
}

}  // namespace qm
