#include "interpreter/command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "interpreter/safe_copy.h"
#include "platform/dos/host_files.h"
#include "platform/posix/ending_signals.h"
#include "unit/temp_tree.h"

namespace qm {
namespace {

using testing::ScopedVariable;
using testing::ScopedWorkingFolder;
using testing::ScratchFolder;

// Spelled out with padding and line end, because most tests compare the whole output and not just
// part of it.
constexpr const char* copied_one = "        1 file(s) copied\r\n";
constexpr const char* copied_none = "        0 file(s) copied\r\n";

TEST(CommandLine, TakenFromTheArgumentsAfterTheSwitch) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> line;
  };
  // Two empty results differ: "/C" alone gives an empty line, no "/C" at all gives nullopt.
  // Arguments are joined by one blank, text glued to the switch is the first word, and a blank
  // typed at the end of an argument is kept.
  const Case cases[] = {
      {{"/C", "copy a b"}, "copy a b"},
      {{"/c", "copy", "a", "b"}, "copy a b"},
      {{"/Ccopy", "a"}, "copy a"},
      {{"/C"}, ""},
      {{"/C", "copy quilmod.s "}, "copy quilmod.s "},
      {{}, std::nullopt},
      {{"copy", "a"}, std::nullopt},
      {{"/K", "copy"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(command_line_from_arguments(c.arguments), c.line);
}

TEST(CommandLine, WordsAreSplitAtBlanks) {
  EXPECT_EQ(split_words("  copy\tquilmod.s   C:\\VBBS "), (std::vector<std::string>{"copy", "quilmod.s", "C:\\VBBS"}));
  EXPECT_TRUE(split_words(" \t ").empty());
}

struct Ran {
  int status;
  std::string output;
};

// An Output made without a descriptor keeps all its text, so text() returns everything the command
// said.
Ran run(const std::vector<std::string>& arguments) {
  Output out;
  int status = run_interpreter(arguments, out);
  return {status, out.text()};
}

Ran run_line(const std::string& line) { return run({"/C", line}); }

// Output to a descriptor goes in large pieces while it grows (a file shown
// on CON), the rest at the flush; a descriptor that refuses data (a full
// disk) loses the rest without a fault.
TEST(InterpreterOutput, HandedOnInPiecesAndDroppedOnceRefused) {
  // A writable array, since mkstemp puts the chosen name in place of the X's.
  char path[] = "/tmp/qm-output-XXXXXX";
  int file = mkstemp(path);
  ASSERT_GE(file, 0);
  // The open descriptor keeps the file alive without a name, so nothing is left in /tmp even when
  // an ASSERT ends the test early.
  unlink(path);
  const std::string piece(1000, 'x');
  Output out(file);
  for (int i = 0; i < 70; ++i) out.write(piece);
  // 70 pieces of 1000 bytes make 70000; holding fewer shows that part has already gone to the
  // file.
  EXPECT_LT(out.text().size(), 70000u) << "kept whole in memory";
  // The write moves the descriptor's offset, so a position above 0 shows that data arrived before
  // any flush.
  EXPECT_GT(lseek(file, 0, SEEK_CUR), 0) << "nothing handed on yet";
  write_line(out, "end");
  out.flush();
  EXPECT_EQ(out.text(), "");
  // 70000 bytes plus "end" and its CR LF make 70005; a piece lost or written twice would change
  // the sum.
  EXPECT_EQ(lseek(file, 0, SEEK_END), 70005);
  std::string tail(5, '\0');
  ASSERT_EQ(pread(file, tail.data(), tail.size(), 70000), 5);
  EXPECT_EQ(tail, "end\r\n");
  close(file);

  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  // This half comes last because skipping ends the test, and the checks on the ordinary file have
  // been made by then.
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  Output refused(full);
  write_line(refused, "lost");
  refused.flush();
  // After the refused flush further text is to be dropped at once; otherwise a long output to a
  // full disk would pile up in memory.
  write_line(refused, "lost too");
  EXPECT_EQ(refused.text(), "") << "kept after the output was lost";
  refused.flush();
  close(full);
}

TEST(Interpreter, BannerWithoutACommand) {
  // No argument, a switch without a line and a line of blanks are all the same to the interpreter:
  // nothing to run.
  for (const auto& arguments : {std::vector<std::string>{}, std::vector<std::string>{"/C"},
                                std::vector<std::string>{"/C", "   "}}) {
    Ran result = run(arguments);
    EXPECT_EQ(result.status, 0);
    // A shorter text would make size() - 2 wrap round in the next line.
    ASSERT_GE(result.output.size(), 2u);
    EXPECT_EQ(result.output.substr(result.output.size() - 2), "\r\n");
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1);
  }
}

TEST(Interpreter, UsageOnRequest) {
  for (const auto& arguments : {std::vector<std::string>{"/?"}, std::vector<std::string>{"/C", "copy /?"},
                                std::vector<std::string>{"/C", "COPY  /? "}}) {
    Ran result = run(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find("COPY"), std::string::npos);
  }
}

// --help and -h write the usage in the Linux form, --version the program and
// its version, both with LF line ends; /? keeps the old usage with CR LF.
// Only as the first argument, where the command line cannot start.
TEST(Interpreter, HelpAndVersionOptions) {
  const Ran usage = run({"/?"});
  EXPECT_EQ(usage.output.rfind("Runs one command and ends.\r\n", 0), 0u) << usage.output;
  for (const char* option : {"--help", "-h"}) {
    const Ran help = run({option});
    EXPECT_EQ(help.status, 0) << option;
    EXPECT_EQ(help.output.rfind("Usage: quillmod-command /C COMMAND-LINE\n", 0), 0u) << help.output;
    EXPECT_EQ(help.output.find('\r'), std::string::npos) << option;
    EXPECT_EQ(help.output.back(), '\n') << option;
    EXPECT_NE(help.output.find("COPY source [destination]"), std::string::npos) << option;
  }
  const Ran version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, std::string("quillmod-command ") + QM_VERSION + "\n");
  EXPECT_EQ(run({"/C", "--version"}).output, "Bad command or file name\r\n");
  EXPECT_EQ(run({"/C", "-h"}).output, "Bad command or file name\r\n");
}

// A package folder (the current folder) and drive C: beside it.
class CopyCommand : public ::testing::Test {
 protected:
  // The order of these members matters. The tree comes first because the rest point into it, the
  // umask is set before any file is made, and the files are laid out before the working folder is
  // entered. Destruction runs in reverse, so the process leaves the tree before the tree goes.
  ScratchFolder tree;
  ScopedVariable drive_c{"DOS_DRIVE_C", (tree / "c").string()};
  // Unsets the variable for the test, so that Z: is a drive without a folder whatever the caller's
  // environment holds.
  ScopedVariable drive_z{"DOS_DRIVE_Z", nullptr};
  // Permission tests expect exact modes, which would otherwise depend on the umask of whoever runs
  // the tests.
  mode_t old_umask = ::umask(022);
  // The value is of no interest; as an initializer it makes lay_out run after the umask is set and
  // before in_package needs the folder pkg.
  bool laid_out = lay_out();
  ScopedWorkingFolder in_package{tree / "pkg"};

