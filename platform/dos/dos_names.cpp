#include "platform/dos/dos_names.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace qm {

namespace {

constexpr std::array<std::string_view, 9> kDeviceNames = {
    "KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"};

// The devices that every folder holds, whatever the extension.
constexpr std::array<std::string_view, 12> kReservedDevices = {
    "CON", "NUL", "AUX", "PRN", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

// Characters no short file name may hold (the drive colon is taken off
// before this is asked).
constexpr std::string_view kForbiddenCharacters = "\"+,:;<=>[]|*?";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_forbidden(char c) {
  return static_cast<unsigned char>(c) < 0x20 || kForbiddenCharacters.find(c) != std::string_view::npos;
}

// Splits at either separator; empty pieces (doubled or trailing
// separators) carry no name and are dropped.
std::vector<std::string_view> split_components(std::string_view rest) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || is_separator(rest[i])) {
      if (i > start) pieces.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

// Adds one component, resolving "." and ".."; false for a ".." above the root.
bool add_component(DosPath& path, std::string_view piece) {
  if (piece == ".") return true;
  if (piece == "..") {
    if (!path.components.empty() && path.components.back() != "..") {
      path.components.pop_back();
      return true;
    }
    // Only the process's current directory has a parent we may climb to.
    if (path.absolute || path.drive != 0) return false;
    path.components.emplace_back("..");
    return true;
  }
  if (std::count(piece.begin(), piece.end(), '.') > 1) return false;
  path.components.emplace_back(piece);
  return true;
}

// The capital of a small letter among the characters of the PC character
// set: Latin-1 and Greek small letters shift down by 20h.
char32_t capital_letter(char32_t c) {
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  return c;
}

// Byte to capital byte: a to z, and the PC character set's small letters
// whose capital it also holds (e with acute, u with diaeresis, sigma ...).
std::array<char, 256> make_capitals() {
  std::array<char, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = ascii_upper(static_cast<char>(b));
  for (int b = 0x80; b < 256; ++b) {
    std::optional<uint8_t> capital = cp437_from_unicode(capital_letter(cp437_to_unicode(static_cast<uint8_t>(b))));
    if (capital && *capital >= 0x80) table[b] = static_cast<char>(*capital);
  }
  return table;
}

char dos_upper(char c) {
  static const std::array<char, 256> capitals = make_capitals();
  return capitals[static_cast<uint8_t>(c)];
}

}  // namespace

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string to_capitals(std::string_view text) {
  std::string capitals(text);
  std::transform(capitals.begin(), capitals.end(), capitals.begin(), ascii_upper);
  return capitals;
}

bool same_dos_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return dos_upper(x) == dos_upper(y); });
}

std::optional<std::string_view> reserved_device(const DosPath& path) {
  if (path.components.empty()) return std::nullopt;
  std::string_view last = path.components.back();
  std::string_view stem = last.substr(0, last.find('.'));
  auto device = std::find_if(kReservedDevices.begin(), kReservedDevices.end(),
                             [stem](std::string_view d) { return same_dos_name(stem, d); });
  if (device == kReservedDevices.end()) return std::nullopt;
  return *device;
}

std::string host_name(std::string_view dos_name) {
  std::string name;
  for (char c : dos_name) {
    auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      name += c;
    } else {
      name += cp437_utf8(byte);
    }
  }
  return name;
}

std::optional<std::string> dos_name(std::string_view host_name) {
  std::string name;
  while (!host_name.empty()) {
    std::optional<char32_t> c = take_utf8(host_name);
    if (!c) return std::nullopt;
    if (*c < 0x80) {
      name += static_cast<char>(*c);
      continue;
    }
    // Only the glyphs of bytes 80h-FFh themselves, so that the way back
    // gives the same host name.
    std::optional<uint8_t> byte = cp437_from_unicode(*c);
    if (!byte || *byte < 0x80 || cp437_to_unicode(*byte) != *c) return std::nullopt;
    name += static_cast<char>(*byte);
  }
  return name;
}

bool is_device_name(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return false;
  std::string_view stem = name.substr(0, 4);
  return std::any_of(kDeviceNames.begin(), kDeviceNames.end(),
                     [stem](std::string_view device) { return same_dos_name(stem, device); });
}

std::string full_path_text(const DosPath& path) {
  std::string text{path.drive != 0 ? path.drive : 'X', ':'};
  text += '\\';
  for (std::size_t i = 0; i < path.components.size(); ++i) {
    if (i > 0) text += '\\';
    text += path.components[i];
  }
  return text;
}

std::optional<DosPath> parse_dos_path(std::string_view name) {
  if (name.empty()) return std::nullopt;
  DosPath path;
  std::string_view rest = name;
  if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':') {
    path.drive = ascii_upper(rest[0]);
    rest.remove_prefix(2);
  }
  if (std::any_of(rest.begin(), rest.end(), is_forbidden)) return std::nullopt;
  path.absolute = !rest.empty() && is_separator(rest.front());
  for (std::string_view piece : split_components(rest)) {
    if (!add_component(path, piece)) return std::nullopt;
  }
  if (full_path_text(path).size() > kMaxFullPath) return std::nullopt;
  return path;
}

NameVerdict check_name(std::string_view name) {
  if (name.empty()) return NameVerdict::empty;
  if (is_device_name(name)) return NameVerdict::device;
  return parse_dos_path(name) ? NameVerdict::acceptable : NameVerdict::bad_name;
}

}  // namespace qm
