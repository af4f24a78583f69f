#include "report/scanned_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sandbox.h"

namespace lanzhou::report {
namespace {

namespace fs = std::filesystem;

// Far more files than the scanning threads may hold ahead (kAhead), every third of a kind
// that is not scanned, so that the threads finish out of order and the caller must put them
// back in order.
class ScannedFilesTest : public ::testing::Test {
 protected:
  static constexpr int kFiles = 300;
  static constexpr ScanAhead kAhead{32};

  void SetUp() override {
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = Name(i);
      if (i % 3 == 2) {
        box_.Write("WWW/" + name, "not scanned");
      } else if (i % 3 == 1) {
        box_.Write("WWW/" + name, "@import 'i" + std::to_string(i) + ".css';");
      } else {
        // Pages of very different lengths, so that the threads finish out of order.
        std::string page;
        for (int k = 0; k < 1 + (i * 37) % 400; ++k) page += "<img src=\"a.png\">";
        box_.Write("WWW/" + name, page + "<a href=\"p" + std::to_string(i) + ".htm\">x</a>");
      }
      files_.push_back(box_.Native("WWW/" + name));
    }
  }

  static std::string Name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.%s", i,
                  i % 3 == 0   ? "htm"
                  : i % 3 == 1 ? "css"
                               : "png");
    return name;
  }

  testing::Sandbox box_;
  std::vector<fs::path> files_;
};

TEST_F(ScannedFilesTest, FilesReachTheCallerInOrderAfterPreparedElsewhere) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::string> seen;
  ForEachScannedFile(
      files_, box_.Native("WWW"), 1 << 20,
      [caller](ScannedFile& file) {
        // Marks the file with whether it was prepared on the caller's thread.
        file.base = std::this_thread::get_id() == caller ? "caller" : "scanner";
      },
      [&seen](ScannedFile& file) {
        ASSERT_FALSE(file.references.empty()) << file.relative;
        EXPECT_EQ(file.base, "scanner");
        const Reference& last = file.references.back();
        const std::string number = file.relative.substr(1, 3);
        EXPECT_EQ(last.value, (file.html ? "p" : "i") + std::to_string(std::stoi(number)) +
                                  (file.html ? ".htm" : ".css"));
        EXPECT_EQ(last.where, file.html ? "<a href>" : "style sheet @import");
        seen.push_back(file.relative);
      },
      kAhead);
  std::vector<std::string> expected;
  for (int i = 0; i < kFiles; ++i)
    if (i % 3 != 2) expected.push_back(Name(i));
  EXPECT_EQ(seen, expected);
}

// What either side throws reaches the caller after the files before it, and the scanning
// threads end: the test would hang or crash on a thread left running. A page before the
// failing one is held back until the failure is in, so that the caller must wait for it.
TEST_F(ScannedFilesTest, AFailureOnEitherSideStopsTheScanAndReachesTheCaller) {
  for (const bool in_prepare : {true, false}) {
    std::mutex mutex;
    std::condition_variable failed;
    bool has_failed = false;
    auto fail_at = [&](const ScannedFile& file) {
      if (file.relative != "f150.htm") return;
      {
        std::lock_guard lock(mutex);
        has_failed = true;
      }
      failed.notify_all();
      throw std::runtime_error("failed at " + file.relative);
    };
    auto hold_back = [&](const ScannedFile& file) {
      if (file.relative != "f148.css") return;
      // With one scanning thread the failure comes only after this file: the wait ends.
      std::unique_lock lock(mutex);
      if (!failed.wait_for(lock, std::chrono::seconds(5), [&] { return has_failed; })) return;
      // Then the failing thread has time to hand its failure over before this file comes:
      // a caller that gave up on a file not yet ready would now take 99 files.
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    };
    int taken = 0;
    try {
      ForEachScannedFile(
          files_, box_.Native("WWW"), 1 << 20,
          [&](ScannedFile& file) {
            if (!in_prepare) return;
            hold_back(file);
            fail_at(file);
          },
          [&](ScannedFile& file) {
            if (!in_prepare) fail_at(file);
            ++taken;
          },
          kAhead);
      ADD_FAILURE() << "no failure reached the caller";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "failed at f150.htm");
    }
    EXPECT_EQ(taken, 100) << in_prepare;  // the files before f150.htm, and none after it
  }
}

// A caller that is slow to take the first file: the threads run ahead only until the files
// waiting hold the references allowed, however many files they may hold (each thread may
// finish the file in hand beyond that). The first file waits until they have run far ahead,
// which they would in a few milliseconds without the bound; the wait ends after 300 ms.
TEST_F(ScannedFilesTest, ThreadsRunAheadOnlyAsFarAsTheReferencesAllowed) {
  constexpr size_t kAllowed = 500;
  constexpr size_t kFarAhead = 3000;
  constexpr size_t kLargestFile = 401;  // references in the largest page of the fixture
  constexpr size_t kThreads = 4;        // scanning threads at most
  std::mutex mutex;
  std::condition_variable progressed;
  size_t prepared = 0;
  size_t taken = 0;
  size_t most_held = 0;
  ForEachScannedFile(
      files_, box_.Native("WWW"), 1 << 20,
      [&](ScannedFile& file) {
        std::lock_guard lock(mutex);
        prepared += file.references.size();
        most_held = std::max(most_held, prepared - taken);
        progressed.notify_all();
      },
      [&](ScannedFile& file) {
        std::unique_lock lock(mutex);
        if (taken == 0)
          progressed.wait_for(lock, std::chrono::milliseconds(300),
                              [&] { return prepared >= kFarAhead; });
        taken += file.references.size();
      },
      ScanAhead{256, kAllowed});
  EXPECT_EQ(taken, prepared);
  EXPECT_LE(most_held, kAllowed + kThreads * kLargestFile);
}

}  // namespace
}  // namespace lanzhou::report