  ~CopyCommand() override { ::umask(old_umask); }

  bool lay_out() {
    tree.write("pkg/quilmod.s", "string source\n");
    tree.folder("c/VBBS/TXT");
    tree.folder("c/VBBS/V");
    return true;
  }

  // No temporary file may be left behind, whatever happened.
  void expect_no_leftovers(const std::string& folder) {
    for (const std::string& name : tree.entries(folder)) {
      // rfind with position 0 can match only at the start, so this asks whether the name begins
      // with the prefix.
      EXPECT_NE(name.rfind(kTemporaryPrefix, 0), 0u) << "left behind in " << folder << ": " << name;
    }
  }
};

TEST_F(CopyCommand, IntoAFolder) {
  // The first line makes the file, the other two must find and replace it despite other capitals,
  // slashes and a trailing separator. The single entry counted below proves that none made a
  // second one.
  for (const char* line : {"copy quilmod.s C:\\VBBS\\TXT", "COPY quilmod.s c:\\vbbs\\txt", "Copy quilmod.s C:/VBBS/TXT/"}) {
    Ran result = run_line(line);
    EXPECT_EQ(result.status, 0) << line;
    EXPECT_EQ(result.output, copied_one) << line;
  }
  EXPECT_EQ(tree.read("c/VBBS/TXT/quilmod.s"), "string source\n");
  EXPECT_EQ(tree.entries("c/VBBS/TXT").size(), 1u);
}

TEST_F(CopyCommand, SourceMatchedWithoutRegardToCase) {
  Ran result = run_line("copy QUILMOD.S C:\\VBBS\\TXT");
  EXPECT_EQ(result.output, copied_one);
  // The new file has the source's own name, as found on disk.
  EXPECT_EQ(tree.read("c/VBBS/TXT/quilmod.s"), "string source\n");
}

TEST_F(CopyCommand, ToANewName) {
  EXPECT_EQ(run_line("copy quilmod.s C:\\VBBS\\NEW.S").output, copied_one);
  EXPECT_EQ(tree.read("c/VBBS/NEW.S"), "string source\n");
  // A missing last component is a new file in the folder above it.
  EXPECT_EQ(run_line("copy quilmod.s C:\\NOPE").output, copied_one);
  EXPECT_EQ(tree.read("c/NOPE"), "string source\n");
  expect_no_leftovers("c");
  expect_no_leftovers("c/VBBS");
}

TEST_F(CopyCommand, WithoutDestinationIntoTheCurrentFolder) {
  tree.write("c/VBBS/V/quilmod.v", "script\n");
  EXPECT_EQ(run_line("copy C:\\VBBS\\V\\QUILMOD.V").output, copied_one);
  EXPECT_EQ(tree.read("pkg/quilmod.v"), "script\n");
}

TEST_F(CopyCommand, ExistingDestinationIsReplacedWhole) {
  // Far longer than the new text, so a copy that wrote over the old file without cutting it would
  // leave a tail of 'o'.
  tree.write("c/VBBS/TXT/QUILMOD.S", std::string(100000, 'o'));
  EXPECT_EQ(run_line("copy quilmod.s C:\\VBBS\\TXT").output, copied_one);
  // The existing file, found without regard to case, is the one replaced.
  EXPECT_EQ(tree.read("c/VBBS/TXT/QUILMOD.S"), "string source\n");
  EXPECT_FALSE(tree.exists("c/VBBS/TXT/quilmod.s"));
  tree.write("c/old.s", "an older and longer text");
  EXPECT_EQ(run_line("copy quilmod.s C:\\OLD.S").output, copied_one);
  EXPECT_EQ(tree.read("c/old.s"), "string source\n");
}

// Everything in the scratch folder: each file's contents, each other
// entry's kind. Nothing is opened but plain files, so a fifo never blocks.
std::map<std::string, std::string> snapshot(const ScratchFolder& tree) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(tree.path())) {
    // Names are taken relative to the tree, so they can be written in the tables as they stand
    // there.
    std::string name = fs::relative(entry.path(), tree.path()).string();
    // Asked first, because is_regular_file and is_directory follow a link and would describe its
    // target instead.
    if (entry.is_symlink()) {
      found[name] = "(link)";
    } else if (entry.is_regular_file()) {
      found[name] = tree.read(name);
    } else {
      found[name] = entry.is_directory() ? "(folder)" : "(other)";
    }
  }
  return found;
}

