// Runs under the operator's resource limits (a login profile's ulimit,
// prlimit): each ends in a way the operator can read, with the files where
// the screen says they are.
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "e2e/package_run.h"
#include "platform/posix/ending_signals.h"

namespace e2e {
namespace {

class Limits : public BundledInterpreter {
 protected:
  void SetUp() override {
    BundledInterpreter::SetUp();
    if (IsSkipped()) return;
    add_package_with_contents();
  }
  Launch limited(int resource, rlim_t soft) {
    Launch launch = installer_in(folder);
    launch.limits.emplace_back(resource, soft);
    launch.error_file = folder.file("errors.txt");
    return launch;
  }
  bool nothing_copied() const {
    for (const char* destination : {"VBBS/TXT", "VBBS/V", "VBBS"})
      for (const auto& entry : fs::directory_iterator(drive_c() / destination))
        if (entry.is_regular_file()) return false;
    return true;
  }
  std::string row(int number) const { return term.row_text(number); }
};

// A file-size limit with standard output redirected: the output stops at
// the limit, one line on standard error says so, and the seven copies are
// made (each smaller than the limit) to the end.
TEST_F(Limits, FileSizeWithOutputRedirectedLosesTheOutputNotTheInstallation) {
  Launch launch = limited(RLIMIT_FSIZE, 900);
  launch.output_file = folder.file("out.txt");
  ASSERT_TRUE(start(launch));
  ASSERT_TRUE(term.wait_until([&] {
    return folder.read("out.txt").find(kFirstQuestion) != std::string::npos;
  })) << folder.read("out.txt");
  term.send_line("y");
  expect_clean_end();
  expect_every_file_copied();
  EXPECT_EQ(fs::file_size(folder.path() / "out.txt"), 900u);
  EXPECT_EQ(folder.read("errors.txt"),
            "quillmod-install: standard output was lost (File too large); the rest of its text is "
            "left out\n");
}

// A small address space (16 MiB) is enough for a whole run, the
// interpreter's copies included. (Below about 7 MiB the dynamic loader
// refuses the program before it starts, with its own message.)
TEST_F(Limits, SmallAddressSpaceIsEnough) {
  if (qm::sanitizer_reports_fault(SIGSEGV))
    GTEST_SKIP() << "the address sanitizer reserves far more";
  ASSERT_TRUE(start(limited(RLIMIT_AS, 16u << 20)));
  ASSERT_TRUE(at_first_question());
  term.send_line("y");
  expect_clean_end();
  EXPECT_NE(term.screen_text().find("All Done!"), std::string::npos) << term.screen_text();
  expect_every_file_copied();
  EXPECT_EQ(folder.read("errors.txt"), "");
}

// Descriptors from 4 to 8 (the standard three are always open).
struct DescriptorCase {
  const char* name;
  rlim_t descriptors;
};

void PrintTo(const DescriptorCase& c, std::ostream* os) { *os << c.name; }

class Descriptors : public Limits, public ::testing::WithParamInterface<DescriptorCase> {};

TEST_P(Descriptors, EachLimitEndsAsTheOperatorCanRead) {
  const rlim_t n = GetParam().descriptors;
  // With descriptors this short the sanitizers' runtime fails its own
  // checks before the program can say anything.
  if (n <= 5 && qm::sanitizer_reports_fault(SIGSEGV))
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
  ASSERT_TRUE(start(limited(RLIMIT_NOFILE, n)));
  if (n <= 5) {
    // The terminal cannot be opened: nothing shown, one line, status 71.
    auto status = term.wait_exit();
    ASSERT_TRUE(status.has_value()) << term.screen_text();
    EXPECT_TRUE(status->exited() && status->code() == 71) << status->describe();
    EXPECT_EQ(folder.read("errors.txt"),
              "quillmod-install: cannot open the terminal: Too many open files\n");
    EXPECT_EQ(modes_difference(term.modes_before(), term.modes_now()), "");
    EXPECT_TRUE(nothing_copied());
    return;
  }
  ASSERT_TRUE(at_first_question());
  term.send_line("y");
  expect_clean_end();
  EXPECT_EQ(folder.read("errors.txt"), "");
  if (n == 6) {
    // The probe has no descriptor left: it says so instead of "Is missing."
    for (int k = 0; k < kFiles; ++k)
      EXPECT_NE(row(3 + k).find("Too many open files."), std::string::npos) << term.screen_text();
    EXPECT_EQ(term.screen_text().find("Is missing."), std::string::npos) << term.screen_text();
    EXPECT_TRUE(nothing_copied());
  } else if (n == 7) {
    // A command cannot be started: it says why, as far as the row holds
    // it (the interpreter's path is as long as the build folder's).
    std::string reason = std::string("Cannot run: ") + QM_COMMAND_PATH + ": Too many open files";
    if (reason.size() > 80) reason = reason.substr(0, 77) + "...";
    EXPECT_EQ(row(12).substr(0, reason.size()), reason) << term.screen_text();
    EXPECT_NE(term.screen_text().find("Copy failed for 7 of 7 files."), std::string::npos)
        << term.screen_text();
    EXPECT_TRUE(nothing_copied());
  } else {
    EXPECT_NE(term.screen_text().find("All Done!"), std::string::npos) << term.screen_text();
    expect_every_file_copied();
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, Descriptors,
                         ::testing::Values(DescriptorCase{"Four", 4}, DescriptorCase{"Five", 5},
                                           DescriptorCase{"Six", 6}, DescriptorCase{"Seven", 7},
                                           DescriptorCase{"Eight", 8}),
                         [](const ::testing::TestParamInfo<DescriptorCase>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
}  // namespace e2e
