// What the front ends give a capture run, and that the program's run reads the browser cache
// exactly where the browser writes it (CacheLocation), whatever the temporary folder.
#include "frame/capture_surroundings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/urlcache/cache_location.h"
#include "runtime/native_path.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;
using testing::ScopedEnv;

const std::string kTail = "Temporary Internet Files/Content.IE5";

// Every kind of temporary folder: $TMP with and without a final separator (and with two),
// $TEMP when $TMP is empty, neither (the program's folder under $XDG_CACHE_HOME or the home
// folder), and the root. `expected` is relative to the sandbox unless it starts with "/" or is
// the relative path of a root-level temporary folder.
TEST(CaptureSurroundingsTest, TheRunReadsTheCacheWhereTheBrowserWritesIt) {
  Sandbox box;
  const std::string b = box.path();
  const struct {
    std::string tmp, temp, xdg, home;  // "-" leaves the variable unset
    std::string expected;
  } cases[] = {
      {b + "/a/Temp", "/x", "/y", "/h", b + "/a/" + kTail},
      {b + "/a/Temp/", "-", "-", "/h", b + "/a/" + kTail},
      {b + "/a/Temp//", "-", "-", "/h", b + "/a/" + kTail},
      {"/tmp", "-", "-", "/h", "/" + kTail},
      {"", b + "/c/T", "-", "/h", b + "/c/" + kTail},
      {"-", b + "/c/T/", "-", "/h", b + "/c/" + kTail},
      {"-", "-", b + "/x", "/h", b + "/x/lanzhou/" + kTail},
      {"-", "-", "-", b + "/h", b + "/h/.cache/lanzhou/" + kTail},
      {"-", "-", "", b + "/h/", b + "/h/.cache/lanzhou/" + kTail},
      {"/", "-", "-", "/h", kTail},
  };
  auto value = [](const std::string& v) { return v == "-" ? nullptr : v.c_str(); };
  for (const auto& c : cases) {
    SCOPED_TRACE("TMP=" + c.tmp + " TEMP=" + c.temp + " XDG_CACHE_HOME=" + c.xdg);
    ScopedEnv env;
    env.Set("TMP", value(c.tmp));
    env.Set("TEMP", value(c.temp));
    env.Set("XDG_CACHE_HOME", value(c.xdg));
    env.Set("HOME", value(c.home));
    const fs::path written = CacheLocation();
    EXPECT_EQ(written, fs::path(c.expected));
    const CaptureSurroundings run = ProgramSurroundings();
    EXPECT_EQ(fs::path(NativePath(run.index_file)), written / "index.dat");
    // The content folder the run searches: the same folder, but where the temporary folder
    // lies at the root (the index is then relative, the root folder not).
    if (c.tmp != "/") {
      EXPECT_EQ(fs::path(NativePath(run.cache_root + "index.dat")), written / "index.dat");
    }
    EXPECT_EQ(run.run_directory, RunDirectory());
    EXPECT_EQ(run.listing_folder, RunDirectory()) << "the dumper runs in the run directory";
  }
}

TEST(CaptureSurroundingsTest, ACacheFolderOfAnyPlace) {
  const CaptureSurroundings s = CacheFolderSurroundings("/c/my cache", "/o/site//");
  EXPECT_EQ(s.run_directory, "\\o\\site");
  EXPECT_EQ(s.cache_root, "\\c\\my cache\\");
  EXPECT_EQ(s.index_file, "\\c\\my cache\\index.dat");
  EXPECT_EQ(s.listing_folder, "\\o\\site");
}

}  // namespace
}  // namespace lanzhou