// Every refused command: its message, the failure status, and not a file
// written, replaced or left behind.
TEST_F(CopyCommand, RefusalsChangeNothing) {
  tree.folder("pkg/quilmod.lit");
  ASSERT_EQ(::mkfifo((tree / "pkg/fifo.cod").c_str(), 0644), 0);
  ASSERT_EQ(::link((tree / "pkg/quilmod.s").c_str(), (tree / "c/link.s").c_str()), 0);
  tree.write("c/PLAIN", "a plain file");
  // Links out of the package folder, to a secret and to a device.
  tree.write("secret", "the host's secret");
  ASSERT_EQ(::symlink((tree / "secret").c_str(), (tree / "pkg/quilmod.v").c_str()), 0);
  ASSERT_EQ(::symlink("../secret", (tree / "pkg/up.v").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (tree / "pkg/zero.cod").c_str()), 0);
  // A folder bearing the file's name cannot be replaced by a file, not even
  // by root: the copy is made and then refused at the last step.
  tree.write("c/VBBS/TXT/quilmod.s/keep.txt", "kept");
  const std::string onto_itself = std::string("File cannot be copied onto itself\r\n") + copied_none;
  const std::string no_drive_z = "Invalid drive specification - set DOS_DRIVE_Z\r\n";
  // The usage among file names answers the line, on one row, without
  // copying anything.
  const std::string usage = "COPY source [destination]\r\n";
  // A message about a name stays on one row of 80 columns.
  const std::string long_name(100, 'N');
  const std::string cut_message = "Too many parameters - " + long_name.substr(0, 80 - 22 - 3) + "...\r\n";
  struct Case {
    std::string line;
    std::string output;
  };
  const Case cases[] = {
      {"dir", "Bad command or file name\r\n"},
      {"del quilmod.s", "Bad command or file name\r\n"},
      {"copyx a b", "Bad command or file name\r\n"},
      {"copy", "Required parameter missing\r\n"},
      {"copy a b c", "Too many parameters - C\r\n"},
      {"copy a b " + long_name, cut_message},
      {"copy quilmod.s C:\\VBBS /?", usage},
      {"copy /? quilmod.s", usage},
      {"copy quilmod.s /?", usage},
      {"copy quilmod.s quilmod.s", onto_itself},
      {"copy quilmod.s QUILMOD.S", onto_itself},
      {"copy quilmod.s .", onto_itself},
      {"copy quilmod.s", onto_itself},
      {"copy quilmod.s C:\\LINK.S", onto_itself},  // a hard link of the source
      {"copy quilmod.str C:\\VBBS\\TXT", "File not found - QUILMOD.STR\r\n"},
      {"copy Missing.V C:\\VBBS", "File not found - MISSING.V\r\n"},
      {"copy quil*.s C:\\VBBS", "File not found - QUIL*.S\r\n"},
      {"copy a.b.c C:\\VBBS", "File not found - A.B.C\r\n"},
      {"copy nope\\quilmod.s C:\\VBBS", "File not found - NOPE\\QUILMOD.S\r\n"},
      {"copy quilmod.lit C:\\VBBS", "File not found - QUILMOD.LIT\r\n"},  // a folder
      {"copy fifo.cod C:\\VBBS", "File not found - FIFO.COD\r\n"},        // never waited on
      {"copy zero.cod C:\\VBBS", "File not found - ZERO.COD\r\n"},        // never read
      {"copy quilmod.v C:\\VBBS", "Link leads out of its folder - QUILMOD.V\r\n"},
      {"copy up.v C:\\VBBS", "Link leads out of its folder - UP.V\r\n"},
      {"copy kybd: C:\\VBBS", "File not found - KYBD:\r\n"},
      {"copy Z:\\quilmod.s C:\\VBBS", no_drive_z},
      {"copy quilmod.s Z:\\VBBS", no_drive_z},
      {"copy quilmod.s z:", no_drive_z},
      {"copy quilmod.s C:\\NOPE\\X", "Path not found\r\n"},
      {"copy quilmod.s C:\\NOPE\\DEEPER\\X", "Path not found\r\n"},
      {"copy quilmod.s C:\\NOPE\\", "Path not found\r\n"},
      {"copy quilmod.s C:\\PLAIN\\X", "Path not found\r\n"},
      {"copy quilmod.s C:\\VB*S", "Invalid path or file name - C:\\VB*S\r\n"},
      {"copy quilmod.s C:\\VBBS\\TXT\\quilmod.s\\..",
       std::string("Access denied\r\n") + copied_none},
  };
  const auto before = snapshot(tree);
  for (const Case& c : cases) {
    Ran result = run_line(c.line);
    EXPECT_EQ(result.status, 1) << c.line;
    EXPECT_EQ(result.output, c.output) << c.line;
    EXPECT_EQ(snapshot(tree), before) << c.line;
  }
}

// What DOS_DRIVE_C is set to in a case. The two relative kinds differ in their base: one is
// written from the folder the program started in, the other would be right only from the current
// folder.
enum class DriveC { folder, relative_value, relative_to_current_folder, a_file, nothing };

