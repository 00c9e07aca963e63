// The install phase on a terminal without cursor addressing: the NO87 text
// and the interpreter's output arrive as plain lines, redirected output keeps
// its bytes, and keys typed during a command reach it.
#include <algorithm>
#include <string>
#include <string_view>

#include "e2e/package_run.h"
#include "e2e/terminal_bytes.h"
#include "latin1_locale.h"

namespace e2e {
namespace {

// ---------------------------------------------------------------- a line terminal

bool has_byte_in(std::string_view bytes, unsigned char low, unsigned char high) {
  return std::any_of(bytes.begin(), bytes.end(), [&](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= low && b <= high;
  });
}

size_t occurrences(std::string_view text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A line terminal (TERM=dumb) gets the NO87 text and
// what the interpreter writes as the text of its lines only: no escape
// sequence, no control code but CR, LF, TAB and a bell for each piece, the
// characters in the terminal's charset.
struct LinesCase {
  const char* name;
  bool bundled;        // the bundled interpreter, else the stand-in with the noise
  bool latin1;         // an ISO-8859-1 locale, else UTF-8
  std::string_view visible_noise;  // what the terminal shows of the noise
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class LineTerminalOutput : public BundledInterpreter,
                           public ::testing::WithParamInterface<LinesCase> {};

// The interpreter noise of the painted terminal's test, then PC bytes (é ░)
// and UTF-8 (é ♥), after its line.
const std::string kNoiseWithCharacters = std::string(kInterpreterNoise) + "caf\x82\xb0 caf\xc3\xa9\xe2\x99\xa5\r\n";
constexpr char kEscapeLadenNo87[] = "x\x1b[31mred\a\x1b]0;owned\a\x1b[?1049h\x1bP+q544e\x1b\\\xc2\x9b?25l!";

TEST_P(LineTerminalOutput, NoSequenceOrControlFromDataReachesTheTerminal) {
  const LinesCase& c = GetParam();
  qm::testing::Latin1Locale locale;
  if (c.latin1 && !locale.made()) GTEST_SKIP() << "this machine cannot make an ISO-8859-1 locale";
  Launch launch = installer_in(folder);
  if (c.bundled) {
    add_package_with_contents();
    fs::create_directories(drive_c() / "VBBS" / "TXT");
    fs::create_directories(drive_c() / "VBBS" / "V");
  } else {
    add_package();
    folder.write("noise", kNoiseWithCharacters);
    launch = with_fake();
  }
  launch = with_no87(launch, kEscapeLadenNo87);
  for (auto& [name, value] : launch.set_environment) {
    if (name == "TERM") value = "dumb";
    if (c.latin1 && (name == "LC_ALL" || name == "LANG")) value = locale.name();
  }
  if (c.latin1) launch.set_environment.emplace_back("LOCPATH", locale.folder());
  ASSERT_TRUE(start(launch));
  ASSERT_TRUE(term.wait_until([&] { return term.output().find(kFirstQuestion) != std::string::npos; }))
      << printable(term.output());
  term.send_line("y");
  expect_clean_end();
  const std::string& out = term.output();
  SCOPED_TRACE(printable(out));

  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  for (char byte : out) {
    const auto b = static_cast<unsigned char>(byte);
    if (b < 0x20 || b == 0x7F) {
      EXPECT_TRUE(b == '\r' || b == '\n' || b == '\t' || b == '\a') << int{b};
    }
  }
  if (c.latin1) {
    EXPECT_FALSE(has_byte_in(out, 0x80, 0x9F));
  } else {
    EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos);
  }
  // The start's NO87 text, then one after each command, each ringing once;
  // each command's output once; the closing line's.
  EXPECT_EQ(occurrences(out, "xred!"), 8u);
  EXPECT_GE(term.bells(), 9);
  EXPECT_LE(term.bells(), c.bundled ? 9 : 16);
  if (c.bundled) {
    EXPECT_EQ(occurrences(out, "        1 file(s) copied\r\n"), 7u);
    expect_every_file_copied();
  } else {
    EXPECT_EQ(calls().size(), 7u);
    for (const std::string& line : command_lines(kDefaultPaths)) {
      EXPECT_NE(out.find("fake: " + line + "\r\n"), std::string::npos) << line;
    }
    EXPECT_EQ(occurrences(out, c.visible_noise), 7u);
  }
  EXPECT_NE(out.find("All Done!"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, LineTerminalOutput,
    ::testing::Values(LinesCase{"BundledInterpreterUtf8", true, false, {}},
                      LinesCase{"NoisyInterpreterUtf8", false, false,
                                "lqkhidden\r\ncaf\xc3\xa9\xe2\x96\x91 caf\xc3\xa9\xe2\x99\xa5\r\n"},
                      LinesCase{"NoisyInterpreterLatin1", false, true,
                                "lqkhidden\r\ncaf\xe9# caf\xe9?\r\n"}),
    [](const ::testing::TestParamInfo<LinesCase>& test) { return std::string(test.param.name); });

// Standard output redirected to a file on such a terminal: the file gets
// the NO87 text and the interpreter's output byte for byte (the interpreter
// writes there itself), and the terminal none of it.
TEST_F(Package, RedirectedOutputOnALineTerminalKeepsTheBytesFromData) {
  add_package();
  folder.write("noise", kNoiseWithCharacters);
  Launch launch = with_no87(with_fake(), kEscapeLadenNo87);
  for (auto& [name, value] : launch.set_environment)
    if (name == "TERM") value = "dumb";
  launch.output_file = folder.file("out.txt");
  ASSERT_TRUE(start(launch));
  ASSERT_TRUE(term.wait_until([&] { return folder.read("out.txt").find(kFirstQuestion) != std::string::npos; }))
      << printable(folder.read("out.txt"));
  term.send_line("y");
  expect_clean_end();
  const std::string file = folder.read("out.txt");
  EXPECT_EQ(occurrences(file, std::string(kEscapeLadenNo87) + "\r\n"), 8u) << printable(file);
  EXPECT_EQ(occurrences(file, kNoiseWithCharacters), 7u) << printable(file);
  EXPECT_NE(file.find("\aAll Done!\r\n"), std::string::npos) << printable(file);
  EXPECT_EQ(term.output().find('\x1b'), std::string::npos) << printable(term.output());
}

// The command has a terminal of its own there too: what the operator types
// while it runs reaches it, and the echo comes back as text.
TEST_F(Package, KeysTypedDuringACommandOnALineTerminalReachIt) {
  add_package();
  folder.write("ask", "");
  Launch launch = with_fake();
  for (auto& [name, value] : launch.set_environment)
    if (name == "TERM") value = "dumb";
  ASSERT_TRUE(start(launch));
  ASSERT_TRUE(term.wait_until([&] { return term.output().find(kFirstQuestion) != std::string::npos; }))
      << printable(term.output());
  term.send_line("y");
  for (int i = 1; i <= kFiles; ++i) {
    ASSERT_TRUE(term.wait_until([&] { return calls().size() == static_cast<size_t>(i); }))
        << printable(term.output());
    term.send_line("answer " + std::to_string(i));
    ASSERT_TRUE(term.wait_until([&] { return occurrences(folder.read("answers.log"), "\n") == static_cast<size_t>(i); }))
        << folder.read("answers.log");
  }
  expect_clean_end();
  std::string expected;
  for (int i = 1; i <= kFiles; ++i) expected += "answer " + std::to_string(i) + "\n";
  EXPECT_EQ(folder.read("answers.log"), expected);
  EXPECT_NE(term.output().find("answer 7\r\n"), std::string::npos) << printable(term.output());
  EXPECT_EQ(term.output().find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace e2e
