/*
 * Runs byte strings of terminal output through a SequenceGuard and compares what it lets through
 * with the expected bytes. Each case lists the pieces in the order they arrive; a helper feeds
 * them to one guard, which appends to one string. That string is then compared whole, so a byte
 * dropped, added or moved fails the case.
 */
#include "platform/emulated_console/sequence_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

std::string guarded(const std::vector<std::string_view>& pieces) {
  // One guard serves all pieces because a sequence may be split between them. RepeatAcrossPieces
  // sends ESC, "[", "3" and "b" separately, and the "b" must still come out as CAN.
  SequenceGuard guard;
  std::string out;
  for (std::string_view piece : pieces) guard.pass(piece, out);
  return out;
}

struct GuardCase {
  const char* name;
  // The views point into string literals, which outlive the run. A view made from a plain literal
  // ends at its first NUL, so a case with a NUL byte needs an explicit length.
  std::vector<std::string_view> pieces;
  // What a refused sequence sent before its last byte stays in the output. For "a", ESC "[81b" the
  // result is "a", ESC "[81", CAN, then a new ESC "[80b".
  std::string_view expected;
};

class SequenceGuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(SequenceGuardTest, PassesWhatTheEmulatorMayHave) {
  EXPECT_EQ(guarded(GetParam().pieces), GetParam().expected);
}

// A repeat that cannot be passed ends in CAN, which the emulator takes for
// the end of a sequence not to perform.
INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceGuardTest,
    ::testing::Values(
        GuardCase{"PlainText", {"abc\r\n\x1b[1;31mx\x1b[K"}, "abc\r\n\x1b[1;31mx\x1b[K"},
        GuardCase{"RepeatAfterAGlyph", {"a\x1b[5b"}, "a\x1b[5b"},
        GuardCase{"RepeatFirst", {"\x1b[b"}, "\x1b[\x18"},
        GuardCase{"RepeatAfterAControl", {"a\r\x1f\x1b[b"}, "a\r\x1f\x1b[b"},
        GuardCase{"RepeatAfterNonAscii", {"\xc3\xa9\x1b[2b"}, "\xc3\xa9\x1b[2\x18"},
        GuardCase{"RepeatAfterAnEscape", {"\x1b(0\x1b[b"}, "\x1b(0\x1b[\x18"},
        GuardCase{"RepeatAfterAGlyphAndAnEscape", {"q\x1b(0\x1b[b"}, "q\x1b(0\x1b[b"},
        GuardCase{"RepeatAfterATitle", {"\x1b]2;ab\x07\x1b[b"}, "\x1b]2;ab\x07\x1b[\x18"},
        GuardCase{"RepeatAfterAStringEndedByST", {"\x1bPab\x1b\\\x1b[b"}, "\x1bPab\x1b\\\x1b[\x18"},
        GuardCase{"RepeatAcrossPieces", {"\x01", "\x1b", "[", "3", "b"}, "\x01\x1b[3\x18"},
        GuardCase{"RepeatOfTheFullRow", {"a\x1b[81b"}, "a\x1b[81\x18\x1b[80b"},
        GuardCase{"RepeatOfAHugeCount", {"a\x1b[2147483647;4b"}, "a\x1b[2147483647;4\x18\x1b[80b"},
        GuardCase{"LeaderOrIntermediateIsNotARepeat", {"\x1b[?5b\x1b[5 b"}, "\x1b[?5b\x1b[5 b"},
        GuardCase{"ControlsInsideASequence", {"a\x1b[\n3b"}, "a\x1b[\n3b"},
        GuardCase{"SixteenParameters",
                  {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m"},
                  "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m"},
        GuardCase{"SeventeenParametersLoseTheLast",
                  {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17m"},
                  "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m"},
        GuardCase{"SubParametersCountToo",
                  {"\x1b[", std::string_view(":::::::::::::::::::9"), "H"},
                  "\x1b[:::::::::::::::H"},
        GuardCase{"StatusRequestsTheEmulatorAnswersPass",
                  {"\x1bP$qm\x1b\\\x1bP$q q\x07\x1bP$q\"q\x1b\\\x1bP$qr\x1b\\"},
                  "\x1bP$qm\x1b\\\x1bP$q q\x07\x1bP$q\"q\x1b\\\x1bP$qr\x1b\\"},
        GuardCase{"StatusRequestForAnUnknownSettingIsCancelled",
                  {"\x1bP$q \x1b\\x"},
                  "\x1bP$q \x1b\x18x"},
        GuardCase{"UnknownStatusRequestEndedByBel", {"\x1bP$qmm\x07"}, "\x1bP$qmm\x18"},
        GuardCase{"UnknownStatusRequestAcrossPieces",
                  {"\x1bP$", "q", "zzzzzz\x1b", "\\"},
                  "\x1bP$qzzzzzz\x1b\x18"},
        GuardCase{"OtherStringsPass",
                  {"\x1bP+q544e\x1b\\\x1b]2;$qx\x07"},
                  "\x1bP+q544e\x1b\\\x1b]2;$qx\x07"}),
    [](const ::testing::TestParamInfo<GuardCase>& case_info) {
      // GoogleTest makes this the end of the test's name, so names must be unique and hold only
      // letters, digits and underscores.
      return std::string(case_info.param.name);
    });

}  // namespace
}  // namespace qm