struct NameCase {
  const char* label;
  const char* current;  // the current folder, in the tree
  DriveC drive_c;
  // May hold "\TREE\", which the loop replaces by the name of the case's scratch folder.
  std::string line;
  std::string output;
  // Files the command must make or replace. All else in the tree has to stay unchanged, and an
  // empty list means that nothing may change at all.
  std::vector<std::pair<std::string, std::string>> new_files;  // in the tree
};

// A package folder outside the drive, drive C: with a few folders, and a
// file and a missing name to point the drive at. Names of the old system
// are CP437 bytes: 90h is E acute, 82h e acute, 9Ah U diaeresis, 8Eh A
// diaeresis; on the host they are UTF-8.
TEST(CopyNames, NeverLeaveTheDrivesAndDevicesStayDevices) {
  const std::string invalid_c = "Invalid drive specification - set DOS_DRIVE_C\r\n";
  const std::string path_not_found = "Path not found\r\n";
  ScratchFolder probe_tree;
  std::string rooted_tree = probe_tree.path().parent_path().string();
  std::replace(rooted_tree.begin(), rooted_tree.end(), '/', '\\');

  const std::vector<NameCase> cases = {
      {"RootedOutsideADrive", "pkg", DriveC::folder, "copy quilmod.s \\tmp\\x", path_not_found, {}},
      {"RootedHostPathOutsideADrive",
       "pkg",
       DriveC::folder,
       "copy quilmod.s " + rooted_tree + "\\TREE\\pkg\\escaped",
       path_not_found,
       {}},
      {"RootedSourceOutsideADrive",
       "pkg",
       DriveC::folder,
       "copy \\etc\\hostname C:\\VBBS",
       "File not found - \\ETC\\HOSTNAME\r\n",
       {}},
      {"RootedInsideADrive",
       "c/VBBS",
       DriveC::folder,
       "copy quilmod.v \\tmp\\x",
       copied_one,
       {{"c/tmp/x", "script\n"}}},
      {"RootedSourceInsideADrive",
       "c/VBBS/TXT",
       DriveC::folder,
       "copy \\VBBS\\quilmod.v \\VBBS\\TXT",
       copied_one,
       {{"c/VBBS/TXT/quilmod.v", "script\n"}}},
      {"UpWithinTheDrive",
       "c/VBBS",
       DriveC::folder,
       "copy quilmod.v ..\\up.v",
       copied_one,
       {{"c/up.v", "script\n"}}},
      {"UpAboveTheDrivesRoot",
       "c/VBBS",
       DriveC::folder,
       "copy quilmod.v ..\\..\\above.v",
       path_not_found,
       {}},
      {"DriveRelativeOnTheCurrentDrive",
       "c/VBBS",
       DriveC::folder,
       "copy C:quilmod.v C:TXT",
       copied_one,
       {{"c/VBBS/TXT/quilmod.v", "script\n"}}},
      {"DriveIsAFile", "pkg", DriveC::a_file, "copy quilmod.s C:", invalid_c, {}},
      {"DriveIsAFileAsSource", "pkg", DriveC::a_file, "copy C:quilmod.s", invalid_c, {}},
      {"DriveNamesNothing", "pkg", DriveC::nothing, "copy quilmod.s C:\\VBBS", invalid_c, {}},
      {"RelativeDriveValue",
       "pkg",
       DriveC::relative_value,
       "copy quilmod.s C:\\VBBS\\TXT",
       copied_one,
       {{"c/VBBS/TXT/quilmod.s", "string source\n"}}},
      {"RelativeDriveValueIsNotFromTheCurrentFolder",
       "pkg",
       DriveC::relative_to_current_folder,
       "copy quilmod.s C:\\VBBS\\TXT",
       invalid_c,
       {}},
      {"ToNul", "pkg", DriveC::folder, "copy quilmod.s NUL", copied_one, {}},
      {"ToNulWithExtension", "pkg", DriveC::folder, "copy quilmod.s nul.ext", copied_one, {}},
      {"ToNulInAFolder", "pkg", DriveC::folder, "copy quilmod.s C:\\VBBS\\NUL.EXT", copied_one, {}},
      {"ToNulInAMissingFolder",
       "pkg",
       DriveC::folder,
       "copy quilmod.s C:\\NOPE\\NUL",
       path_not_found,
       {}},
      {"ToCon",
       "pkg",
       DriveC::folder,
       "copy quilmod.s CON",
       std::string("string source\n") + copied_one,
       {}},
      {"ToAux", "pkg", DriveC::folder, "copy quilmod.s AUX", "Cannot copy to device - AUX\r\n", {}},
      {"ToCom1",
       "pkg",
       DriveC::folder,
       "copy quilmod.s C:\\VBBS\\com1.txt",
       "Cannot copy to device - C:\\VBBS\\COM1.TXT\r\n",
       {}},
      {"ToClock",
       "pkg",
       DriveC::folder,
       "copy quilmod.s clock$",
       "Cannot copy to device - CLOCK$\r\n",
       {}},
      {"FromNul",
       "pkg",
       DriveC::folder,
       "copy NUL C:\\VBBS",
       "Cannot copy from device - NUL\r\n",
       {}},
      {"FromCon",
       "pkg",
       DriveC::folder,
       "copy con C:\\VBBS",
       "Cannot copy from device - CON\r\n",
       {}},
      {"FromAux",
       "pkg",
       DriveC::folder,
       "copy AUX C:\\VBBS",
       "Cannot copy from device - AUX\r\n",
       {}},
      {"FromNulInAFolder",
       "pkg",
       DriveC::folder,
       "copy C:\\VBBS\\NUL.EXT C:\\VBBS\\TXT",
       "Cannot copy from device - C:\\VBBS\\NUL.EXT\r\n",
       {}},
      {"FromCom1",
       "pkg",
       DriveC::folder,
       "copy COM1 C:\\VBBS",
       "Cannot copy from device - COM1\r\n",
       {}},
      {"IntoCapitalFolder",
       "pkg",
       DriveC::folder,
       "copy quilmod.s C:\\VBBS\\CAF\x90",
       copied_one,
       {{"c/VBBS/CAFÉ/quilmod.s", "string source\n"}}},
      {"IntoSmallFolder",
       "pkg",
       DriveC::folder,
       "copy quilmod.s C:\\VBBS\\caf\x82",
       copied_one,
       {{"c/VBBS/café/quilmod.s", "string source\n"}}},
      // Two folders equal but for case and neither exactly: neither is picked.
      {"IntoOneOfTwoFoldersEqualButForCase",
       "pkg",
       DriveC::folder,
       "copy quilmod.s C:\\VBBS\\Caf\x82",
       std::string("More than one folder matches CAF\x82: CAF\xC3\x89 caf\xC3\xA9\r\n") +
           copied_none,
       {}},
      {"ThroughOneOfTwoFoldersEqualButForCase",
       "pkg",
       DriveC::folder,
       "copy C:\\VBBS\\Caf\x82\\MEN\x9a.S C:\\VBBS\\TXT",
       std::string("More than one folder matches CAF\x82: CAF\xC3\x89 caf\xC3\xA9\r\n") +
           copied_none,
       {}},
      {"ToAFileInOneOfTwoFoldersEqualButForCase",
       "pkg",
       DriveC::folder,
       "copy quilmod.s C:\\VBBS\\Caf\x82\\x.s",
       std::string("More than one folder matches CAF\x82: CAF\xC3\x89 caf\xC3\xA9\r\n") +
           copied_none,
       {}},
      {"NewNonAsciiName",
       "pkg",
       DriveC::folder,
       "copy quilmod.s C:\\VBBS\\NA\x8eVE.S",
       copied_one,
       {{"c/VBBS/NAÄVE.S", "string source\n"}}},
      {"NonAsciiSourceWithoutCase",
       "pkg",
       DriveC::folder,
       "copy C:\\VBBS\\CAF\x90\\MEN\x9a.S C:\\VBBS\\TXT",
       copied_one,
       {{"c/VBBS/TXT/menü.s", "menu\n"}}},
  };

  const std::filesystem::path start = program_start_folder();
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.drive_c == DriveC::relative_to_current_folder && std::filesystem::exists(start / "../c")) {
      ADD_FAILURE() << "the tests must not start beside a folder c";
      continue;
    }
    ScratchFolder tree;
    std::string line = c.line;
    std::string tree_name = tree.path().filename().string();
    if (std::size_t at = line.find("\\TREE\\"); at != std::string::npos) line.replace(at + 1, 4, tree_name);
    tree.write("pkg/quilmod.s", "string source\n");
    tree.write("pkg/nul", "a host file named nul");
    tree.write("c/VBBS/quilmod.v", "script\n");
    tree.write("c/VBBS/CAFÉ/menü.s", "menu\n");
    tree.folder("c/VBBS/TXT");
    tree.folder("c/VBBS/café");
    tree.folder("c/tmp");
    tree.write("afile", "not a drive");

    std::string drive_c;
    switch (c.drive_c) {
      case DriveC::folder: drive_c = (tree / "c").string(); break;
      case DriveC::relative_value: drive_c = std::filesystem::relative(tree / "c", start).string(); break;
      case DriveC::relative_to_current_folder:
        drive_c = "../c";  // from pkg, the drive's folder
        break;
      case DriveC::a_file: drive_c = (tree / "afile").string(); break;
      case DriveC::nothing: drive_c = (tree / "nothing").string(); break;
    }
    ScopedVariable drive{"DOS_DRIVE_C", drive_c};
    ScopedVariable no_z{"DOS_DRIVE_Z", nullptr};
    ScopedWorkingFolder here(tree / c.current);
    std::map<std::string, std::string> expected = snapshot(tree);
    for (const auto& [path, contents] : c.new_files) expected[path] = contents;
    bool host_tmp_x_before = std::filesystem::exists("/tmp/x");

    Ran result = run_line(line);
    EXPECT_EQ(result.output, c.output) << line;
    EXPECT_EQ(result.status, c.output.find(copied_one) == std::string::npos ? 1 : 0);
    EXPECT_EQ(snapshot(tree), expected) << line;
    if (!host_tmp_x_before) {
      EXPECT_FALSE(std::filesystem::exists("/tmp/x"));
    }
  }
}

