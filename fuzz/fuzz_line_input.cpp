// Random terminal bytes through the key decoder into the line editor's pure
// state: nothing may crash, the entry never grows past 255 characters, the
// cursor never leaves it and the type-ahead group never exceeds 16.
//
// The first byte of the input picks how keys count as waiting (none, all, or
// every key but the last of a decoded batch), so that the group handling is
// exercised in each of its ways; a byte 0xFF after it stands for the
// decoder's timeout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/line_editor.h"
#include "platform/terminal/key_decoder.h"

namespace {

void check(const qm::LineEditor& editor) {
  if (editor.text.size() > qm::kMaxEntryLength) std::abort();
  if (editor.cursor > editor.text.size()) std::abort();
  if (editor.group.size() > qm::kTypeAheadLimit) std::abort();
}

// One key through the line editor's own step rule, as edit_line applies it,
// without the screen. An entry that ends or breaks gives way to a new one.
void act(qm::LineEditor& editor, const qm::Key& key, bool more_waiting) {
  qm::EditAction action = qm::action_for_key(key);
  qm::EntryStep step = editor.step(action, qm::typed_character(key), more_waiting);
  if (step.text_after_group.size() > qm::kMaxEntryLength) std::abort();
  if (step.cursor_after_group > step.text_after_group.size()) std::abort();
  check(editor);
  if (step.outcome == qm::EntryOutcome::ends || step.outcome == qm::EntryOutcome::breaks)
    editor = qm::LineEditor{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned waiting_mode = data[0] % 3;
  qm::KeyDecoder decoder;
  qm::LineEditor editor;
  std::vector<qm::Key> keys;
  for (size_t i = 1; i < size; ++i) {
    keys.clear();
    if (data[i] == 0xFF && decoder.pending())
      decoder.timeout(keys);
    else
      decoder.feed(data[i], keys);
    for (size_t k = 0; k < keys.size(); ++k) {
      bool more = waiting_mode == 1 || (waiting_mode == 2 && k + 1 < keys.size());
      act(editor, keys[k], more);
    }
  }
  keys.clear();
  decoder.timeout(keys);
  for (const qm::Key& key : keys) act(editor, key, false);
  editor.apply_group();
  check(editor);
  return 0;
}
