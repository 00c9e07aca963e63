/*
 * Pins down the text rules for DOS-style names: check_name gives a verdict on the raw text, and
 * parse_dos_path turns an accepted name into a drive, a root flag and components. full_path_text
 * and reserved_device then work from that parsed form, while the capitals and host-name tests take
 * plain strings. Nothing here opens a file or sets a variable, so each answer has to follow from
 * the characters alone. Bytes from 80h up in the names are codes of the PC character set, not
 * UTF-8.
 */
#include "platform/dos/dos_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

using enum NameVerdict;

struct NameCase {
  std::string name;
  NameVerdict expected;
};

// Uses EXPECT, so one wrong verdict does not hide the rows after it; the name in the message tells
// which row failed.
void expect_codes(const std::vector<NameCase>& cases) {
  for (const NameCase& c : cases) {
    EXPECT_EQ(check_name(c.name), c.expected) << "name: \"" << c.name << "\"";
  }
}

TEST(CheckName, EmptyNameIsBadFileNameOrNumber) { EXPECT_EQ(check_name(""), empty); }

// A known stem with a colon in fifth place is a device whatever follows, so "com2:x" is one.
// "LPT1X" has no colon and passes as a plain file name, while "COM3:" is left with a colon that no
// single drive letter accounts for.
TEST(CheckName, DeviceNamesInAnyCase) {
  expect_codes({
      {"KYBD:", device}, {"kybd:", device}, {"ScRn:", device}, {"cons:", device}, {"CoM1:", device}, {"com2:x", device},
      {"LPT1:", device}, {"lpt2:", device}, {"Lpt3:anything", device}, {"PIPE:", device}, {"pipe:", device},
      // Not devices: too short, no colon in fifth place, unknown stem.
      {"KYBD", acceptable}, {"LPT1X", acceptable}, {"COM3:", bad_name}, {"CON:", bad_name}, {"PIP:", bad_name}, {"C:KYBD:", bad_name},
  });
}

TEST(CheckName, EachForbiddenCharacterIsABadFileName) {
  // The colon is in the list on purpose: it gives "QUIL:MOD.S", with the colon in fifth place as
  // in a device name, but QUIL is no known stem and the verdict stays bad_name.
  std::string forbidden = "\"+,:;<=>[]|*?";
  forbidden += '\x01';
  forbidden += '\x1f';
  forbidden += '\t';
  for (char c : forbidden) {
    std::string name = "QUIL";
    name += c;
    name += "MOD.S";
    EXPECT_EQ(check_name(name), bad_name) << "character " << static_cast<int>(c);
  }
}

// Bytes such as \x80 and \xff are negative where char is signed, so a check for control codes that
// compared plain char with 20h would wrongly refuse them.
TEST(CheckName, CharactersThatAreAllowed) {
  expect_codes({{"quilmod.s", acceptable}, {"QUILMOD.STR", acceptable}, {"A B", acceptable}, {"\x80\xff.x", acceptable}, {"~$-!_#.@%", acceptable},
                {".profile", acceptable}, {"name.", acceptable}});
}

// Only one letter directly before the first colon makes a drive. A digit, two letters or nothing
// there is refused, and so is a second colon later on.
TEST(CheckName, DriveLetters) {
  expect_codes({{"C:QUILMOD.S", acceptable}, {"c:\\VBBS\\TXT", acceptable}, {"z:/a/b", acceptable}, {"C:", acceptable}, {"C:\\", acceptable},
                {"1:foo", bad_name}, {"C:foo:bar", bad_name}, {"CC:foo", bad_name}, {":foo", bad_name}});
}

// Each component may hold one dot, counted afresh after every separator: "DIR.X\FILE" passes,
// "A.B\C.D.E" fails on its last part. "." and ".." are steps through folders and exempt from the
// count, but "..." is not.
TEST(CheckName, DotsInNameParts) {
  expect_codes({{"a.b.c", bad_name}, {"DIR.X\\FILE", acceptable}, {"A.B\\C.D.E", bad_name}, {"...", bad_name}, {"a..b", bad_name},
                {".", acceptable}, {"C:\\.\\VBBS\\.", acceptable}});
}

// The depth below the root may reach zero but not fall below it: "C:\VBBS\..\.." goes 1, 0, -1 and
// is refused, while "\a\.." ends at 0 and passes. A drive letter without a separator is counted
// from the root too, hence the refusal of "C:..".
TEST(CheckName, DotDotAboveTheRoot) {
  expect_codes({
      {"\\..", bad_name}, {"C:\\VBBS\\..\\..", bad_name}, {"C:..", bad_name}, {"C:..\\X", bad_name}, {"/a/../../b", bad_name},
      {"C:\\VBBS\\..\\X", acceptable}, {"\\a\\..", acceptable}, {"C:VBBS\\..\\X", acceptable},
      // A relative name starts at the process's current directory, whose
      // parents are there to climb to.
      {"..\\x", acceptable}, {"a\\..\\..\\x", acceptable},
  });
}

