// The browser cache beside a temporary folder: the parent is found by stepping GBK characters,
// so a second byte 0x5C is no separator.
#include "runtime/cache_paths.h"

#include <gtest/gtest.h>

namespace lanzhou {
namespace {

// GBK 0x81 0x5C: a character whose second byte is a backslash.
const Text kTrailBackslash = "\x81\x5C";

TEST(CachePathsTest, ParentOfTheTemporaryFolder) {
  const struct {
    Text temp;
    Text parent;
  } cases[] = {
      {"C:\\Users\\u\\Temp\\", "C:\\Users\\u\\"},
      {"C:\\Temp\\", "C:\\"},
      {"C:\\", ""},
      {"C:\\a\\\\", "C:\\"},  // a doubled trailing separator is passed over whole
      {"", ""},
      {"\\d\\" + kTrailBackslash + "\\", "\\d\\"},
      {"\\d\\x" + kTrailBackslash + "\\Temp\\", "\\d\\x" + kTrailBackslash + "\\"},
  };
  for (const auto& [temp, parent] : cases) {
    EXPECT_EQ(ParentOfTemporaryFolder(temp), parent) << temp;
  }
}

TEST(CachePathsTest, RootAndIndexFileBesideTheTemporaryFolder) {
  const struct {
    Text temp;
    Text root;
    Text index_file;
  } cases[] = {
      {"C:\\u\\Temp\\", "C:\\u\\\\Temporary Internet Files\\Content.IE5\\",
       "C:\\u\\Temporary Internet Files\\Content.IE5\\index.dat"},
      // A temporary folder at the root: relative paths, as the platform gives them.
      {"C:\\", "\\Temporary Internet Files\\Content.IE5\\",
       "Temporary Internet Files\\Content.IE5\\index.dat"},
  };
  for (const auto& c : cases) {
    CachePaths paths = CacheBesideTemporaryFolder(c.temp);
    EXPECT_EQ(paths.root, c.root) << c.temp;
    EXPECT_EQ(paths.index_file, c.index_file) << c.temp;
  }
}

}  // namespace
}  // namespace lanzhou
