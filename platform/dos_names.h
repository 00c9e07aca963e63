// The old system's rules for file names, checked before anything is opened,
// and the parsed form of a name. Pure: nothing here touches the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_codes.h"

namespace qm {

// The longest drive-relative full path ("X:\DIR\FILE") a name may form.
constexpr std::size_t kMaxFullPath = 129;

struct DosPath {
  char drive = 0;         // 'A'..'Z', or 0: the current drive
  bool absolute = false;  // began with "\" or "/"
  // "." and ".." resolved, capitals as typed. Only a relative name without a
  // drive letter may keep leading ".." entries: it starts at the process's
  // current directory, whose parents exist.
  std::vector<std::string> components;
};

// The old system knows capitals only for a to z.
char ascii_upper(char c);
std::string to_capitals(std::string_view text);
bool equal_ignoring_case(std::string_view a, std::string_view b);

// True for "KYBD:", "com1:xyz" and the like: at least five characters, the
// fifth a colon, the first four a device of the old system in any case.
bool is_device_name(std::string_view name);

// The name's verdict: acceptable, empty, device, or bad name.
NameVerdict check_name(std::string_view name);

// The parsed name, or nullopt when it breaks a rule (empty and device names
// included).
std::optional<DosPath> parse_dos_path(std::string_view name);

// The drive-relative full path the length limit is measured on:
// "X:" + "\" + components joined by "\".
std::string full_path_text(const DosPath& path);

}  // namespace qm