TEST(CheckName, FullPathLimitIs129Characters) {
  // "C:\" plus the rest: 3 + 126 = 129.
  EXPECT_EQ(check_name("C:\\" + std::string(126, 'X')), acceptable);
  EXPECT_EQ(check_name("C:\\" + std::string(127, 'X')), bad_name);
  // Without a drive letter or leading separator the same "X:\" is counted.
  EXPECT_EQ(check_name(std::string(126, 'X')), acceptable);
  EXPECT_EQ(check_name(std::string(127, 'X')), bad_name);

  // Separators count towards the limit: each folder adds eight letters and a backslash, so 3 + 117
  // + 9 = 129 still fits and a tenth X makes 130.
  std::string folders;
  for (int i = 0; i < 13; ++i) folders += "ABCDEFGH\\";  // 117 characters
  EXPECT_EQ(check_name("C:\\" + folders + std::string(9, 'X')), acceptable);
  EXPECT_EQ(check_name("C:\\" + folders + std::string(10, 'X')), bad_name);
}

// The typed text here is 70 * 2 + 1 = 141 characters, yet it resolves to "X", or 4 with the drive
// and root. In the last case the path passes through 131 characters before ".." takes "\A" off
// again, so the limit may only be applied to the end result.
TEST(CheckName, LimitIsMeasuredOnTheResolvedPath) {
  std::string long_typed;
  for (int i = 0; i < 70; ++i) long_typed += ".\\";
  long_typed += "X";
  ASSERT_GT(long_typed.size(), kMaxFullPath);
  EXPECT_EQ(check_name(long_typed), acceptable);
  EXPECT_EQ(check_name("C:\\" + std::string(126, 'X') + "\\A\\.."), acceptable);
}

struct ParseCase {
  std::string name;
  // 0 when the name has no drive letter; otherwise the letter as a capital, however it was typed.
  char drive;
  bool absolute;
  std::vector<std::string> components;
};

// "." and empty parts vanish, and ".." removes the component before it. With none left to remove,
// a relative name keeps the "..": in "a\..\..\x" the first cancels "a" and the second stays,
// giving "..", "x". Letters keep their case.
TEST(ParseDosPath, ComponentsDriveAndRoot) {
  const std::vector<ParseCase> cases = {
      {"C:\\VBBS\\TXT", 'C', true, {"VBBS", "TXT"}},
      {"c:vbbs/txt", 'C', false, {"vbbs", "txt"}},
      {"quilmod.s", 0, false, {"quilmod.s"}},
      {"\\a\\.\\b\\..\\c", 0, true, {"a", "c"}},
      {"..\\..\\x", 0, false, {"..", "..", "x"}},
      {"a\\..\\..\\x", 0, false, {"..", "x"}},
      {"a//b\\", 0, false, {"a", "b"}},
      {"C:", 'C', false, {}},
      {"/", 0, true, {}},
      {"Quil/Mod.S", 0, false, {"Quil", "Mod.S"}},
  };
  for (const ParseCase& c : cases) {
    std::optional<DosPath> path = parse_dos_path(c.name);
    // ASSERT rather than EXPECT, because the lines below dereference the optional.
    ASSERT_TRUE(path.has_value()) << c.name;
    EXPECT_EQ(path->drive, c.drive) << c.name;
    EXPECT_EQ(path->absolute, c.absolute) << c.name;
    EXPECT_EQ(path->components, c.components) << c.name;
  }
}

// One name for each ground of refusal: empty, device, forbidden character, climbing above the
// root, two dots in one part.
TEST(ParseDosPath, RefusesWhatCheckNameRefuses) {
  for (const char* name : {"", "KYBD:", "a*b", "C:\\..", "a.b.c"}) {
    EXPECT_FALSE(parse_dos_path(name).has_value()) << name;
  }
}

TEST(FullPathText, JoinsWithBackslashes) {
  EXPECT_EQ(full_path_text(*parse_dos_path("c:/vbbs/txt")), "C:\\vbbs\\txt");
  // "C:" parses as not absolute with no components, yet its full text still gets the root's
  // backslash.
  EXPECT_EQ(full_path_text(*parse_dos_path("C:")), "C:\\");
}

