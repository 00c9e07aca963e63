/*
 * Checks the descriptor helpers against real pipes, FIFOs and signals. The write tests start a
 * slow reader on a second thread and send far more than the pipe holds, so the writer has to wait
 * many times. They then close the writing end before joining the reader, because the reader
 * returns only at the end of input.
 */
#include "platform/posix/posix_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "scratch_folder.h"

namespace qm {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Both ends of a pipe, owned; the writing end may be non-blocking.
struct OwnedPipe {
  FileDescriptor read_end;
  FileDescriptor write_end;
  explicit OwnedPipe(int write_flags = 0) {
    int ends[2];
    // On failure both ends stay invalid, which the tests check before they write.
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    read_end.reset(ends[0]);
    write_end.reset(ends[1]);
    // The flags are added to those the descriptor already has, as F_SETFL replaces the whole set.
    if (write_flags != 0) ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | write_flags);
    ::fcntl(ends[1], F_SETPIPE_SZ, 4096);  // the smallest pipe: many short writes
  }
};

// Reads until the end of input, slowly at first, so that the writer meets a
// full pipe.
std::string read_everything(int fd) {
  std::string got;
  char buffer[1024];
  ::usleep(20000);
  for (;;) {
    ssize_t n = retry_on_interrupt([&] { return ::read(fd, buffer, sizeof buffer); });
    // Both the end of input (0) and an error (-1) end the loop with what was read so far.
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // A period of 23 divides neither the 1024-byte reads nor the 4096-byte pipe, so a lost or
  // repeated block shifts the letters: 4096 leaves a remainder of 2.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
  return bytes;
}

TEST(RetryOnInterrupt, RepeatsOnlyWhileInterrupted) {
  int calls = 0;
  int result = retry_on_interrupt([&] {
    ++calls;
    // Calls one and two fail with EINTR and the third gives 7, so a correct loop stops at three.
    errno = calls < 3 ? EINTR : 0;
    return calls < 3 ? -1 : 7;
  });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(calls, 3);

  calls = 0;
  result = retry_on_interrupt([&] {
    ++calls;
    errno = EBADF;
    return -1;
  });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(calls, 1);
}

TEST(FileDescriptor, ClosesWhenItGoesAndHandsOnWhenMoved) {
  int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    FileDescriptor first(fd);
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), fd);
    FileDescriptor third;
    third = std::move(second);
    // Ownership went from first to second to third, so the descriptor must still be open here and
    // be closed once third goes.
    EXPECT_TRUE(is_open(fd));
  }
  EXPECT_FALSE(is_open(fd));

  FileDescriptor kept(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  int released = kept.release();
  EXPECT_FALSE(kept.valid());
  EXPECT_TRUE(is_open(released));
  close_fd(released);
  EXPECT_FALSE(is_open(released));
}

TEST(OpenForReadingWithoutWaiting, FifoWithoutWriterOpensAndMissingFileSetsErrno) {
  testing::ScratchFolder folder{"qm-posix-io"};
  std::string fifo = folder.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    // An ordinary open for reading would block here until some process opened the FIFO for
    // writing.
    FileDescriptor fd = open_for_reading_without_waiting(fifo);
    EXPECT_TRUE(fd.valid());
  }
  FileDescriptor missing = open_for_reading_without_waiting(folder.file("missing"));
  EXPECT_FALSE(missing.valid());
  EXPECT_EQ(errno, ENOENT);
}

TEST(WriteAll, FullNonBlockingPipeTakesEverythingInOrder) {
  // At 256 KiB the pipe fills many times over, and a write to a full non-blocking pipe fails with
  // EAGAIN instead of waiting.
  OwnedPipe pipe(O_NONBLOCK);
  ASSERT_TRUE(pipe.write_end.valid());
  const std::string bytes = pattern(256 * 1024);
  std::string got;
  std::thread reader([&] { got = read_everything(pipe.read_end.get()); });
  EXPECT_EQ(write_all(pipe.write_end.get(), bytes), 0);
  pipe.write_end.reset();
  reader.join();
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes);
}

// An empty handler is needed: the default action would end the process, and an ignored signal
// would interrupt no write.
extern "C" void note_alarm(int) {}

TEST(WriteAll, SignalsDuringAFullBlockingWriteLoseNothing) {
  OwnedPipe pipe;
  ASSERT_TRUE(pipe.write_end.valid());
  // The alarm interrupts the writer only: the reader starts with it blocked.
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  sigset_t previous_mask;
  // A new thread inherits the signal mask, so SIGALRM is blocked before the reader starts and
  // unblocked here afterwards.
  pthread_sigmask(SIG_BLOCK, &alarm_only, &previous_mask);
  const std::string bytes = pattern(128 * 1024);
  std::string got;
  std::thread reader([&] { got = read_everything(pipe.read_end.get()); });
  pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);

  struct sigaction action {};
  action.sa_handler = note_alarm;  // no SA_RESTART: the write is interrupted
  sigemptyset(&action.sa_mask);
  struct sigaction previous_action {};
  ::sigaction(SIGALRM, &action, &previous_action);
  itimerval every_millisecond{{0, 1000}, {0, 1000}};
  itimerval stopped{};
  ::setitimer(ITIMER_REAL, &every_millisecond, nullptr);

  int result = write_all(pipe.write_end.get(), bytes);

  ::setitimer(ITIMER_REAL, &stopped, nullptr);
  ::sigaction(SIGALRM, &previous_action, nullptr);
  pipe.write_end.reset();
  reader.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes);
}

TEST(WriteAll, ReaderGoneIsReported) {
  OwnedPipe pipe;
  ASSERT_TRUE(pipe.write_end.valid());
  pipe.read_end.reset();
  struct sigaction ignore {};
  // With the default action SIGPIPE would end the test program before write could return EPIPE.
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous {};
  ::sigaction(SIGPIPE, &ignore, &previous);
  int result = write_all(pipe.write_end.get(), "lost");
  ::sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(result, EPIPE);
  EXPECT_EQ(write_all(pipe.write_end.get(), ""), 0);  // nothing to write: nothing fails
}

}  // namespace
}  // namespace qm
