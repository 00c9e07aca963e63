// Random bytes of another program through the stream filter, in pieces of
// random lengths: nothing may crash, and what reaches the terminal holds no
// escape and no control code but CR, LF and TAB; on a UTF-8 terminal it is
// valid UTF-8 without a C1 control, on another one no byte 80h-9Fh.
//
// The first byte picks the terminal's charset and the length of the pieces
// the rest is cut into (as a child's output arrives in reads).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/charset.h"
#include "platform/text/stream_filter.h"

namespace {

const qm::TerminalCharset& charset_for(unsigned choice) {
  static const qm::TerminalCharset latin1 = qm::TerminalCharset::for_codeset("ISO-8859-1");
  static const qm::TerminalCharset pc = qm::TerminalCharset::pc_charset();
  switch (choice % 3) {
    case 1: return latin1;
    case 2: return pc;
    default: return qm::TerminalCharset::utf8();
  }
}

// The length of the UTF-8 character that starts with `lead`, 0 for a byte no
// character starts with.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

void check_utf8(std::string_view out) {
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t length = utf8_length(static_cast<unsigned char>(out[at]));
    if (length == 0 || at + length > out.size()) std::abort();
    for (std::size_t i = 1; i < length; ++i)
      if ((static_cast<unsigned char>(out[at + i]) & 0xC0) != 0x80) std::abort();
    if (static_cast<unsigned char>(out[at]) == 0xC2 && static_cast<unsigned char>(out[at + 1]) < 0xA0)
      std::abort();  // a C1 control
    at += length;
  }
}

void check(std::string_view out, const qm::TerminalCharset& charset) {
  for (char c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\r' && b != '\n' && b != '\t') std::abort();
    if (b == 0x7F) std::abort();
    if (charset.kind() == qm::CharsetKind::locale_charset && b >= 0x80 && b <= 0x9F) std::abort();
  }
  if (charset.kind() == qm::CharsetKind::utf8) check_utf8(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const qm::TerminalCharset& charset = charset_for(data[0] & 0x03);
  const std::size_t piece = (data[0] >> 2) + 1u;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  qm::StreamFilter filter;
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += piece) filter.feed(bytes.substr(at, piece), charset, out);
  filter.finish(charset, out);
  filter.take_bell();
  check(out, charset);
  return 0;
}
