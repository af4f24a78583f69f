// Downloading straight into a file: the body is never held whole, an endless reply is cut at
// the limit, and a file that cannot be written is reported.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "runtime/http.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_server.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;
using testing::TestServer;

long PeakResidentKiB() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class HttpDownloadTest : public ::testing::Test {
 protected:
  HttpDownloadTest() {
    server.Serve("/page.htm", "a page");
    server.ServeEndless("/endless");
  }
  std::string Url(const std::string& target) { return "http://" + server.host() + target; }

  Sandbox sandbox;
  TestServer server;
};

TEST_F(HttpDownloadTest, OutcomesAndFileContents) {
  std::atomic<bool> stop{true};
  const struct {
    const char* what;
    std::string address;
    const char* file;  // below the sandbox
    std::int64_t limit;
    const std::atomic<bool>* stop;
    DownloadResult result;
    long size;  // of the file afterwards; -1: no file
  } cases[] = {
      {"a whole page", Url("/page.htm"), "page.htm", 1 << 20, nullptr, DownloadResult::kComplete,
       6},
      {"exactly at the limit", Url("/page.htm"), "page2.htm", 6, nullptr, DownloadResult::kComplete,
       6},
      {"a page over the limit", Url("/page.htm"), "page3.htm", 4, nullptr, DownloadResult::kCut, 4},
      {"an endless reply", Url("/endless"), "endless.htm", 3 << 20, nullptr, DownloadResult::kCut,
       3 << 20},
      {"stopped", Url("/endless"), "stopped.htm", 1 << 30, &stop, DownloadResult::kStopped, 0},
      {"unreachable: an empty file", "http://127.0.0.1:1/x", "gone.htm", 100, nullptr,
       DownloadResult::kComplete, 0},
      {"no folder for the file", Url("/page.htm"), "nowhere/x.htm", 100, nullptr,
       DownloadResult::kNotWritten, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Text path = sandbox.Platform() + "\\" + c.file;
    EXPECT_EQ(HttpGetToFile(c.address, path, c.limit, c.stop), c.result);
    std::error_code ec;
    auto size = fs::file_size(sandbox.Native(c.file), ec);
    EXPECT_EQ(ec ? -1L : static_cast<long>(size), c.size);
  }
  EXPECT_EQ(sandbox.Read("page.htm"), "a page");
  EXPECT_EQ(sandbox.Read("page3.htm"), "a pa");
  EXPECT_EQ(sandbox.Read("endless.htm"), std::string(3 << 20, 'e'));
}

// A stop request ends a transfer even while the server sends nothing at all.
TEST_F(HttpDownloadTest, AStopRequestEndsATransferThatWaitsForTheServer) {
  server.ServeHeld("/held.htm", "late");
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    while (server.Requests("/held.htm") == 0) std::this_thread::yield();
    stop = true;
  });
  EXPECT_EQ(HttpGetToFile(Url("/held.htm"), sandbox.Platform() + "\\held.htm", 1 << 20, &stop),
            DownloadResult::kStopped);
  stopper.join();
  EXPECT_EQ(sandbox.Read("held.htm"), "");
}

// A transfer that makes too little progress is given up and leaves no file, never a part of
// one: a body that trickles below the least rate, and one that stops coming; one a little
// faster than that rate is written whole. Small limits (1 KiB/s over each second) stand in
// for the defaults.
TEST_F(HttpDownloadTest, ATransferTooSlowIsGivenUpAndLeavesNoFile) {
  using std::chrono::milliseconds;
  server.ServeTrickle("/slow", 64, milliseconds(100));         // 640 bytes a second, no end
  server.ServeStalling("/stalled", "partial");                 // then nothing
  server.ServeTrickle("/steady", 256, milliseconds(100), 15);  // 2.5 KiB/s for 1.5 s
  const HttpTimeouts small{5000, 1000, 1024};
  const struct {
    const char* target;
    DownloadResult result;
    long size;  // -1: no file
  } cases[] = {
      {"/slow", DownloadResult::kTooSlow, -1},
      {"/stalled", DownloadResult::kTooSlow, -1},
      {"/steady", DownloadResult::kComplete, 15 * 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpGetToFile(Url(c.target), sandbox.Platform() + "\\file" + (c.target + 1), 1 << 20,
                            nullptr, small),
              c.result);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    std::error_code ec;
    auto size = fs::file_size(sandbox.Native(std::string("file") + (c.target + 1)), ec);
    EXPECT_EQ(ec ? -1L : static_cast<long>(size), c.size);
  }
}

// A body far larger than any buffer passes through without being held: the peak memory of the
// process grows by much less than the body.
TEST_F(HttpDownloadTest, MemoryStaysBoundedWhateverTheLength) {
  constexpr std::int64_t kBody = std::int64_t{384} << 20;
  const long before = PeakResidentKiB();
  EXPECT_EQ(HttpGetToFile(Url("/endless"), "/dev/null", kBody), DownloadResult::kCut);
  const long grown_kib = PeakResidentKiB() - before;
  EXPECT_LT(grown_kib, 64 * 1024) << "peak memory grew by " << grown_kib << " KiB";
}

}  // namespace
}  // namespace lanzhou