// A package file may be a link to a file of the package folder, beside it
// or below it.
TEST_F(CopyCommand, ALinkInsideThePackageFolderIsCopied) {
  tree.write("pkg/parts/quilmod.cod", "the code");
  ASSERT_EQ(::symlink("quilmod.s", (tree / "pkg/quilmod.str").c_str()), 0);
  ASSERT_EQ(::symlink((tree / "pkg/parts/quilmod.cod").c_str(), (tree / "pkg/quilmod.cod").c_str()),
            0);
  EXPECT_EQ(run_line("copy quilmod.str C:\\VBBS\\TXT").output, copied_one);
  EXPECT_EQ(run_line("copy quilmod.cod C:\\VBBS\\V").output, copied_one);
  EXPECT_EQ(tree.read("c/VBBS/TXT/quilmod.str"), tree.read("pkg/quilmod.s"));
  EXPECT_EQ(tree.read("c/VBBS/V/quilmod.cod"), "the code");
}

TEST_F(CopyCommand, ModificationTimeAndPermissionsKept) {
  // The first entry is the access time, the second the modification time. Only the second has
  // nanoseconds, so a copy that keeps whole seconds or takes the wrong entry is found out.
  const timespec times[2] = {{981158400, 0}, {981158400, 123456789}};  // 3 Feb 2001
  ASSERT_EQ(::utimensat(AT_FDCWD, (tree / "pkg/quilmod.s").c_str(), times, 0), 0);
  ASSERT_EQ(::chmod((tree / "pkg/quilmod.s").c_str(), 0640), 0);
  tree.write("pkg/run.cod", "#!");
  ASSERT_EQ(::chmod((tree / "pkg/run.cod").c_str(), 0755), 0);

  EXPECT_EQ(run_line("copy quilmod.s C:\\VBBS\\TXT").output, copied_one);
  EXPECT_EQ(run_line("copy run.cod C:\\VBBS\\V").output, copied_one);

  struct stat copied {};
  ASSERT_EQ(::stat((tree / "c/VBBS/TXT/quilmod.s").c_str(), &copied), 0);
  EXPECT_EQ(copied.st_mtim.tv_sec, 981158400);
  EXPECT_EQ(copied.st_mtim.tv_nsec, 123456789);
  // 0640 has no bit that the umask 022 takes away, so it comes through as it was.
  EXPECT_EQ(copied.st_mode & 07777, 0640u);
  ASSERT_EQ(::stat((tree / "c/VBBS/V/run.cod").c_str(), &copied), 0);
  EXPECT_EQ(copied.st_mode & 07777, 0644u);  // no execute bits, the umask applied
}

