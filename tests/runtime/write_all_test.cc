// Writing whole buffers through a descriptor that takes them in pieces.
#include "runtime/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

namespace lanzhou {
namespace {

// A pipe takes at most its capacity per write while the reader drains it slowly, so the
// writer sees short writes; everything must still arrive, in order.
TEST(WriteAllTest, AWholeBufferArrivesThroughShortWrites) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[1], F_SETPIPE_SZ, 4096);
  std::string sent(1 << 20, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 251);
  std::string received;
  std::thread reader([&] {
    char buffer[1000];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      received.append(buffer, static_cast<size_t>(n));
    }
  });
  const bool written = WriteAll(fds[1], sent.data(), sent.size());
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_TRUE(written);
  EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes";
}

TEST(WriteAllTest, ReportsAFailedWrite) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // nobody reads: the write fails with EPIPE (SIGPIPE is ignored below)
  signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(WriteAll(fds[1], "x", 1));
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);
  EXPECT_FALSE(WriteAll(-1, "x", 1));
  EXPECT_TRUE(WriteAll(-1, "", 0)) << "nothing to write is no failure";
}

}  // namespace
}  // namespace lanzhou