TEST(Capitals, OnlyAsciiLettersChange) {
  EXPECT_EQ(to_capitals("quilmod.str"), "QUILMOD.STR");
  // to_capitals leaves \x81 alone although same_dos_name pairs it with \x9a in the next test, so
  // comparing two to_capitals results is no substitute for same_dos_name.
  EXPECT_EQ(to_capitals("\x81-\xe4z"), "\x81-\xe4Z");
  EXPECT_TRUE(same_dos_name("Quilmod.S", "QUILMOD.s"));
  EXPECT_FALSE(same_dos_name("quilmod.s", "quilmod.st"));
  EXPECT_FALSE(same_dos_name("\xe4", "\xc4"));
}

TEST(Capitals, LettersOfThePcCharacterSetMatchTheirCapitals) {
  struct Pair {
    const char* small;
    const char* capital;
  };
  const Pair pairs[] = {
      {"\x82", "\x90"}, {"\x81", "\x9a"}, {"\x87", "\x80"}, {"\x84", "\x8e"}, {"\x86", "\x8f"},
      {"\x91", "\x92"}, {"\x94", "\x99"}, {"\xa4", "\xa5"}, {"\xe5", "\xe4"}, {"\xed", "\xe8"},
  };
  for (const Pair& p : pairs) {
    EXPECT_TRUE(same_dos_name(std::string("caf") + p.small, std::string("CAF") + p.capital))
        << static_cast<int>(static_cast<unsigned char>(p.small[0]));
  }
  // Letters without a capital in the set, and look-alikes, stay apart.
  const Pair apart[] = {{"\x83", "A"}, {"\x82", "E"}, {"\x85", "\xb7"}, {"\xe1", "S"}, {"\xe0", "A"}, {"\x98", "Y"}};
  for (const Pair& p : apart) {
    EXPECT_FALSE(same_dos_name(p.small, p.capital)) << static_cast<int>(static_cast<unsigned char>(p.small[0]));
  }
}

// Only the last component counts, and only its part before the dot, which must match whole:
// "nul.ext" is NUL, but "CONFIG.SYS" is not CON and "C:\NUL\X" is an ordinary path.
TEST(ReservedDevice, LastComponentWithAnyExtension) {
  struct Case {
    const char* name;
    const char* device;  // nullptr: no device
  };
  const Case cases[] = {
      {"NUL", "NUL"},          {"nul.ext", "NUL"},    {"C:\\VBBS\\NUL.EXT", "NUL"}, {"con", "CON"},
      {"Con.Txt", "CON"},      {"\\a\\aux", "AUX"},   {"PRN.", "PRN"},              {"COM1", "COM1"},
      {"com4.x", "COM4"},      {"LPT1", "LPT1"},      {"lpt3", "LPT3"},             {"clock$", "CLOCK$"},
      {"NULL", nullptr},       {"COM5", nullptr},     {"LPT4", nullptr},            {"CONFIG.SYS", nullptr},
      {"C:\\NUL\\X", nullptr}, {"C:\\", nullptr},     {"quilmod.s", nullptr},       {"XNUL", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<DosPath> path = parse_dos_path(c.name);
    ASSERT_TRUE(path.has_value()) << c.name;
    std::optional<std::string_view> device = reserved_device(*path);
    if (c.device == nullptr) {
      EXPECT_FALSE(device.has_value()) << c.name;
    } else {
      // A missing device shows up as the text "none" in the failure message instead of reading an
      // empty optional.
      EXPECT_EQ(device.value_or("none"), c.device) << c.name;
    }
  }
}

TEST(HostNames, PcCharacterSetAndUtf8BothWays) {
  EXPECT_EQ(host_name("CAF\x90"), "CAFÉ");
  EXPECT_EQ(host_name("caf\x82\\men\x81"), "café\\menü");
  EXPECT_EQ(host_name("quilmod.s"), "quilmod.s");
  EXPECT_EQ(dos_name("CAFÉ"), std::optional<std::string>("CAF\x90"));
  // The round trip proves that no two upper bytes share a host spelling; if they did, one of them
  // would come back as the other.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(dos_name(host_name(one)), std::optional<std::string>(one)) << byte;
  }
  // Not valid UTF-8, outside the set, the glyph of a control code, or a
  // look-alike of a glyph: no name of the old system.
  for (const char* host : {"\x90", "caf\xc3", "\xc0\xaf", "\xed\xa0\x80", "日本", "☺", "β", "\xf4\x90\x80\x80"}) {
    EXPECT_FALSE(dos_name(host).has_value()) << host;
  }
}

}  // namespace
}  // namespace qm