// The copy is the operator's file: never wider than the umask allows,
// never set-id, never owned by the source's owner.
TEST_F(CopyCommand, NeverWiderThanTheUmaskNorSetIdNorOwnedByTheSourcesOwner) {
  tree.write("pkg/quilmod.cod", "code");
  ASSERT_EQ(::chmod((tree / "pkg/quilmod.cod").c_str(), 06777), 0);
  const bool owner_changed = ::chown((tree / "pkg/quilmod.cod").c_str(), 65534, 65534) == 0;
  const mode_t umask_before = ::umask(027);
  Ran result = run_line("copy quilmod.cod C:\\VBBS\\V");
  ::umask(umask_before);
  EXPECT_EQ(result.output, copied_one);
  struct stat copied {};
  ASSERT_EQ(::stat((tree / "c/VBBS/V/quilmod.cod").c_str(), &copied), 0);
  EXPECT_EQ(copied.st_mode & 07777, 0640u);
  EXPECT_EQ(copied.st_uid, ::geteuid());
  if (owner_changed) {
    EXPECT_EQ(copied.st_gid, ::getegid());
  }
}

TEST_F(CopyCommand, LargeAndEmptyFilesCopiedExactly) {
  // 3 MiB and 12345 bytes, so the last piece read is a short one whatever round block size the
  // copy uses.
  std::string large(3 * (1 << 20) + 12345, '\0');
  // As 7919 is odd, each run of 2048 bytes holds every byte value, zero and Ctrl-Z included; a
  // copy that treated any of them as the end of the file would come out short.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7919) >> 3);
  tree.write("pkg/large.cod", large);
  tree.write("pkg/empty.cfg", "");
  EXPECT_EQ(run_line("copy large.cod C:\\VBBS\\V").output, copied_one);
  EXPECT_EQ(run_line("copy empty.cfg C:\\VBBS").output, copied_one);
  EXPECT_EQ(tree.read("c/VBBS/V/large.cod"), large);
  // Checked apart from the contents, so that an empty file is not confused with one that was never
  // made.
  EXPECT_TRUE(tree.exists("c/VBBS/empty.cfg"));
  EXPECT_EQ(tree.read("c/VBBS/empty.cfg"), "");
}

TEST_F(CopyCommand, FileThatReportsNoSizeIsStillRead) {
  // Files under /proc report a size of 0 and have contents.
  ScopedVariable drive_p{"DOS_DRIVE_P", std::string("/proc/self")};
  EXPECT_EQ(run_line("copy P:\\status C:\\VBBS").output, copied_one);
  EXPECT_NE(tree.read("c/VBBS/status").find("Name:"), std::string::npos);
}

class SafeCopy : public ::testing::Test {
 protected:
  static constexpr std::size_t mebibyte = 1 << 20;

  ScratchFolder tree;
  bool laid_out = lay_out();
  std::string dest = (tree / "dest").string();
  std::string target = (tree / "dest/target").string();
  // -1 means no child. It must never reach kill, where -1 stands for every process the user may
  // signal, hence the test for child > 0 in the destructor.
  pid_t child = -1;
  // The write end of the pipe. While it is open the copy waits for more data, and closing it would
  // let the copy finish.
  int feed_end = -1;

