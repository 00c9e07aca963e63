// The old system's rules for file names, checked before anything is opened,
// and the parsed form of a name. Pure: nothing here touches the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_codes.h"

namespace qm {

// The longest drive-relative full path ("X:\DIR\FILE") a name may form.
constexpr std::size_t kMaxFullPath = 129;

struct DosPath {
  char drive = 0;         // 'A'..'Z', or 0: the current drive
  bool absolute = false;  // began with "\" or "/"
  // "." and ".." resolved, capitals as typed. Only a relative name without a
  // drive letter may keep leading ".." entries: it starts at the process's
  // current directory, whose parents exist (up to the current drive's root).
  std::vector<std::string> components;
};

// Capitals for a to z only: the full path of a name, the texts shown.
char ascii_upper(char c);
std::string to_capitals(std::string_view text);
// Names match without regard to case for a to z and for the small letters
// of the PC character set that have a capital in it (82h e acute and 90h E
// acute, 81h and 9Ah, E5h sigma and E4h Sigma ...).
bool same_dos_name(std::string_view a, std::string_view b);

// The device that the name's last component names ("NUL", "CON", "AUX",
// "PRN", "COM1" to "COM4", "LPT1" to "LPT3", "CLOCK$"), with or without an
// extension and in any folder; nullopt for any other name.
std::optional<std::string_view> reserved_device(const DosPath& path);

// A name of the old system is in the PC character set, a host name in
// UTF-8: bytes 80h-FFh become their characters, the rest stays.
std::string host_name(std::string_view dos_name);
// The way back; nullopt for a host name that is no valid UTF-8 or holds a
// character outside 00h-7Fh and the glyphs of 80h-FFh.
std::optional<std::string> dos_name(std::string_view host_name);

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
