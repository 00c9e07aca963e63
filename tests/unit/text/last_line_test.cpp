// The last lines a program wrote, as a terminal would show them: the lines
// that name a failed command's reason.
#include "platform/text/last_line.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(LastLines, TheLastLineWithTextAsShown) {
  struct Case {
    const char* name;
    std::string_view bytes;
    std::string_view last;
  };
  const Case cases[] = {
      {"Nothing", "", ""},
      {"BlanksOnly", "   \r\n\t\r\n", ""},
      {"CrLfLines", "Access denied\r\n        0 file(s) copied\r\n", "0 file(s) copied"},
      {"NoLineEndAtTheEnd", "first\r\nInsufficient disk space", "Insufficient disk space"},
      {"EmptyLinesAfter", "Access denied\r\n\r\n  \r\n", "Access denied"},
      {"CarriageReturnWritesOver", "50% done\rfailed\r\n", "failedne"},
      {"SequencesTakenOut", "\x1b[1;31mAccess\x1b[0m denied\x1b]0;title\a\r\n", "Access denied"},
      {"ControlCodesDropped",
       "Acc\x07\x0e"
       "ess denied\n",
       "Access denied"},
      {"Utf8ReadAsPcCodes", "Caf\xc3\xa9 closed\n", "Caf\x82 closed"},
      {"PcCodesAsTheyAre", "Caf\x82 closed\r\n", "Caf\x82 closed"},
      {"TabsToTheirStops", "a\tb\n", "a       b"},
      {"WrappedAtTheRowsEnd",
       std::string_view(
           "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxyz\n"),
       "yz"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = last_lines_of(c.bytes);
    EXPECT_EQ(lines.empty() ? "" : lines.back(), c.last) << c.name;
  }
}

TEST(LastLines, TheLastFourOldestFirst) {
  EXPECT_EQ(last_lines_of("one\r\ntwo\r\n\r\nthree\r\nfour\r\nfive\r\n"),
            (std::vector<std::string>{"two", "three", "four", "five"}));
  EXPECT_EQ(last_lines_of("Access denied\r\n        0 file(s) copied\r\n"),
            (std::vector<std::string>{"Access denied", "0 file(s) copied"}));
}

// Fed in pieces, a sequence or a character cut between them still reads
// whole; after finish the next stream starts afresh.
TEST(LastLines, PiecesReadAsOneStream) {
  LastLines last;
  last.feed("Access \x1b[3");
  last.feed("1mden\xc3");
  last.feed(
      "\xa9"
      "d\r\n");
  EXPECT_EQ(last.finish(), std::vector<std::string>{"Access den\x82"
                                                    "d"});
  EXPECT_TRUE(last.finish().empty());
}

}  // namespace
}  // namespace qm
