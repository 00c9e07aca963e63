// The keys a run of terminal bytes decodes to, with the Esc wait run out at
// the end as when nothing more comes. Header-only.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/text/charset.h"
#include "platform/terminal/key_decoder.h"

namespace qm::testing {

inline std::vector<Key> decoded_keys(std::string_view bytes,
                                     const TerminalCharset& charset = TerminalCharset::utf8()) {
  KeyDecoder decoder;
  decoder.set_charset(charset);
  std::vector<Key> keys;
  for (char c : bytes) decoder.feed(static_cast<uint8_t>(c), keys);
  if (decoder.pending()) decoder.timeout(keys);
  return keys;
}

// Each byte as the key it types by itself.
inline std::vector<Key> typed_keys(std::string_view text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(Key::character(static_cast<uint8_t>(c)));
  return keys;
}

inline std::vector<Key> joined_keys(std::initializer_list<std::vector<Key>> parts) {
  std::vector<Key> keys;
  for (const std::vector<Key>& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

}  // namespace qm::testing
