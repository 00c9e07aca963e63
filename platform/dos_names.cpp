/*
 * Turns a typed file name into a drive, an absolute flag and a list of resolved components, or
 * refuses it. parse_dos_path takes off the drive letter, checks what is left for forbidden
 * characters, splits it, adds the pieces one by one and last measures the length. check_name asks
 * for a device before it parses, because the parser would turn the same name down as merely bad.
 */
#include "platform/dos_names.h"

#include <algorithm>
#include <array>

namespace qm {

namespace {

constexpr std::array<std::string_view, 9> kDeviceNames = {
    "KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"};

// Characters no short file name may hold (the drive colon is taken off
// before this is asked).
constexpr std::string_view kForbiddenCharacters = "\"+,:;<=>[]|*?";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_forbidden(char c) {
  // Without the cast, a signed char from 80h up would compare as negative and be refused as a
  // control character.
  return static_cast<unsigned char>(c) < 0x20 || kForbiddenCharacters.find(c) != std::string_view::npos;
}

// Splits at either separator; empty pieces (doubled or trailing
// separators) carry no name and are dropped.
std::vector<std::string_view> split_components(std::string_view rest) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Runs one step past the end so that the last piece is closed without a separator after it; the
  // size test must stay first, as it keeps rest[i] in range.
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
    // "A\..\B" leaves just B, while "..\..\B" keeps both climbs, since a ".." already kept cannot
    // be cancelled by another.
    if (!path.components.empty() && path.components.back() != "..") {
      path.components.pop_back();
      return true;
    }
    // Only the process's current directory has a parent we may climb to.
    if (path.absolute || path.drive != 0) return false;
    path.components.emplace_back("..");
    return true;
  }
  // At most one dot per component: "A.B" passes, "A.B.C" does not. The test has to follow the ".."
  // case, which would fail it.
  if (std::count(piece.begin(), piece.end(), '.') > 1) return false;
  path.components.emplace_back(piece);
  return true;
}

}  // namespace

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string to_capitals(std::string_view text) {
  std::string capitals(text);
  std::transform(capitals.begin(), capitals.end(), capitals.begin(), ascii_upper);
  return capitals;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

bool is_device_name(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return false;
  std::string_view stem = name.substr(0, 4);
  return std::any_of(kDeviceNames.begin(), kDeviceNames.end(),
                     [stem](std::string_view device) { return equal_ignoring_case(stem, device); });
}

std::string full_path_text(const DosPath& path) {
  // The braces build a text of two characters, letter and colon. For the current drive, X fills
  // the letter's place so that the length comes out the same.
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
  // Any colon beyond the drive's fails here, so "COM1:" is refused too. "C:FILE" gets through with
  // drive C and absolute false.
  if (std::any_of(rest.begin(), rest.end(), is_forbidden)) return std::nullopt;
  path.absolute = !rest.empty() && is_separator(rest.front());
  for (std::string_view piece : split_components(rest)) {
    if (!add_component(path, piece)) return std::nullopt;
  }
  // Measured after "." and ".." are resolved: "A\..\B" counts as the four characters of "X:\B".
  if (full_path_text(path).size() > kMaxFullPath) return std::nullopt;
  return path;
}

NameVerdict check_name(std::string_view name) {
  if (name.empty()) return NameVerdict::empty;
  if (is_device_name(name)) return NameVerdict::device;
  return parse_dos_path(name) ? NameVerdict::acceptable : NameVerdict::bad_name;
}

}  // namespace qm