  bool lay_out() {
    tree.folder("dest");
    tree.write("dest/target", "the old contents");
    return true;
  }
  // Runs after a failed ASSERT too, so no half-done copy stays behind as a running process or as a
  // zombie.
  ~SafeCopy() override {
    if (feed_end >= 0) ::close(feed_end);
    if (child > 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
  }

  bool temporary_present() {
    for (const std::string& name : tree.entries("dest")) {
      if (name.rfind(kTemporaryPrefix, 0) == 0) return true;
    }
    return false;
  }
  // The folder lists its entries in no fixed order, so they are sorted before they are compared.
  std::vector<std::string> sorted_entries() {
    std::vector<std::string> names = tree.entries("dest");
    std::sort(names.begin(), names.end());
    return names;
  }
  // Tries to open a file without a name in the folder, which not every file system allows. Being
  // nameless, the trial file vanishes with the close.
  static bool unnamed_files_known(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }

  // A child process copying from a pipe to dest/target: the copy goes on
  // as long as the test feeds the pipe, and waits half done in between.
  // `at_default`: a signal the copy starts with at its default action,
  // whatever the test runner left it at; no core file is written.
  void start_copy_from_pipe(TemporaryKind kind, int at_default = 0) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_ends[1]);
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      if (at_default != 0) ::signal(at_default, SIG_DFL);
      struct stat info {};
      info.st_mode = S_IFREG | 0644;
      ::_exit(copy_file_safely(pipe_ends[0], info, dest, target, kind).has_value() ? 1 : 0);
    }
    ::close(pipe_ends[0]);
    feed_end = pipe_ends[1];
  }
  // Returns once the child has taken all but a pipe's worth of the bytes.
  void feed(std::size_t bytes) {
    std::string chunk(mebibyte, 'n');
    while (bytes > 0) {
      std::size_t now = std::min(bytes, chunk.size());
      ASSERT_EQ(::write(feed_end, chunk.data(), now), static_cast<ssize_t>(now));
      bytes -= now;
    }
  }
  // The size of the file the child has open in dest, whatever its name.
  std::optional<off_t> size_of_childs_file_in_dest() {
    std::string fds = "/proc/" + std::to_string(child) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds)) {
      std::error_code error;
      std::string points_to = std::filesystem::read_symlink(entry.path(), error).string();
      if (error || points_to.rfind(dest + "/", 0) != 0) continue;
      struct stat info {};
      if (::stat(entry.path().c_str(), &info) == 0) return info.st_size;
    }
    return std::nullopt;
  }
  int end_child(int signal_number) {
    ::kill(child, signal_number);
    int status = 0;
    ::waitpid(child, &status, 0);
    child = -1;
    return status;
  }
};

