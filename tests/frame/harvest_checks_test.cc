// lanzhou-harvest's checks of its input and its exit status, without a run: what it refuses,
// with which message, and which status each way a run ends gives.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "frame/harvest.h"
#include "platform/urlcache/url_cache_writer.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

// Signal exit codes are 128 plus the signal number, 130 for SIGINT and 143 for SIGTERM; a signal
// during the copy gives its code even with stopped unset, and its message replaces the count of
// the 2 unwritten files.
TEST(HarvestChecksTest, EachWayARunEndsHasItsStatusAndMessage) {
  // Used only to build the paths in the messages, which name the WWW folder inside it; no such
  // folder needs to exist.
  const std::string out = "/o";
  const struct {
    const char* name;
    HarvestRunEnd end;
    int exit_code;
    std::string message;
  } cases[] = {
      {"finished", {}, 0, ""},
      {"stopped by SIGINT",
       {.stopped = true, .signal_number = SIGINT},
       130,
       "stopped by SIGINT; removed what this run made, /o/WWW is as it was"},
      {"stopped by SIGTERM",
       {.stopped = true, .signal_number = SIGTERM},
       143,
       "stopped by SIGTERM; removed what this run made, /o/WWW is as it was"},
      {"a signal during the copy",
       {.signal_number = SIGTERM, .unwritten_files = 2},
       143,
       "SIGTERM came while /o/WWW was being replaced; the run finished it"},
      {"no listing",
       {.listing_failed = true},
       1,
       "the browser cache could not be listed; /o/WWW is as it was"},
      {"capture folder refused",
       {.capture_folder_refused = true},
       1,
       "the capture folder in /o is a symbolic link, a file or cannot be made; nothing was "
       "written through it, /o/WWW is as it was"},
      {"one file not written", {.unwritten_files = 1}, 1, "1 file could not be written"},
      {"files not written", {.unwritten_files = 3}, 1, "3 files could not be written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HarvestStatus status = StatusOfRunEnd(c.end, out);
    EXPECT_EQ(status.exit_code, c.exit_code);
    EXPECT_EQ(status.message, c.message);
  }
}

class HarvestInputTest : public ::testing::Test {
 protected:
  // Builds the sandbox folders the cases point at: a real cache written by UrlCacheWriter, a plain
  // file, a folder whose index.dat is 4096 x bytes and no cache index, and a folder holding only
  // .keep.
  HarvestInputTest() {
    CacheStatus status;
    EXPECT_TRUE(UrlCacheWriter::Open(box_.Native("cache"), &status)) << status.message;
    box_.Write("plain/file", "x");
    box_.Write("fake/index.dat", std::string(4096, 'x'));
    box_.Write("empty/.keep", "");
  }

  HarvestOptions Options(const std::string& cache, const std::string& out,
                         const std::string& address = "http://www.example.com") {
    HarvestOptions options;
    // An empty cache name stays empty instead of becoming the sandbox path itself.
    options.cache = cache.empty() ? "" : box_.Native(cache);
    options.out = box_.Native(out);
    options.address = address;
    return options;
  }

  Sandbox box_;
};

// The bad addresses come with usable folders, so the address is refused on its own; the paths in
// the messages keep the form given, /. included, and are not made canonical.
TEST_F(HarvestInputTest, AFolderOrAnAddressTheRunCannotUseIsRefusedWithTheReason) {
  const std::string b = box_.path();
  const struct {
    HarvestOptions options;
    std::string message;
  } cases[] = {
      {Options("cache", "out", "http://"),
       "the address http:// names no host the capture can keep in a folder of its own"},
      {Options("cache", "out", "http://../x"),
       "the address http://../x names no host the capture can keep in a folder of its own"},
      {Options("missing", "out"),
       "the cache folder " + b + "/missing does not exist or is no folder"},
      {Options("plain/file", "out"),
       "the cache folder " + b + "/plain/file does not exist or is no folder"},
      {Options("empty", "out"), "the cache folder " + b + "/empty holds no index.dat"},
      {Options("fake", "out"), "the index.dat in " + b + "/fake is not a browser cache index"},
      {Options("cache", "cache/out"),
       "the output folder " + b + "/cache/out and the cache folder lie one inside the other"},
      {Options("cache", "."), "the output folder " + b +
                                  "/. and the cache folder lie one inside "
                                  "the other"},
      {Options("cache", "o\\x"), "the output folder " + b +
                                     "/o\\x has a \"\\\" in its path, which the capture would "
                                     "read as a folder separator"},
      {Options("cache", "plain/file/out"),
       "the output folder " + b + "/plain/file/out cannot be made or written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    HarvestFolders folders;
    const HarvestStatus status = CheckHarvestInput(c.options, folders);
    // Every refusal exits with 1, whichever check failed.
    EXPECT_EQ(status.exit_code, 1);
    EXPECT_EQ(status.message, c.message);
  }
  // Several refused cases name out as their output folder, so none of them may create it.
  EXPECT_FALSE(fs::exists(box_.Native("out"))) << "nothing is made for a refused run";
}

TEST_F(HarvestInputTest, UsableFoldersAreGivenAbsoluteAndTheOutputFolderIsMade) {
  HarvestFolders folders;
  // The trailing slash goes, and the missing parent new is made along with out; both folders come
  // back canonical and absolute.
  const HarvestStatus status = CheckHarvestInput(Options("cache", "new/out/"), folders);
  EXPECT_EQ(status.exit_code, 0);
  EXPECT_EQ(status.message, "");
  EXPECT_EQ(folders.cache, fs::canonical(box_.Native("cache")).string());
  EXPECT_EQ(folders.out, fs::canonical(box_.Native("new/out")).string());
  EXPECT_TRUE(fs::is_directory(folders.out));
}

}  // namespace
}  // namespace lanzhou
