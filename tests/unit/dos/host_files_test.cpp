/*
 * Checks how DOS names become host paths and how opening them succeeds or fails, using real files
 * in a scratch folder. Most tests use a fixture that maps drive Q to that folder through a
 * variable and leaves Z unmapped. A name is parsed, its drive or the current folder picks a
 * starting point, each component is matched against the host entries, and the result is either
 * opened or refused with a DOS code. The drive variables and the working folder are shared inputs
 * to each lookup, so tests change them through scoped objects. Two table tests at the top cover
 * the errno translations alone, without touching files.
 */
#include "platform/dos/host_files.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/posix/posix_io.h"
#include "unit/temp_tree.h"

namespace qm {
namespace {

using testing::ScopedVariable;
using testing::ScopedWorkingFolder;
using testing::ScratchFolder;

// One errno with the three things an OpenOutcome must say about it. The critical error is optional
// because most refusals carry a DOS code alone.
struct ErrnoCase {
  int errno_value;
  DosError code;
  bool sharing;
  std::optional<CriticalError> critical;
};

TEST(OutcomeForErrno, EachRefusalHasItsCode) {
  using enum DosError;
  // The using declaration above brings in the DosError names only. general_failure and
  // drive_not_ready exist in CriticalError as well, so the last column of the table has to keep
  // its qualified names.
  constexpr std::nullopt_t no_fault = std::nullopt;
  // ETXTBSY and EWOULDBLOCK share access_denied with EACCES and EPERM, so the sharing flag is what
  // tells a busy file from a forbidden one. EIO, ENXIO and ENODEV fill in both the code and the
  // critical error.
  const ErrnoCase cases[] = {
      {ENOENT, file_not_found, false, no_fault},  {ENOTDIR, path_not_found, false, no_fault},
      {ENAMETOOLONG, path_not_found, false, no_fault}, {EACCES, access_denied, false, no_fault},
      {EPERM, access_denied, false, no_fault},    {ETXTBSY, access_denied, true, no_fault},
      {EWOULDBLOCK, access_denied, true, no_fault}, {EMFILE, no_free_handle, false, no_fault},
      {ENFILE, no_free_handle, false, no_fault},
      {EIO, general_failure, false, CriticalError::general_failure},
      {ENXIO, drive_not_ready, false, CriticalError::drive_not_ready},
      {ENODEV, drive_not_ready, false, CriticalError::drive_not_ready},
      {EBADMSG, file_not_found, false, no_fault}, {EINVAL, file_not_found, false, no_fault},
  };
  for (const ErrnoCase& c : cases) {
    OpenOutcome outcome = outcome_for_errno(c.errno_value);
    // A refusal must carry -1, since callers here test handle >= 0 before closing it.
    EXPECT_EQ(outcome.handle, -1) << c.errno_value;
    EXPECT_EQ(outcome.error_code, c.code) << c.errno_value;
    EXPECT_EQ(outcome.sharing_violation, c.sharing) << c.errno_value;
    EXPECT_EQ(outcome.critical_error, c.critical) << c.errno_value;
  }
}

TEST(StartErrorForErrno, EachRefusedStartHasItsCode) {
  using enum DosError;
  // This table is not the one used for opening files. ENOTDIR is file_not_found here but
  // path_not_found there, and EINVAL is access_denied here but file_not_found there, so the two
  // translations cannot be merged.
  const std::pair<int, DosError> cases[] = {
      {ENOENT, file_not_found},    {ENOTDIR, file_not_found}, {ENOMEM, not_enough_memory},
      {E2BIG, not_enough_memory},  {EAGAIN, not_enough_memory}, {EACCES, access_denied},
      {ETXTBSY, access_denied},    {ELOOP, access_denied},    {EINVAL, access_denied},
  };
  for (const auto& [errno_value, code] : cases)
    EXPECT_EQ(start_error_for_errno(errno_value), code) << errno_value;
}

class HostFiles : public ::testing::Test {
 protected:
  // Members are built in declaration order and drive_q reads the folder's path, so tree must stay
  // above it.
  ScratchFolder tree;
  ScopedVariable drive_q{"DOS_DRIVE_Q", tree.path().string()};
  // Tests use Z as the drive that does not exist. Passing nullptr here differs from the empty
  // string that another test gives to drive Y.
  ScopedVariable drive_z{"DOS_DRIVE_Z", nullptr};

