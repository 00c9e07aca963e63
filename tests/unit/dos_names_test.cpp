/*
 * Holds the name rules to fixed answers: check_name turns a typed name into an error number, 0 for
 * a good one, and parse_dos_path turns the same name into a drive, a root flag and resolved
 * components, or nothing. The check_name tables mostly run through expect_codes, while the
 * parser's rows are compared field by field. The last tests join parsed parts into one text and
 * fold letters to capitals. No test keeps state for another, so they may run in any order.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

struct NameCase {
  std::string name;
  int expected;
};

// Uses EXPECT, so one wrong name does not hide the rows after it; the name is printed in quotes to
// make blanks and an empty name visible.
void expect_codes(const std::vector<NameCase>& cases) {
  for (const NameCase& c : cases) {
    EXPECT_EQ(check_name(c.name), c.expected) << "name: \"" << c.name << "\"";
  }
}

TEST(CheckName, EmptyNameIsBadFileNameOrNumber) { EXPECT_EQ(check_name(""), name_check::empty); }

TEST(CheckName, DeviceNamesInAnyCase) {
  expect_codes({
      {"KYBD:", 68}, {"kybd:", 68}, {"ScRn:", 68}, {"cons:", 68}, {"CoM1:", 68}, {"com2:x", 68},
      {"LPT1:", 68}, {"lpt2:", 68}, {"Lpt3:anything", 68}, {"PIPE:", 68}, {"pipe:", 68},
      // Not devices: too short, no colon in fifth place, unknown stem.
      {"KYBD", 0}, {"LPT1X", 0}, {"COM3:", 64}, {"CON:", 64}, {"PIP:", 64}, {"C:KYBD:", 64},
  });
}

TEST(CheckName, EachForbiddenCharacterIsABadFileName) {
  std::string forbidden = "\"+,:;<=>[]|*?";
  forbidden += '\x01';
  forbidden += '\x1f';
  forbidden += '\t';
  for (char c : forbidden) {
    // The character stands in fifth place on purpose. With ':' the name is "QUIL:MOD.S", shaped
    // like a device, yet QUIL is no device stem, so the answer is the bad name and not 68.
    std::string name = "QUIL";
    name += c;
    name += "MOD.S";
    EXPECT_EQ(check_name(name), name_check::bad_file_name) << "character " << static_cast<int>(c);
  }
}

TEST(CheckName, CharactersThatAreAllowed) {
  expect_codes({{"quilmod.s", 0}, {"QUILMOD.STR", 0}, {"A B", 0}, {"\x80\xff.x", 0}, {"~$-!_#.@%", 0},
                {".profile", 0}, {"name.", 0}});
}

TEST(CheckName, DriveLetters) {
  // One letter before the colon is a drive, and nothing need follow it. A digit, two letters, no
  // letter or a second colon later on make the name bad.
  expect_codes({{"C:QUILMOD.S", 0}, {"c:\\VBBS\\TXT", 0}, {"z:/a/b", 0}, {"C:", 0}, {"C:\\", 0},
                {"1:foo", 64}, {"C:foo:bar", 64}, {"CC:foo", 64}, {":foo", 64}});
}

TEST(CheckName, DotsInNameParts) {
  // The limit of one dot holds for each component by itself: "DIR.X\FILE" passes, "A.B\C.D.E"
  // fails on its last part. A lone "." is the folder itself and has no such limit, but "..." is an
  // ordinary bad name.
  expect_codes({{"a.b.c", 64}, {"DIR.X\\FILE", 0}, {"A.B\\C.D.E", 64}, {"...", 64}, {"a..b", 64},
                {".", 0}, {"C:\\.\\VBBS\\.", 0}});
}

TEST(CheckName, DotDotAboveTheRoot) {
  // After a drive letter the climb is counted from the root even without a separator, so "C:.." is
  // refused, while "C:VBBS\..\X" goes one down and one up and stays inside.
  expect_codes({
      {"\\..", 64}, {"C:\\VBBS\\..\\..", 64}, {"C:..", 64}, {"C:..\\X", 64}, {"/a/../../b", 64},
      {"C:\\VBBS\\..\\X", 0}, {"\\a\\..", 0}, {"C:VBBS\\..\\X", 0},
      // A relative name starts at the process's current directory, whose
      // parents are there to climb to.
      {"..\\x", 0}, {"a\\..\\..\\x", 0},
  });
}

TEST(CheckName, FullPathLimitIs129Characters) {
  // "C:\" plus the rest: 3 + 126 = 129.
  EXPECT_EQ(check_name("C:\\" + std::string(126, 'X')), 0);
  EXPECT_EQ(check_name("C:\\" + std::string(127, 'X')), 64);
  // Without a drive letter or leading separator the same "X:\" is counted.
  EXPECT_EQ(check_name(std::string(126, 'X')), 0);
  EXPECT_EQ(check_name(std::string(127, 'X')), 64);

  std::string folders;
  for (int i = 0; i < 13; ++i) folders += "ABCDEFGH\\";  // 117 characters
  EXPECT_EQ(check_name("C:\\" + folders + std::string(9, 'X')), 0);
  EXPECT_EQ(check_name("C:\\" + folders + std::string(10, 'X')), 64);
}

TEST(CheckName, LimitIsMeasuredOnTheResolvedPath) {
  std::string long_typed;
  for (int i = 0; i < 70; ++i) long_typed += ".\\";
  long_typed += "X";
  // Without this the next check could pass for the wrong reason: 70 times 2 plus 1 is 141 typed
  // characters, which resolve to the single "X".
  ASSERT_GT(long_typed.size(), max_full_path);
  EXPECT_EQ(check_name(long_typed), 0);
  // Typed this is 134 characters; "A\.." cancels out and leaves 3 + 126 = 129.
  EXPECT_EQ(check_name("C:\\" + std::string(126, 'X') + "\\A\\.."), 0);
}

struct ParseCase {
  std::string name;
  // The letter in capitals, or 0 when the name gives none.
  char drive;
  bool absolute;
  // What is left after "." and empty parts are dropped and ".." has taken back the part before it.
  // A ".." with nothing to take back stays, as "a\..\..\x" gives "..", "x".
  std::vector<std::string> components;
};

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
    ASSERT_TRUE(path.has_value()) << c.name;
    EXPECT_EQ(path->drive, c.drive) << c.name;
    EXPECT_EQ(path->absolute, c.absolute) << c.name;
    EXPECT_EQ(path->components, c.components) << c.name;
  }
}

TEST(ParseDosPath, RefusesWhatCheckNameRefuses) {
  // One name for each ground of refusal: empty, device, forbidden character, above the root, two
  // dots.
  for (const char* name : {"", "KYBD:", "a*b", "C:\\..", "a.b.c"}) {
    EXPECT_FALSE(parse_dos_path(name).has_value()) << name;
  }
}

TEST(FullPathText, JoinsWithBackslashes) {
  EXPECT_EQ(full_path_text(*parse_dos_path("c:/vbbs/txt")), "C:\\vbbs\\txt");
  // A bare drive parses as not absolute, yet its text ends in the root's backslash.
  EXPECT_EQ(full_path_text(*parse_dos_path("C:")), "C:\\");
}

TEST(Capitals, OnlyAsciiLettersChange) {
  EXPECT_EQ(to_capitals("quilmod.str"), "QUILMOD.STR");
  EXPECT_EQ(to_capitals("\x81-\xe4z"), "\x81-\xe4Z");
  EXPECT_TRUE(equal_ignoring_case("Quilmod.S", "QUILMOD.s"));
  EXPECT_FALSE(equal_ignoring_case("quilmod.s", "quilmod.st"));
  // These two bytes differ by 20h just as 'a' and 'A' do, so a comparison that masks that bit in
  // every byte would wrongly find them equal.
  EXPECT_FALSE(equal_ignoring_case("\xe4", "\xc4"));
}

}  // namespace
}  // namespace qm
