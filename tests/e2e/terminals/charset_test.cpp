// The installer on terminals of different charsets: what its echo of typed
// characters sends in each, and pasted glyphs whose PC codes are editing
// keys.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/installer_session.h"
#include "latin1_locale.h"
#include "readable_bytes.h"
#include "scratch_folder.h"

namespace e2e {
namespace {

using qm::testing::Latin1Locale;

constexpr int kAnswerColumn = static_cast<int>(kFirstQuestion.size()) + 1;

using qm::testing::hex;

bool has_byte_in(std::string_view bytes, unsigned char low, unsigned char high) {
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= low && b <= high) return true;
  }
  return false;
}

class Charsets : public InstallerTest {
 protected:
  Launch with_locale(std::string term_name, std::string locale) {
    Launch launch = installer_in(folder);
    for (auto& [name, value] : launch.set_environment) {
      if (name == "TERM") value = term_name;
      if (name == "LC_ALL" || name == "LANG") value = locale;
    }
    return launch;
  }
};

// Typed at the first question: é in the terminal's own bytes, then the
// Ctrl keys that store ☺, ↑ and → (Ctrl-A, Ctrl-X, Ctrl-Z).
TEST_F(Charsets, TheEchoOfTypedCharactersIsInTheTerminalsCharset) {
  Latin1Locale latin1;  // without it the locale's name still tells
  struct Case {
    const char* name;
    const char* term;
    const char* locale;
    std::string_view typed;
    std::string_view echo;             // the bytes the terminal gets for it
    unsigned char lowest_forbidden;    // no byte from here to 9Fh is sent
    unsigned char highest_forbidden;
  };
  const Case cases[] = {
      {"UTF-8", "xterm-256color", "C.UTF-8", "\xC3\xA9\x01\x18\x1A",
       "\xC3\xA9\xE2\x98\xBA\xE2\x86\x91\xE2\x86\x92", 0x00, 0x00},
      {"ISO-8859-1", "xterm-256color", Latin1Locale::kName, "\xE9\x01\x18\x1A", "\xE9?^>", 0x80,
       0x9F},
      {"ASCII of the C locale", "xterm-256color", "C", "\xE9\x01\x18\x1A", "?^>", 0x80, 0xFF},
      {"a terminal of the PC character set", "ansi-bbs", "C.UTF-8", "\x82\x01\x18\x1A",
       "\x82?^>", 0x00, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalSession session;
    Launch launch = with_locale(c.term, c.locale);
    if (latin1.made()) launch.set_environment.emplace_back("LOCPATH", latin1.folder());
    session.preload_junk();
    ASSERT_TRUE(session.start(launch)) << session.last_error();
    ASSERT_TRUE(session.wait_for_text(10, kFirstQuestion));
    session.wait_quiet();
    const std::size_t before = session.output().size();
    session.send(c.typed);
    session.wait_quiet();
    const std::string sent = session.output().substr(before);
    EXPECT_NE(sent.find(c.echo), std::string::npos) << hex(sent);
    if (c.lowest_forbidden != 0) {
      EXPECT_FALSE(has_byte_in(session.output(), c.lowest_forbidden, c.highest_forbidden))
          << hex(session.output());
    }
    EXPECT_TRUE(session.running());
    session.signal(SIGTERM);
    ASSERT_TRUE(session.wait_exit().has_value());
  }
}

// A terminal without cursor addressing gets the program's text as lines; a
// glyph in them (é typed for the system's name, and ☺ with Ctrl-A) comes in
// the terminal's charset, while a file that standard output is redirected
// to gets the PC codes as they are.
TEST_F(Charsets, LinesOnATerminalWithoutCursorAddressingAreInItsCharset) {
  Latin1Locale latin1;
  struct Case {
    const char* name;
    const char* locale;
    std::string_view typed;
    bool output_to_file;
    std::string_view line;  // the bytes of the entry's line where the text goes
  };
  const Case cases[] = {
      {"a UTF-8 terminal", "C.UTF-8", "Caf\xC3\xA9\x01", false, "Caf\xC3\xA9\xE2\x98\xBA\r\n"},
      {"an ISO-8859-1 terminal", Latin1Locale::kName, "Caf\xE9\x01", false, "Caf\xE9?\r\n"},
      {"standard output to a file", "C.UTF-8", "Caf\xC3\xA9\x01", true, "Caf\x82\x01\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalSession session;
    Launch launch = with_locale("dumb", c.locale);
    if (latin1.made()) launch.set_environment.emplace_back("LOCPATH", latin1.folder());
    if (c.output_to_file) launch.output_file = folder.file("out.txt");
    auto text = [&] { return c.output_to_file ? folder.read("out.txt") : session.output(); };
    ASSERT_TRUE(session.start(launch)) << session.last_error();
    ASSERT_TRUE(session.wait_until([&] { return text().find(kFirstQuestion) != std::string::npos; }))
        << printable(text());
    session.send_line("n");
    session.wait_quiet();
    session.send_line(c.typed);
    EXPECT_TRUE(session.wait_until([&] { return text().find(c.line) != std::string::npos; }))
        << printable(text());
    if (!c.output_to_file && std::string_view(c.locale) == "C.UTF-8") {
      EXPECT_NE(session.screen_text().find("Caf\u00E9\u263A"), std::string::npos) << session.screen_text();
    }
    if (std::string_view(c.locale) != "C.UTF-8") {
      EXPECT_FALSE(has_byte_in(text(), 0x80, 0x9F)) << printable(text());
    }
    EXPECT_EQ(session.output().find('\x1b'), std::string::npos);
    session.signal(SIGTERM);
    ASSERT_TRUE(session.wait_exit().has_value());
  }
}

// The C library converts an 8-bit charset with a module it loads at run
// time. A module that cannot be loaded (not there, or not a shared object)
// leaves the charset unknown: the glyphs get their ASCII stand-ins, typed
// bytes above 7Fh mean nothing, and the program goes on.
TEST_F(Charsets, AConversionModuleThatCannotBeLoadedLeavesTheAsciiStandIns) {
  struct Case {
    const char* name;
    const char* module_contents;  // nullptr: no such file
  };
  const Case cases[] = {
      {"module missing", nullptr},
      {"not a shared object", "not a shared object\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qm::testing::ScratchFolder modules{"qm-gconv"};
    // Read before the C library's own list, so these entries win.
    modules.write("gconv-modules",
                  "module ISO-8859-1// INTERNAL UNLOADABLE 1\n"
                  "module INTERNAL ISO-8859-1// UNLOADABLE 1\n");
    if (c.module_contents != nullptr) modules.write("UNLOADABLE.so", c.module_contents);
    TerminalSession session;
    Launch launch = with_locale("xterm-256color", Latin1Locale::kName);
    launch.set_environment.emplace_back("GCONV_PATH", modules.path().string());
    session.preload_junk();
    ASSERT_TRUE(session.start(launch)) << session.last_error();
    ASSERT_TRUE(session.wait_for_text(10, kFirstQuestion));
    session.wait_quiet();
    const std::size_t before = session.output().size();
    session.send("\xE9\x01\x18\x1A");
    session.wait_quiet();
    const std::string sent = session.output().substr(before);
    EXPECT_NE(sent.find("?^>"), std::string::npos) << hex(sent);
    EXPECT_FALSE(has_byte_in(session.output(), 0x80, 0xFF)) << hex(session.output());
    EXPECT_TRUE(session.running());
    session.signal(SIGTERM);
    const std::optional<ExitStatus> status = session.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited()) << status->describe();
  }
}

// Pasted glyphs whose codes are editing keys are refused with the bell and
// act as no key: ♥ (03h) is no Ctrl-C, ♪ (0Dh) no Enter, ← (1Bh) no Esc.
TEST_F(Charsets, PastedGlyphsOfEditingCodesAreRefusedWithTheBell) {
  struct Case {
    std::string_view pasted;
    std::string_view entry;
    int bells;
  };
  const Case cases[] = {
      {"AB\u2665Z", "ABZ", 1},
      {"y\u266A", "y", 1},
      {"ab\u2190\u00A7c", "abc", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.pasted));
    TerminalSession session;
    session.preload_junk();
    ASSERT_TRUE(session.start(installer_in(folder))) << session.last_error();
    ASSERT_TRUE(session.wait_for_text(10, kFirstQuestion));
    session.wait_quiet();
    const int bells_before = session.bells();
    session.send(c.pasted);
    session.wait_quiet();
    const std::string shown = std::string(c.entry) + " ";
    EXPECT_TRUE(cells_are(session, 10, kAnswerColumn, shown, -1, kBlack));
    EXPECT_EQ(session.cursor_row(), 10);
    EXPECT_EQ(session.cursor_col(), kAnswerColumn + static_cast<int>(c.entry.size()));
    EXPECT_EQ(session.bells() - bells_before, c.bells);
    EXPECT_TRUE(session.running()) << session.screen_text();
    EXPECT_EQ(session.screen_text().find("*Break*"), std::string::npos);
    session.signal(SIGTERM);
    ASSERT_TRUE(session.wait_exit().has_value());
  }
}

// On a slow line the bytes of one key arrive apart: at 50 baud an arrow key
// whose Esc comes 100 ms before the rest is still the arrow, where a fast
// line's Esc would already have erased the entry.
TEST_F(Charsets, OnASlowLineAnArrowKeysBytesMayArriveApart) {
  Launch launch = installer_in(folder);
  launch.line_speed = B50;
  ASSERT_TRUE(start(launch));
  ASSERT_TRUE(at_first_question());
  term.send("ab");
  ASSERT_TRUE(cursor_comes_to(10, kAnswerColumn + 2));
  term.send("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  term.send("[D");
  ASSERT_TRUE(cursor_comes_to(10, kAnswerColumn + 1));
  EXPECT_TRUE(cells_are(term, 10, kAnswerColumn, "ab  ", -1, kBlack));
  term.signal(SIGTERM);
  expect_clean_end();
}

// The interpreter's output, in UTF-8 from one command and in PC bytes from
// another, shows the same characters.
TEST_F(Charsets, TheInterpretersOutputIsUtf8OrPcCharacters) {
  constexpr std::string_view kInterpreter = R"sh(#!/bin/sh
case "$2" in
  *quilmod.str*) printf 'U:\342\226\221\303\251\342\225\224 \n' ;;
  *) printf 'P:\260\202\311 \n' ;;
esac
exit 0
)sh";
  for (const char* name : {"quilmod.s", "quilmod.str", "quilmod.v", "quilmod.lit", "quilmod.cod",
                           "syscf.ans", "language.cfg"})
    folder.write(name, "");
  folder.write("interpreter", kInterpreter);
  std::filesystem::permissions(folder.file("interpreter"), std::filesystem::perms::owner_all);
  Launch launch = installer_in(folder);
  launch.set_environment.emplace_back("COMSPEC", folder.file("interpreter"));
  std::erase(launch.unset_environment, "COMSPEC");
  ASSERT_TRUE(start(launch));
  ASSERT_TRUE(at_first_question());
  term.send_line("y");
  EXPECT_TRUE(term.wait_for_text(13, "All Done!")) << term.screen_text();
  // The first command's line, overwritten by the next ones, went out as
  // these glyphs; the last one stays on the screen.
  EXPECT_NE(term.output().find("U:\u2591\u00E9\u2554"), std::string::npos);
  EXPECT_TRUE(cells_are(term, 12, 1, "P:\xB0\x82\xC9 ", -1, kBlack));
  expect_clean_end();
}

}  // namespace
}  // namespace e2e
