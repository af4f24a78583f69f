// RunDll32.exe clearing the browser cache and the engine's data, where the cache lies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/browser/engine_folder.h"
#include "platform/urlcache/cache_location.h"
#include "platform/urlcache/url_cache_writer.h"
#include "tests/platform/child_process.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

// SetUp moves TMP into the sandbox and asserts that the cache and the engine data resolve inside
// it. It then stores one entry through a writer that it keeps open in writer_, and leaves a cookie
// file where an earlier view's engine would. Tests that expect clearing must reset writer_ first.
class ClearCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache lands beside TMP rather than in it: with TMP at box/Temp, the location asserted
    // below is box/Temporary Internet Files/Content.IE5.
    env_.Set("TMP", (fs::path(box_.path()) / "Temp").c_str());
    cache_ = CacheLocation();
    ASSERT_EQ(cache_, fs::path(box_.path()) / "Temporary Internet Files" / "Content.IE5");
    CacheStatus status;
    writer_ = UrlCacheWriter::Open(cache_, &status);
    ASSERT_TRUE(writer_) << status.message;
    CachedResponse response;
    response.body = "body";
    // stored_ receives the path of the stored body, which CacheIntact checks.
    ASSERT_TRUE(writer_->AddUrl("http://s/a.htm", response, &stored_).ok());
    // Saved so that each sub-folder can be checked gone after clearing, and so that a new writer
    // can be shown to pick other names.
    folders_ = writer_->SubFolders();
    // What the browser engine of an earlier view left on disk.
    engine_file_ = EngineDataLocation() / "1-0" / "data" / "cookies.sqlite";
    ASSERT_EQ(EngineDataLocation(), fs::path(box_.path()) / "Browser Engine");
    fs::create_directories(engine_file_.parent_path());
    std::ofstream(engine_file_) << "cookie";
  }
  testing::ChildOutput RunDll32(std::vector<std::string> args) {
    args.insert(args.begin(), LANZHOU_RUNDLL32_EXE);
    return testing::RunProgram(args);
  }
  // The cache counts as intact only when both the index and the stored body remain; either missing
  // counts as cleared.
  bool CacheIntact() const { return fs::exists(cache_ / "index.dat") && fs::exists(stored_.path); }

  testing::Sandbox box_;
  ScopedEnv env_;
  fs::path cache_;
  std::unique_ptr<UrlCacheWriter> writer_;
  StoredEntry stored_;
  std::vector<std::string> folders_;
  fs::path engine_file_;
};

TEST_F(ClearCommand, EmptiesTheCache) {
  // Closing the writer first matters: while it is open the command refuses, as the last test
  // shows.
  writer_.reset();
  const auto run = RunDll32({"InetCpl.cpl,ClearMyTracksByProcess", "255"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(fs::exists(cache_ / "index.dat"));
  for (const std::string& folder : folders_) EXPECT_FALSE(fs::exists(cache_ / folder)) << folder;
  // This is Browser Engine/1-0, the per-view folder, which goes. The engine's data folder itself
  // stays, as the next check shows.
  EXPECT_FALSE(fs::exists(engine_file_.parent_path().parent_path()));
  EXPECT_TRUE(fs::is_directory(EngineDataLocation()));
  // A new cache starts from scratch afterwards.
  CacheStatus status;
  auto writer = UrlCacheWriter::Open(cache_, &status);
  ASSERT_TRUE(writer) << status.message;
  EXPECT_NE(writer->SubFolders(), folders_);
}

// TMP points into an empty sandbox, so a box that is still empty afterwards shows the command made
// neither a cache nor an engine folder.
TEST(ClearCommandWithoutCache, SucceedsAndCreatesNothing) {
  testing::Sandbox box;
  ScopedEnv env;
  env.Set("TMP", (fs::path(box.path()) / "Temp").c_str());
  const auto run =
      testing::RunProgram({LANZHOU_RUNDLL32_EXE, "InetCpl.cpl,ClearMyTracksByProcess", "255"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(fs::is_empty(box.path()));
}

TEST_F(ClearCommand, OtherCommandLinesDoNothing) {
  writer_.reset();
  // These lines lack the count, give a word for it, add an extra argument, or name another entry
  // point; each one must fail and leave the cache intact.
  const std::vector<std::string> command_lines[] = {
      {},
      {"InetCpl.cpl,ClearMyTracksByProcess"},
      {"InetCpl.cpl,ClearMyTracksByProcess", "all"},
      {"InetCpl.cpl,ClearMyTracksByProcess", "255", "1"},
      {"shell32.dll,Control_RunDLL", "255"},
  };
  for (const auto& args : command_lines) {
    const auto run = RunDll32(args);
    EXPECT_NE(run.exit_code, 0) << args.size();
    EXPECT_TRUE(CacheIntact()) << args.size();
  }
  // The entry point is expected to match regardless of case, and count 8 also clears, so the cache
  // no longer counts as intact.
  EXPECT_EQ(RunDll32({"inetcpl.cpl,clearmytracksbyprocess", "8"}).exit_code, 0);
  EXPECT_FALSE(CacheIntact());
}

TEST_F(ClearCommand, RefusesWhileAWriterHoldsTheCache) {
  const auto run = RunDll32({"InetCpl.cpl,ClearMyTracksByProcess", "255"});
  EXPECT_NE(run.exit_code, 0);
  // The refusal has to name the writer in its error text.
  EXPECT_NE(run.err.find("writer"), std::string::npos) << run.err;
  EXPECT_TRUE(CacheIntact());
  EXPECT_TRUE(fs::exists(engine_file_)) << "a browser still writing keeps its engine's data";
}

}  // namespace
}  // namespace lanzhou