  // For names that must resolve. The code starts as general_failure, so the check for none proves
  // that host_path writes it on success too. The parse result is dereferenced unchecked, so the
  // name has to be one that parse_dos_path accepts. A failed lookup is reported and gives an empty
  // string.
  std::string resolve(const std::string& name) {
    DosError code = DosError::general_failure;
    std::optional<std::string> path = host_path(*parse_dos_path(name), &code);
    EXPECT_EQ(code, DosError::none) << name;
    return path.value_or("");
  }

  // Opens, checks for a handle, and closes again.
  OpenOutcome open_and_close(const std::string& name) {
    // The handle in the returned outcome is already closed. Callers may compare it with 0 to see
    // whether the open worked, but must not use or close it again.
    OpenOutcome outcome = open_dos_file(name);
    if (outcome.handle >= 0) close_fd(outcome.handle);
    return outcome;
  }
};

TEST_F(HostFiles, UnmappedDriveIsAnInvalidDrive) {
  // Starting from none makes sure that the failing call itself sets the code. The tests below do
  // the same wherever a refusal is expected.
  DosError code = DosError::none;
  EXPECT_FALSE(host_path(*parse_dos_path("Z:\\QUILMOD.S"), &code).has_value());
  EXPECT_EQ(code, DosError::invalid_drive);
  EXPECT_EQ(open_dos_file("z:quilmod.s").error_code, DosError::invalid_drive);
}

TEST_F(HostFiles, EmptyDriveVariableCountsAsUnmapped) {
  ScopedVariable empty{"DOS_DRIVE_Y", std::string()};
  DosError code = DosError::none;
  EXPECT_FALSE(host_path(*parse_dos_path("Y:\\X"), &code).has_value());
  EXPECT_EQ(code, DosError::invalid_drive);
}

TEST_F(HostFiles, DriveRootServesRelativeAndAbsoluteNames) {
  tree.write("VBBS/TXT/a.s", "x");
  std::string expected = (tree / "VBBS/TXT/a.s").string();
  EXPECT_EQ(resolve("Q:\\VBBS\\TXT\\a.s"), expected);
  // With the working folder not on Q, a drive letter without a leading separator starts at the
  // drive's folder. The lower-case letter and the forward slashes are accepted too.
  EXPECT_EQ(resolve("q:VBBS/TXT/a.s"), expected);
  EXPECT_EQ(resolve("Q:\\VBBS\\..\\VBBS\\.\\TXT\\a.s"), expected);
  EXPECT_EQ(resolve("Q:"), tree.path().string());
}

TEST_F(HostFiles, RootedNamesStayOnTheCurrentDrive) {
  tree.write("top.s", "t");
  tree.write("VBBS/x.s", "x");
  tree.folder("VBBS/TXT");
  // Standing inside the folder mapped as Q makes Q the current drive, so names without a letter
  // resolve against it.
  ScopedWorkingFolder here(tree / "VBBS/TXT");
  // The leading backslash means the root of the current drive, so this is tmp in the scratch
  // folder and not the host's /tmp.
  EXPECT_EQ(resolve("\\tmp"), (tree / "tmp").string());
  EXPECT_EQ(resolve("/"), tree.path().string());
  EXPECT_EQ(open_and_close("\\top.s").error_code, DosError::none);
  EXPECT_EQ(open_and_close("..\\..\\top.s").error_code, DosError::none);
  EXPECT_EQ(open_and_close("q:\\VBBS\\x.s").error_code, DosError::none);
  EXPECT_EQ(open_and_close("Q:x.s").error_code, DosError::file_not_found);  // from the current folder
  // From VBBS/TXT two steps up reach the drive's root, where top.s opens. A third step would leave
  // the drive and is refused as path_not_found, not held at the root.
  EXPECT_EQ(open_and_close("..\\..\\..\\top.s").error_code, DosError::path_not_found);

  // Of nested drives the innermost is the current one.
  ScopedVariable inner{"DOS_DRIVE_R", (tree / "VBBS").string()};
  // VBBS is now a drive of its own inside Q, and the working folder lies in both. The rooted name
  // finds VBBS/x.s, and two steps up now leave the inner drive, although the same name opened
  // top.s a moment ago.
  EXPECT_EQ(open_and_close("\\x.s").error_code, DosError::none);
  EXPECT_EQ(open_and_close("..\\..\\top.s").error_code, DosError::path_not_found);
}

TEST_F(HostFiles, RootedNamesAreRefusedOffTheDrives) {
  // The host's root folder belongs to no mapped drive, so there is no current drive for a rooted
  // name. The names include ones that exist on a usual host, which must not be reached by falling
  // back to host paths.
  ScopedWorkingFolder outside("/");
  for (const char* name : {"\\tmp", "/", "\\etc\\hostname", "\\..\\x"}) {
    std::optional<DosPath> parsed = parse_dos_path(name);
    if (!parsed) continue;  // "\.." breaks the name rules before anything
    DosError code = DosError::none;
    EXPECT_FALSE(host_path(*parsed, &code).has_value()) << name;
    EXPECT_EQ(code, DosError::path_not_found) << name;
    EXPECT_EQ(open_and_close(name).error_code, DosError::path_not_found) << name;
  }
}

TEST_F(HostFiles, ADriveIsAnExistingFolder) {
  tree.write("afile", "f");
  tree.write("sub/x.s", "x");
  struct Case {
    std::string value;
    bool exists;
  };
  // The second row is a relative value, and it counts from the program's start folder. The file,
  // the missing entry and the empty value all leave the drive unmapped, which an open reports as
  // invalid_drive.
  const Case cases[] = {
      {(tree / "sub").string(), true},
      {std::filesystem::relative(tree / "sub", program_start_folder()).string(), true},
      {(tree / "afile").string(), false},
      {(tree / "nothing").string(), false},
      {"", false},
  };
  ScopedWorkingFolder elsewhere("/");  // a relative value is not taken from here
  for (const Case& c : cases) {
    ScopedVariable drive_r{"DOS_DRIVE_R", c.value};
    // The lookup and the open are checked together, so a value cannot be a drive for one and not
    // for the other.
    EXPECT_EQ(drive_folder('R').has_value(), c.exists) << c.value;
    EXPECT_EQ(open_and_close("R:\\x.s").error_code, c.exists ? DosError::none : DosError::invalid_drive) << c.value;
  }
  EXPECT_EQ(tree.read("afile"), "f");
}

TEST_F(HostFiles, NamesInThePcCharacterSetReachTheirHostNames) {
  tree.write("CAFÉ/menü.s", "m");
  tree.folder("café");
  struct Case {
    const char* name;
    const char* host;
  };
  // Both CAFÉ and café exist. \x82 is é and \x90 is É, so the first two rows match exactly.
  // Caf\x82 matches neither, and CAFÉ wins because its capital A sorts before the small one. In
  // the fourth row \x9a is Ü and still finds menü.s, so case is ignored beyond ASCII as well.
  const Case cases[] = {
      {"Q:\\CAF\x90", "CAFÉ"},
      {"Q:\\caf\x82", "café"},
      {"Q:\\Caf\x82", "CAFÉ"},  // the last name: the first in sorted order
      {"Q:\\CAF\x90\\MEN\x9a.S", "CAFÉ/menü.s"},
      {"Q:\\NA\x8eVE", "NAÄVE"},  // no such entry: kept as typed, in UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(resolve(c.name), (tree / c.host).string()) << c.host;
  EXPECT_EQ(open_and_close("Q:\\CAF\x90\\men\x81.s").error_code, DosError::none);
}

// A folder on the way that two entries match but for case, neither
// exactly, is not found, and its candidates are named; as a setting it is
// ambiguous, the last name too. An exact match is used.
TEST_F(HostFiles, FoldersEqualButForCaseWithoutAnExactOne) {
  tree.write("VBBS/Txt/a.s", "upper");
  tree.write("VBBS/txt/a.s", "lower");
  DosError code = DosError::none;
  Ambiguity ambiguity;
  EXPECT_FALSE(host_path(*parse_dos_path("Q:\\VBBS\\TXt\\a.s"), &code, &ambiguity).has_value());
  EXPECT_EQ(code, DosError::path_not_found);
  // The name is the component as it was typed, while the entries are the host's spellings in
  // sorted order, with T before t.
  EXPECT_EQ(ambiguity.name, "TXt");
  EXPECT_EQ(ambiguity.entries, (std::vector<std::string>{"Txt", "txt"}));
  EXPECT_EQ(open_and_close("Q:\\VBBS\\TXt\\a.s").error_code, DosError::path_not_found);
  EXPECT_EQ(resolve("Q:\\VBBS\\txt\\a.s"), (tree / "VBBS/txt/a.s").string());
  EXPECT_EQ(dos_folder_state("Q:\\VBBS\\TXt"), FolderState::ambiguous);
  // The ambiguity lies in a folder on the way here, and SUB does not exist under either candidate.
  // The state is still ambiguous and not not_found.
  EXPECT_EQ(dos_folder_state("Q:\\VBBS\\TXt\\SUB"), FolderState::ambiguous);
  EXPECT_EQ(dos_folder_state("Q:\\VBBS\\Txt"), FolderState::folder);
  // vbbs has a single match and txt has an exact one, so the lower-case spelling settles both
  // components.
  EXPECT_EQ(dos_folder_state("Q:\\vbbs\\txt"), FolderState::folder);
}

TEST_F(HostFiles, DevicesOpenAsCharacterDevicesNeverAsFiles) {
  // Real files bearing device names are put in the way. If a lookup went to the folder first, it
  // would open one of these and character_device would be false.
  tree.write("NUL", "a file named NUL");
  tree.write("sub/con.txt", "a file named con.txt");
  ScopedWorkingFolder here(tree / "sub");
  for (const char* name : {"NUL", "nul.ext", "Q:\\NUL", "Q:\\SUB\\CON.TXT", "con.txt", "Q:\\sub\\Aux", "CLOCK$",
                           "com4.x", "LPT1", "..\\prn"}) {
    OpenOutcome outcome = open_dos_file(name);
    EXPECT_GE(outcome.handle, 0) << name;
    EXPECT_TRUE(outcome.character_device) << name;
    close_fd(outcome.handle);
  }
  // A device name does not excuse the rest of the path: a missing folder or an unmapped drive in
  // front of it is still refused.
  EXPECT_EQ(open_and_close("Q:\\NOPE\\NUL").error_code, DosError::path_not_found);
  EXPECT_EQ(open_and_close("Z:\\NUL").error_code, DosError::invalid_drive);
  EXPECT_EQ(tree.read("NUL"), "a file named NUL");
  EXPECT_EQ(tree.read("sub/con.txt"), "a file named con.txt");
}

TEST_F(HostFiles, RelativeNameStartsAtTheCurrentFolder) {
  tree.write("pkg/quilmod.s", "s");
  ScopedWorkingFolder here(tree / "pkg");
  OpenOutcome outcome = open_and_close("quilmod.s");
  EXPECT_GE(outcome.handle, 0);
  EXPECT_EQ(open_and_close("..\\pkg\\quilmod.s").error_code, DosError::none);
}

TEST_F(HostFiles, ComponentsMatchWithoutRegardToCase) {
  tree.write("VBBS/txt/quilmod.s", "s");
  std::string expected = (tree / "VBBS/txt/quilmod.s").string();
  // The three spellings cover an exact match, a full change of case and a mixture, for the folders
  // as well as for the file.
  for (const char* name : {"Q:\\VBBS\\txt\\quilmod.s", "Q:\\vbbs\\TXT\\QUILMOD.S", "Q:\\Vbbs\\Txt\\Quilmod.S"}) {
    EXPECT_EQ(resolve(name), expected) << name;
    EXPECT_EQ(open_and_close(name).error_code, DosError::none) << name;
  }
}

TEST_F(HostFiles, ExactMatchComesFirstThenSortedOrder) {
  // These three names differ in case alone, so the test needs a host file system that keeps them
  // apart.
  tree.write("a.txt", "lower");
  tree.write("A.TXT", "upper");
  tree.write("A.txt", "mixed");
  EXPECT_EQ(resolve("Q:\\a.txt"), (tree / "a.txt").string());
  EXPECT_EQ(resolve("Q:\\A.TXT"), (tree / "A.TXT").string());
  EXPECT_EQ(resolve("Q:\\a.TXT"), (tree / "A.TXT").string());  // "A.TXT" < "A.txt" < "a.txt"
}

TEST_F(HostFiles, UnmatchedComponentIsKeptAsTyped) {
  // Resolving a missing name is no error: resolve also checks that the code is none. It is the
  // open that reports what is missing, with file_not_found or path_not_found.
  EXPECT_EQ(resolve("Q:\\NoSuch\\File"), (tree / "NoSuch/File").string());
}

TEST_F(HostFiles, PresentFilesOpen) {
  tree.write("quilmod.s", "contents");
  tree.write("empty.cfg", "");
  tree.write("readonly.v", "r");
  // With the write permission taken away, the open can succeed for an ordinary user only if it
  // asks for reading alone.
  std::filesystem::permissions(tree / "readonly.v", std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::others_read);
  for (const char* name : {"Q:\\quilmod.s", "Q:\\EMPTY.CFG", "Q:\\readonly.v"}) {
    OpenOutcome outcome = open_dos_file(name);
    EXPECT_GE(outcome.handle, 0) << name;
    EXPECT_EQ(outcome.error_code, DosError::none) << name;
    EXPECT_FALSE(outcome.character_device) << name;
    close_fd(outcome.handle);
  }
}

TEST_F(HostFiles, RefusedOpensAndTheirCodes) {
  tree.folder("quilmod.lit");
  tree.write("plain", "p");
  struct Case {
    const char* name;
    DosError code;
  };
  // Which part is missing decides the code. A missing last name is file_not_found, while a missing
  // folder, or a plain file where a folder should be, is path_not_found.
  const Case cases[] = {
      {"Q:\\quilmod.lit", DosError::access_denied},     // a directory bearing the name
      {"Q:\\missing.s", DosError::file_not_found},
      {"Q:\\NOPE\\quilmod.s", DosError::path_not_found},
      {"Q:\\NOPE\\DEEPER\\quilmod.s", DosError::path_not_found},
      {"Q:\\plain\\quilmod.s", DosError::path_not_found},  // a file on the way
  };
  for (const Case& c : cases) {
    OpenOutcome outcome = open_dos_file(c.name);
    EXPECT_EQ(outcome.handle, -1) << c.name;
    EXPECT_EQ(outcome.error_code, c.code) << c.name;
    EXPECT_FALSE(outcome.sharing_violation) << c.name;
    EXPECT_EQ(outcome.critical_error, std::nullopt) << c.name;
  }
}

TEST_F(HostFiles, RefusedDirectoryLeavesNothingOpen) {
  tree.folder("dir");
  // POSIX hands out the lowest free descriptor, so this number shows which one is next. If the
  // refused open kept a descriptor, it would take this number and the later open would get a
  // higher one.
  int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  ::close(probe);
  EXPECT_EQ(open_dos_file("Q:\\dir").error_code, DosError::access_denied);
  int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(next, probe);  // the lowest free descriptor is the same again
  ::close(next);
}

TEST_F(HostFiles, UnreadableFileIsAccessDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  tree.write("secret", "s");
  std::filesystem::permissions(tree / "secret", std::filesystem::perms::none);
  EXPECT_EQ(open_dos_file("Q:\\secret").error_code, DosError::access_denied);
}

// A package file must be what it seems: a FIFO, a device (a terminal
// among them) or a link out of its folder is refused as access denied
// without being opened (it would not wait, read or touch the device); a
// link to a file inside the folder, or below it, opens.
TEST_F(HostFiles, OnlyRegularFilesOfTheFolderOpen) {
  // The pseudo-terminal provides a real terminal device for a link to point at, with settings that
  // can be compared afterwards.
  int controller = -1;
  int terminal = -1;
  ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  tree.write("secret", "the host's secret");
  tree.write("pkg/parts/quilmod.str", "in the package");
  ASSERT_EQ(::mkfifo((tree / "pkg/syscf.ans").c_str(), 0644), 0);
  ASSERT_EQ(::symlink(::ttyname(terminal), (tree / "pkg/quilmod.cod").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", (tree / "pkg/quilmod.v").c_str()), 0);
  // secret is on drive Q but outside pkg, so being on the drive is not enough. The relative and
  // the absolute link to it must both be refused, and the two links that follow, one of each kind,
  // stay inside pkg and open.
  ASSERT_EQ(::symlink("../secret", (tree / "pkg/quilmod.s").c_str()), 0);
  ASSERT_EQ(::symlink((tree / "secret").c_str(), (tree / "pkg/quilmod.lit").c_str()), 0);
  ASSERT_EQ(::symlink("parts/quilmod.str", (tree / "pkg/quilmod.str").c_str()), 0);
  ASSERT_EQ(
      ::symlink((tree / "pkg/parts/quilmod.str").c_str(), (tree / "pkg/language.cfg").c_str()), 0);
  // Mapping /dev as a drive reaches a device directly, so its refusal cannot come from a check on
  // links.
  ScopedVariable dev{"DOS_DRIVE_D", std::string("/dev")};
  termios before{};
  ASSERT_EQ(::tcgetattr(terminal, &before), 0);
  struct Case {
    const char* name;
    DosError code;
  };
  const Case cases[] = {
      {"Q:\\PKG\\SYSCF.ANS", DosError::access_denied},
      {"Q:\\PKG\\QUILMOD.COD", DosError::access_denied},
      {"Q:\\PKG\\QUILMOD.V", DosError::access_denied},
      {"D:\\null", DosError::access_denied},
      {"Q:\\PKG\\QUILMOD.S", DosError::access_denied},
      {"Q:\\PKG\\QUILMOD.LIT", DosError::access_denied},
      {"Q:\\PKG\\QUILMOD.STR", DosError::none},
      {"Q:\\PKG\\LANGUAGE.CFG", DosError::none},
      {"Q:\\PKG\\NUL", DosError::none},
  };
  for (const Case& c : cases) {
    OpenOutcome outcome = open_and_close(c.name);
    EXPECT_EQ(outcome.error_code, c.code) << c.name;
    EXPECT_EQ(outcome.handle >= 0, c.code == DosError::none) << c.name;
  }
  EXPECT_TRUE(open_and_close("NUL").character_device);  // the old system's device
  termios after{};
  ASSERT_EQ(::tcgetattr(terminal, &after), 0);
  // The local flags and the control characters are compared, since these would show that the
  // refused open had changed the terminal's settings.
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc), 0);
  close_fd(terminal);
  close_fd(controller);
}

// A destination setting as a folder: judged only on a mapped drive, device
// names never folders wherever they stand, nothing created.
TEST_F(HostFiles, FolderStateOfASetting) {
  namespace fs = std::filesystem;
  using S = FolderState;
  tree.folder("VBBS/TXT");
  tree.folder("pkg");
  tree.folder("MY DIR");
  tree.write("VBBS/FILE", "a file");
  // The four links lead to a folder, to nothing, to a file and to a device. A setting is judged by
  // what the link leads to, so they give folder, not_found, not_a_folder and not_a_folder again.
  fs::create_directory_symlink(tree / "VBBS/TXT", tree / "VBBS/LINKDIR");
  fs::create_symlink(tree / "VBBS/GONE", tree / "VBBS/DANGLING");
  fs::create_symlink(tree / "VBBS/FILE", tree / "VBBS/LINKFILE");
  fs::create_symlink("/dev/null", tree / "VBBS/DEV");
  struct Case {
    const char* name;
    FolderState state;
  };
  // The rows fix the order of the checks. Device names come first, so AUX.TXT is not_a_folder even
  // on unmapped Z. The drive comes next, so the bad characters in Z:\\VB|BS /? are not_judged. The
  // name rules come before the disk, so MY DIR is refused for its blank although the folder
  // exists.
  const Case on_the_drive[] = {
      {"Q:\\VBBS\\TXT", S::folder},
      {"q:\\vbbs\\txt\\", S::folder},
      {"Q:", S::folder},
      {"Q:\\VBBS\\LINKDIR", S::folder},
      {"\\VBBS\\TXT", S::folder},
      {"..\\VBBS\\TXT", S::folder},
      {"Q:\\VBBS\\NONE", S::not_found},
      {"Q:\\NOPE\\TXT", S::not_found},
      {"Q:\\VBBS\\DANGLING", S::not_found},
      {"Q:\\VBBS\\FILE\\TXT", S::not_found},
      {"..\\..\\VBBS", S::not_found},
      {"Q:\\VBBS\\FILE", S::not_a_folder},
      {"Q:\\VBBS\\LINKFILE", S::not_a_folder},
      {"Q:\\VBBS\\DEV", S::not_a_folder},
      {"Q:\\VBBS\\TXT /?", S::not_a_folder_name},
      {"Q:\\MY DIR", S::not_a_folder_name},
      {"Q:\\VB|BS", S::not_a_folder_name},
      {"Q:\\A.B.C", S::not_a_folder_name},
      {"NUL", S::not_a_folder},
      {"Q:\\VBBS\\con", S::not_a_folder},
      {"Z:\\VBBS\\AUX.TXT", S::not_a_folder},
      {"LPT1:", S::not_a_folder},
      {"Z:\\VBBS", S::not_judged},
      {"Z:\\VB|BS /?", S::not_judged},
      {"", S::not_judged},
  };
  {
    // pkg is one level below the drive's root, so ..\\VBBS\\TXT stays on the drive while
    // ..\\..\\VBBS climbs off it.
    ScopedWorkingFolder here(tree / "pkg");
    for (const Case& c : on_the_drive) EXPECT_EQ(dos_folder_state(c.name), c.state) << c.name;
  }
  // From a folder on no drive, only names with a mapped drive letter, and
  // device names, are judged.
  ScopedWorkingFolder outside("/");
  // NOPE /? breaks the name rules but is still not_judged, because without a current drive it is
  // not checked that far.
  const Case off_the_drives[] = {
      {"tmp", S::not_judged}, {"\\VBBS\\TXT", S::not_judged}, {"NOPE /?", S::not_judged},
      {"Q:\\VBBS\\NONE", S::not_found}, {"CON", S::not_a_folder},
  };
  for (const Case& c : off_the_drives) EXPECT_EQ(dos_folder_state(c.name), c.state) << c.name;
  EXPECT_FALSE(fs::exists(tree / "VBBS/NONE"));
  EXPECT_FALSE(fs::exists(tree / "VBBS/GONE"));
}

TEST(HostPathHelpers, ParentAndLastComponent) {
  // A name without a slash has "." as its parent, so the result can be used as a folder, where an
  // empty string could not.
  EXPECT_EQ(host_parent_folder("a"), ".");
  EXPECT_EQ(host_parent_folder("/a"), "/");
  EXPECT_EQ(host_parent_folder("./a/b"), "./a");
  EXPECT_EQ(host_last_component("./a/b"), "b");
  EXPECT_EQ(host_last_component("b"), "b");
  // The root already ends in a slash, so joining must not add a second one.
  EXPECT_EQ(join_host_path("/", "x"), "/x");
  EXPECT_EQ(join_host_path("/srv", "x"), "/srv/x");
}

}  // namespace
}  // namespace qm