TEST_F(SafeCopy, EachKindOfTemporaryMakesNewAndReplacesOld) {
  tree.write("source", std::string(3 * mebibyte + 17, 's'));
  // Each kind of temporary file is tried both over an existing file and for a new name, four
  // copies in all.
  for (TemporaryKind kind : {TemporaryKind::unnamed_where_possible, TemporaryKind::named}) {
    for (const char* name : {"target", "new"}) {
      int fd = ::open((tree / "source").c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      struct stat info {};
      ASSERT_EQ(::fstat(fd, &info), 0);
      std::string to = (tree / "dest").string() + "/" + name;
      EXPECT_FALSE(copy_file_safely(fd, info, dest, to, kind).has_value()) << name;
      ::close(fd);
      EXPECT_EQ(tree.read(std::string("dest/") + name), tree.read("source")) << name;
      // Removes "new" for the next kind and checks at the same time that it exists only after its
      // own copy: the unlink must fail after "target" and succeed after "new".
      ASSERT_EQ(::unlink((tree / "dest/new").c_str()) == 0, std::string(name) == "new");
    }
    EXPECT_EQ(sorted_entries(), std::vector<std::string>{"target"});
  }
}

TEST_F(SafeCopy, HardKillInTheMiddleLeavesTheOldFileAndNoOtherEntry) {
  if (!unnamed_files_known(dest)) GTEST_SKIP() << "the file system of " << dest << " has no unnamed files";
  start_copy_from_pipe(TemporaryKind::unnamed_where_possible);
  feed(128 * mebibyte);  // half of a 256 MiB copy
  std::optional<off_t> written = size_of_childs_file_in_dest();
  ASSERT_TRUE(written.has_value()) << "the copy holds no file in " << dest;
  // One MiB less than was fed, since the last bytes may still be in the pipe or in the child's
  // buffer.
  EXPECT_GE(*written, static_cast<off_t>(127 * mebibyte));
  EXPECT_EQ(sorted_entries(), std::vector<std::string>{"target"});  // the copy has no name

  int status = end_child(SIGKILL);
  // Shows that the child was still copying when it was killed, not that it had ended by itself.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(tree.read("dest/target"), "the old contents");
  EXPECT_EQ(sorted_entries(), std::vector<std::string>{"target"});
}

TEST_F(SafeCopy, NamedLeftoverOfAKilledCopyGoesAtTheNextCopy) {
  start_copy_from_pipe(TemporaryKind::named);
  // The pipe cannot hold 4 MiB, so by the time this returns the child is reading and its temporary
  // file exists.
  feed(4 * mebibyte);
  ASSERT_TRUE(temporary_present());
  // Kept aside, because end_child sets child back to -1.
  pid_t killed = child;
  end_child(SIGKILL);
  ASSERT_TRUE(temporary_present());  // what no handler can remove
  // Left unchanged for longer than any copy under way would leave it.
  for (const std::string& name : tree.entries("dest")) {
    if (name.rfind(kTemporaryPrefix, 0) != 0) continue;
    // UTIME_OMIT leaves the access time alone; the modification time goes back by 660 seconds.
    const timespec eleven_minutes_ago[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 11 * 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (tree / "dest" / name).c_str(), eleven_minutes_ago, 0), 0);
  }
  // A temporary file whose owner still runs (process 1 always does) stays.
  char live[64];
  // The number after the prefix is the owner's process, in hex. This file is new as well, but its
  // owner alone would be reason enough to keep it.
  std::snprintf(live, sizeof live, "%s1-0-0", kTemporaryPrefix);
  tree.write(std::string("dest/") + live, "in use");
  // So does one written lately by a process not running here: on a shared
  // file system its owner may be a copy under way on another host.
  char fresh[64];
  // Bears the number of the child just killed and waited for, so no owner is found here and only
  // its recent writing keeps it.
  std::snprintf(fresh, sizeof fresh, "%s%lx-1-1", kTemporaryPrefix, static_cast<unsigned long>(killed));
  tree.write(std::string("dest/") + fresh, "being written elsewhere");

  tree.write("source", "the new contents");
  int fd = ::open((tree / "source").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat info {};
  ASSERT_EQ(::fstat(fd, &info), 0);
  // The clearing away is part of an ordinary copy into the same folder; no separate call asks for
  // it.
  EXPECT_FALSE(copy_file_safely(fd, info, dest, target).has_value());
  ::close(fd);
  EXPECT_EQ(tree.read("dest/target"), "the new contents");
  // The aged leftover is the one name missing from this list.
  std::vector<std::string> kept{fresh, live, "target"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(sorted_entries(), kept) << "killed copy was " << killed;
}

// Where the file system has no unnamed files the copy is gathered in a
// named one: every signal that ends the process removes it first, so that
// no part of a copy is left behind. SIGXFSZ here is sent by another
// process, not raised by a write of the copy's own.
TEST_F(SafeCopy, EachEndingSignalRemovesTheNamedTemporaryFile) {
  std::vector<int> signals = {
      SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE,  SIGXFSZ,      SIGUSR1,   SIGUSR2, SIGALRM,
      SIGXCPU, SIGTRAP, SIGVTALRM, SIGPROF, SIGSYS,   SIGPWR,       SIGSTKFLT, SIGIO,   SIGSEGV,
      SIGBUS,  SIGFPE,  SIGILL,    SIGABRT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
  for (int signal_number : signals) {
    SCOPED_TRACE(strsignal(signal_number) + std::string(" (") + std::to_string(signal_number) +
                 ")");
    if (sanitizer_reports_fault(signal_number)) continue;  // the sanitizer's report comes first
    start_copy_from_pipe(TemporaryKind::named, signal_number);
    feed(7);
    // Wait (bounded, so a fault cannot hang the tests) for the copy to begin.
    for (int i = 0; i < 10000 && !temporary_present(); ++i) ::usleep(1000);
    ASSERT_TRUE(temporary_present());
    int status = end_child(signal_number);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
    EXPECT_FALSE(temporary_present());
    EXPECT_EQ(tree.read("dest/target"), "the old contents");
    ::close(feed_end);
    feed_end = -1;
  }
}

// A write beyond the file-size limit (a login's `ulimit -f`) fails the copy
// in order: the old file stays, nothing else is left, and the interpreter
// says why. The process does not end by SIGXFSZ.
TEST_F(SafeCopy, FileSizeLimitFailsTheCopyAndKeepsTheOldFile) {
  tree.write("source", std::string(64 * 1024, 's'));
  ScopedWorkingFolder in_tree{tree.path()};
  for (TemporaryKind kind : {TemporaryKind::unnamed_where_possible, TemporaryKind::named}) {
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(output[0]);
      const rlimit small_files{4096, RLIM_INFINITY};
      ::setrlimit(RLIMIT_FSIZE, &small_files);
      ::signal(SIGXFSZ, SIG_DFL);
      int fd = ::open("source", O_RDONLY | O_CLOEXEC);
      struct stat info {};
      ::fstat(fd, &info);
      std::optional<CopyFailure> failure = copy_file_safely(fd, info, "dest", "dest/target", kind);
      if (!failure || failure->errno_value != EFBIG || failure->in_place) ::_exit(2);
      Output out(output[1]);
      ScopedVariable drive_c{"DOS_DRIVE_C", tree.path().string()};
      int status = run_interpreter({"/C", "copy source C:\\dest\\target"}, out);
      out.flush();
      ::_exit(status);
    }
    ::close(output[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;)
      said.append(buffer, static_cast<std::size_t>(n));
    ::close(output[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    child = -1;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(said, std::string("File too large\r\n") + copied_none);
    EXPECT_EQ(tree.read("dest/target"), "the old contents");
    EXPECT_EQ(sorted_entries(), std::vector<std::string>{"target"});
  }
}

TEST_F(SafeCopy, SignalActionsArePutBack) {
  // SIGHUP starts out ignored, as under nohup; a copy that put back the default would let a later
  // hangup end the program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
  tree.write("source", "data");
  int fd = ::open((tree / "source").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat info {};
  ASSERT_EQ(::fstat(fd, &info), 0);
  EXPECT_FALSE(copy_file_safely(fd, info, (tree / "dest").string(), (tree / "dest/copy").string()).has_value());
  ::close(fd);
  // The next call does two things: it hands back the action the copy left for SIGHUP and restores
  // the one from before the test.
  struct sigaction after {};
  ::sigaction(SIGHUP, &before, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);  // an ignored signal stays ignored
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_DFL);
  EXPECT_EQ(tree.read("dest/copy"), "data");
}

}  // namespace
}  // namespace qm
