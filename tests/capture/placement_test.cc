#include "capture/placement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "capture/link_rewrite.h"
#include "runtime/files.h"
#include "runtime/gbk.h"
#include "runtime/system_texts.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

using namespace std::string_literals;

// Content with a link into the site and one elsewhere, and a zero byte.
const std::string kPage = "<a href=\"http://site/a/b.htm\">x</a>\0<img src=\"http://cdn/i.gif\">"s;
const std::string kPageRewritten = "<a href=\"/a/b.htm\">x</a>\0<img src=\"/cdn/i.gif\">"s;

// The folders and file name that the mapping gives an address of the site: what follows
// "http://site/" up to the query, "index.htm" for a folder.
Text WithoutQueryName(const std::string& address) {
  std::string path = address.substr(std::string("http://site/").size());
  path = path.substr(0, path.find('?'));
  if (path.empty() || path.back() == '/') path += "index.htm";
  return ReplaceText(path, "/", "\\");
}

std::string Collapse(Text path) {
  while (path.find("\\\\") != Text::npos) path = ReplaceText(path, "\\\\", "\\");
  return path;
}

// A run directory R in a sandbox with the capture folder R\site, and a cache folder.
class PlacementTest : public ::testing::Test {
 protected:
  PlacementTest() : context_(controls_) {
    context_.run_directory = box_.Platform() + "\\R";
    context_.target_host = "site";
    std::filesystem::create_directories(box_.Native("R/site"));
  }

  // Writes `content` as the cached file `name` and places it; gives the final target.
  Text Place(const std::string& name, const std::string& content, Text target, Text address) {
    box_.Write("cache/ABCD1234/" + name, content);
    Text source = box_.Platform() + "\\cache\\ABCD1234\\" + name;
    PlaceCapturedFile(context_, source, target, address);
    return target;
  }
  Text R() const { return context_.run_directory; }

  testing::Sandbox box_;
  PlainCaptureControls controls_;
  CaptureContext context_;
};

TEST_F(PlacementTest, WorkedExamples) {
  struct Case {
    const char* source;
    const char* target;  // below R
    const char* address;
    const char* final_target;  // below R
    bool rewritten;
  } cases[] = {
      {"page[1].htm", "\\site\\a/b\\page.htm", "http://site/a/b/page.htm", "\\site\\a\\b\\page.htm",
       true},
      {"logo[1].gif", "\\site\\img\\logo.gif", "http://site/img/logo.gif", "\\site\\img\\logo.gif",
       false},
      {"index[1].htm", "\\site\\a\\index.htm", "http://site/a/", "\\site\\a\\index.htm", true},
      {"list[1].htm", "\\site\\a\\list.htm", "http://site/a/list.asp?id=1", "\\site\\a\\list.asp",
       true},
      {"robots[1].txt", "\\site\\robots.txt", "http://site/robots.txt", "\\site\\robots.htm", true},
      {"readme[1].txt", "\\site\\a\\readme.txt", "http://site/a/readme.txt", "\\site\\a\\readme",
       true},
      {"www_site_com[1].htm", "\\site\\www_site_com.htm", "http://www.site.com/",
       "\\site\\index.htm", true},
  };
  for (const Case& c : cases) {
    for (const char* folder : {"R/site/a/b", "R/site/img"})
      std::filesystem::create_directories(box_.Native(folder));
    Text final_target = Place(c.source, kPage, R() + c.target, c.address);
    EXPECT_EQ(Collapse(final_target), R() + c.final_target) << c.source;
    std::string native = c.final_target;
    std::replace(native.begin(), native.end(), '\\', '/');
    EXPECT_EQ(box_.Read("R" + native), c.rewritten ? kPageRewritten : kPage) << c.source;
  }
  EXPECT_EQ(controls_.log, "");
}

TEST_F(PlacementTest, NameRepairs) {
  struct Case {
    const char* source;
    const char* target;
    const char* address;
    const char* final_target;
  } cases[] = {
      // Copy counters left in the name from the address.
      {"a[1].htm", "\\site\\a.htm", "http://site/a[2].htm", "\\site\\a.htm"},
      {"b[1].htm", "\\site\\b.htm", "http://site/b[4].x[3].htm", "\\site\\b.x.htm"},
      // The text-file rule ignores case in the source, removes ".txt" anywhere in the target
      // and adds the suffix only directly inside the folder named like the host.
      {"NOTES[1].TXT", "\\site\\x.txt\\n.txt", "http://site/x.txt/notes.txt", "\\site\\x\\notes"},
      {"c[1].txt", "\\site\\c.txt", "http://site/c.txt?v=2", "\\site\\c.htm"},
      // Host-derived names win over the text-file rule and the name of the address.
      {"a_COM_CN[1].txt", "\\site\\x.txt", "http://a.com.cn/x.txt", "\\site\\index.htm"},
      {"b_net[1].htm", "\\site\\b_net.htm", "http://site/page.asp", "\\site\\index.htm"},
  };
  std::filesystem::create_directories(box_.Native("R/site/x"));
  for (const Case& c : cases) {
    std::filesystem::remove(box_.Native("R/site/index.htm"));
    Text final_target = Place(c.source, "text", R() + c.target, c.address);
    EXPECT_EQ(Collapse(final_target), R() + c.final_target) << c.source;
  }
}

TEST_F(PlacementTest, SuffixAndSwitchAreReadAtEachCall) {
  controls_.suffix = "html";
  EXPECT_EQ(Collapse(Place("r[1].txt", kPage, R() + "\\site\\r.txt", "http://site/r.txt")),
            R() + "\\site\\r.html");
  controls_.rewrite_links = false;
  EXPECT_EQ(Collapse(Place("p[1].htm", kPage, R() + "\\site\\p.htm", "http://site/p.htm")),
            R() + "\\site\\p.htm");
  EXPECT_EQ(box_.Read("R/site/p.htm"), kPage);  // copied as it is
  EXPECT_EQ(box_.Read("R/site/r.html"), kPageRewritten);
}

TEST_F(PlacementTest, MediaKindsAreCopiedByteForByte) {
  std::string image = "\x89PNG\r\n\0http://site/x HTTP://a/"s;
  for (const char* name :
       {"PHOTO[1].JPG", "a[1].png", "b[1].Gif", "c[1].tiff", "d[1].swf", "e[1].bmp"}) {
    std::string local = std::string(name).erase(std::string(name).find("[1]"), 3);
    Place(name, image, R() + "\\site\\" + local, "http://site/" + local);
    EXPECT_EQ(box_.Read("R/site/" + local), image) << name;
  }
  // Other kinds are text to the rewriting.
  Place("f[1].jpeg", image, R() + "\\site\\f.jpeg", "http://site/f.jpeg");
  EXPECT_EQ(box_.Read("R/site/f.jpeg"), "\x89PNG\r\n\0/x /a/"s);
}

TEST_F(PlacementTest, ExistingFileOrFolderIsSkippedWithALogLine) {
  for (bool rewrite : {true, false}) {
    controls_.rewrite_links = rewrite;
    controls_.log.clear();
    box_.Write("R/site/old.htm", "old");
    std::filesystem::create_directories(box_.Native("R/site/dir.htm"));
    Text address = "http://site\\old.htm";
    Place("old[1].htm", kPage, R() + "\\site\\old.htm", address);
    Place("dir[1].htm", kPage, R() + "\\site\\dir.htm", "http://site/dir.htm");
    EXPECT_EQ(box_.Read("R/site/old.htm"), "old");
    EXPECT_TRUE(std::filesystem::is_directory(box_.Native("R/site/dir.htm")));
    EXPECT_EQ(controls_.log, GbkFromUtf8("有文件存在，跳过:http://site/old.htm\r\n"
                                         "有文件存在，跳过:http://site/dir.htm\r\n"));
  }
}

// Pages of one address that differ only in their query: the first keeps the mapped name and
// its bytes, each later one is kept beside it under a name of its own; the same address again,
// another path that maps to the same name, and a file from before the run are still skipped.
TEST_F(PlacementTest, QueryVariantsAreKeptUnderNamesOfTheirOwn) {
  box_.Write("R/site/before.asp", "from before the run");
  std::filesystem::create_directories(box_.Native("R/site/a"));
  const struct {
    const char* cache_name;
    const char* content;
    const char* address;
    const char* file;  // in R/site, empty when skipped
    const char* log;
  } cases[] = {
      {"list[1].htm", "one", "http://site/a/list.asp?id=1", "a/list.asp", ""},
      {"list[2].htm", "two", "http://site/a/list.asp?id=2", "a/list@id=2.asp",
       "查询不同，另存:http://site/a/list.asp?id=2，文件:a\\list@id=2.asp\r\n"},
      {"list[3].htm", "two again", "http://site/a/list.asp?id=2", "",
       "有文件存在，跳过:http://site/a/list.asp?id=2\r\n"},
      {"list[4].htm", "one again", "http://site/a/list.asp?id=1", "",
       "有文件存在，跳过:http://site/a/list.asp?id=1\r\n"},
      {"index[1].htm", "home", "http://site/", "index.htm", ""},
      {"index[2].htm", "post 2", "http://site/?p=2", "index@p=2.htm",
       "查询不同，另存:http://site/?p=2，文件:index@p=2.htm\r\n"},
      {"x[1].htm", "both", "http://site/x.php?a=1&b=2", "x.php", ""},
      {"x[2].htm", "none", "http://site/x.php", "x@.php",
       "查询不同，另存:http://site/x.php，文件:x@.php\r\n"},
      {"index[3].htm", "folder index", "http://site/index.htm", "",
       "有文件存在，跳过:http://site/index.htm\r\n"},
      {"before[1].htm", "new", "http://site/before.asp?v=2", "",
       "有文件存在，跳过:http://site/before.asp?v=2\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    controls_.log.clear();
    Text address = c.address;
    Text target =
        Place(c.cache_name, c.content, R() + "\\site\\" + WithoutQueryName(c.address), address);
    EXPECT_EQ(controls_.log, GbkFromUtf8(c.log));
    if (*c.file != 0) {
      EXPECT_EQ(box_.Read(std::string("R/site/") + c.file), c.content);
      EXPECT_EQ(Collapse(target), R() + "\\site\\" + ReplaceText(c.file, "/", "\\"));
    }
  }
  EXPECT_EQ(box_.Read("R/site/a/list.asp"), "one");
  EXPECT_EQ(box_.Read("R/site/index.htm"), "home");
  EXPECT_EQ(box_.Read("R/site/before.asp"), "from before the run");
  EXPECT_FALSE(box_.Exists("R/site/before@v=2.asp"));
}

// A variant whose own place is taken by a file that is not its own is skipped as before.
TEST_F(PlacementTest, AVariantWhosePlaceIsTakenIsSkipped) {
  Place("p[1].htm", "one", R() + "\\site\\p.asp", "http://site/p.asp?id=1");
  box_.Write("R/site/p@id=2.asp", "someone else's");
  controls_.log.clear();
  Place("p[2].htm", "two", R() + "\\site\\p.asp", "http://site/p.asp?id=2");
  EXPECT_EQ(controls_.log, GbkFromUtf8("有文件存在，跳过:http://site/p.asp?id=2\r\n"));
  EXPECT_EQ(box_.Read("R/site/p@id=2.asp"), "someone else's");
}

TEST_F(PlacementTest, NameRepairsThatWouldClimbOutAreSkippedWithALogLine) {
  // "[2]." becoming "." and ".txt" disappearing can turn folder names into "..".
  struct Case {
    const char* source;
    const char* target;  // below R
    const char* address;
  } cases[] = {
      {"x[1].htm", "\\site\\.[2].\\.[2].\\x.htm", "http://site/.[2]./.[2]./x.htm"},
      {"y[1].txt", "\\site\\...txt\\...txt\\y.htm", "http://site/...txt/...txt/y.htm"},
  };
  Text expected_log;
  for (const Case& c : cases) {
    Place(c.source, kPage, R() + c.target, c.address);
    expected_log += ConcatText({texts::kUnsafePathSkip, c.address, texts::kLineEnd});
  }
  EXPECT_FALSE(box_.Exists("x.htm"));
  EXPECT_FALSE(box_.Exists("y.htm"));
  EXPECT_EQ(controls_.log, expected_log);
}

TEST_F(PlacementTest, AddressComesBackWithForwardSlashes) {
  box_.Write("cache/ABCD1234/q[1].htm", "q");
  Text source = box_.Platform() + "\\cache\\ABCD1234\\q[1].htm";
  Text target = R() + "\\site\\q.htm";
  Text address = "http://site\\q.htm";
  PlaceCapturedFile(context_, source, target, address);
  EXPECT_EQ(address, "http://site/q.htm");
}

TEST_F(PlacementTest, ZeroBytesAndUnreadableSources) {
  std::string zeros = "\0\0http://site/\0"s;
  Place("z[1].htm", zeros, R() + "\\site\\z.htm", "http://site/z.htm");
  EXPECT_EQ(box_.Read("R/site/z.htm"), "\0\0/\0"s);
  Place("empty[1].htm", "", R() + "\\site\\empty.htm", "http://site/empty.htm");
  EXPECT_TRUE(box_.Exists("R/site/empty.htm"));
  EXPECT_EQ(box_.Read("R/site/empty.htm"), "");

  // A source that cannot be read: rewriting writes an empty file, copying leaves none.
  Text missing = box_.Platform() + "\\cache\\gone[1].htm";
  Text target = R() + "\\site\\gone.htm", address = "http://site/gone.htm";
  PlaceCapturedFile(context_, missing, target, address);
  EXPECT_EQ(box_.Read("R/site/gone.htm"), "");
  controls_.rewrite_links = false;
  target = R() + "\\site\\gone2.htm", address = "http://site/gone2.htm";
  PlaceCapturedFile(context_, missing, target, address);
  EXPECT_FALSE(box_.Exists("R/site/gone2.htm"));
  // A missing target folder makes the placement fail quietly.
  target = R() + "\\site\\nowhere\\p.htm", address = "http://site/nowhere/p.htm";
  Text source = box_.Platform() + "\\cache\\ABCD1234\\z[1].htm";
  PlaceCapturedFile(context_, source, target, address);
  EXPECT_FALSE(box_.Exists("R/site/nowhere"));
  EXPECT_EQ(controls_.log, "");
}

// The name repairs are for names the cache made. A run directory, or a capture folder, whose
// own name holds "[2]." or ".txt" keeps it: the file lands inside the capture folder, never
// in a folder beside it.
TEST(PlacementFoldersTest, RepairsLeaveTheRunDirectoryAndCaptureFolderAlone) {
  const struct {
    const char* run;
    const char* host;
  } cases[] = {
      {"site[2].bak", "site"},   {"notes.txt.d", "site"}, {"x[2].y", "site"},
      {"a[3].b[4].c", "site"},   {"n.txt.d", "h[2].txt"}, {"o.txt", "o.txt"},
      {"plain", "www.h[3].org"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.run) + " / " + c.host);
    testing::Sandbox box;
    PlainCaptureControls controls;
    CaptureContext context(controls);
    context.run_directory = box.Platform() + "\\" + c.run;
    context.target_host = c.host;
    const std::string capture = std::string(c.run) + "/" + c.host;
    std::filesystem::create_directories(box.Native(capture + "/a"));
    box.Write("cache/Q1/p[1].htm", "page");
    box.Write("cache/Q1/r[1].txt", "text");
    const struct {
      const char* source;
      const char* below;    // the target below the capture folder
      const char* address;  // below the host
      const char* placed;   // where it lands, below the capture folder
    } files[] = {
        {"p[1].htm", "a\\p.htm", "/a/p[2].htm", "a/p.htm"},
        {"r[1].txt", "a\\r.txt", "/a/r.txt", "a/r"},
        {"r[1].txt", "r.txt", "/r.txt", "r.htm"},
    };
    for (const auto& f : files) {
      Text source = box.Platform() + "\\cache\\Q1\\" + f.source;
      Text target = ConcatText({context.run_directory, "\\", c.host, "\\", f.below});
      Text address = ConcatText({"http://", c.host, f.address});
      PlaceCapturedFile(context, source, target, address);
      EXPECT_TRUE(box.Exists(capture + "/" + f.placed)) << f.placed;
    }
    // Nothing beside the run directory, nothing beside the capture folder.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(box.path())) {
      ++entries;
      EXPECT_TRUE(e.path().filename() == c.run || e.path().filename() == "cache") << e.path();
    }
    EXPECT_EQ(entries, 2);
    for (const auto& e : std::filesystem::directory_iterator(box.Native(c.run)))
      EXPECT_EQ(e.path().filename(), c.host);
    EXPECT_EQ(controls.log, "");
  }
}

// A cache of read-only files: the placed copies are the run's own files, writable, so that the
// capture folder can be deleted after the copy and the next run can empty the site folder.
TEST_F(PlacementTest, CopiesOfReadOnlyCacheFilesAreWritable) {
  for (bool rewrite : {true, false}) {
    controls_.rewrite_links = rewrite;
    for (const char* name : {"p[1].htm", "i[1].gif"}) {
      std::string local = std::string(rewrite ? "r-" : "c-") + name;
      local.erase(local.find("[1]"), 3);
      box_.Write("cache/RO/" + std::string(name), "content");
      chmod(box_.Native("cache/RO/" + std::string(name)).c_str(), 0444);
      Text source = box_.Platform() + "\\cache\\RO\\" + name;
      Text target = R() + "\\site\\" + local;
      Text address = "http://site/" + local;
      PlaceCapturedFile(context_, source, target, address);
      struct stat st {};
      ASSERT_EQ(stat(box_.Native("R/site/" + local).c_str(), &st), 0) << local;
      EXPECT_EQ(st.st_mode & 0777, 0644u) << local;
    }
  }
  EXPECT_TRUE(DeleteFolder(R() + "\\site"));
  EXPECT_EQ(context_.unwritten_files, 0);
}

// Every placement whose content does not reach its target counts as a file not written.
TEST_F(PlacementTest, FilesThatCouldNotBeWrittenAreCounted) {
  box_.Write("cache/Q1/p[1].htm", "page");
  box_.Write("cache/Q1/i[1].gif", "image");
  const struct {
    bool rewrite;
    const char* source;
    const char* target;  // below R\site
    int counted;
  } cases[] = {
      {true, "p[1].htm", "ok.htm", 0},
      {true, "p[1].htm", "nowhere\\p.htm", 1},  // the folder is missing
      {false, "p[1].htm", "nowhere\\p.htm", 1},
      {true, "i[1].gif", "nowhere\\i.gif", 1},
      {true, "gone[1].htm", "gone.htm", 1},  // the source cannot be read
      {false, "gone[1].htm", "gone2.htm", 1},
  };
  for (const auto& c : cases) {
    controls_.rewrite_links = c.rewrite;
    context_.unwritten_files = 0;
    Text source = box_.Platform() + "\\cache\\Q1\\" + c.source;
    Text target = R() + "\\site\\" + c.target;
    std::string name = c.target;
    name = name.substr(name.find_last_of('\\') + 1);
    Text address = "http://site/" + name;
    PlaceCapturedFile(context_, source, target, address);
    EXPECT_EQ(context_.unwritten_files, c.counted) << c.source << " " << c.target;
  }
}

TEST_F(PlacementTest, LargeFileIsRewrittenWhole) {
  // Several megabytes, with links across every power-of-two boundary of the content.
  std::string content;
  for (int i = 0; content.size() < (5u << 20); ++i)
    content += std::string(1 + i % 997, 'x') + "http://site/p" + std::to_string(i) + " \0";
  Bytes bytes(content.begin(), content.end());
  Bytes expected = RewriteLinks(bytes, "site");
  Place("big[1].htm", content, R() + "\\site\\big.htm", "http://site/big.htm");
  EXPECT_TRUE(box_.Read("R/site/big.htm") == std::string(expected.begin(), expected.end()));
}

}  // namespace
}  // namespace lanzhou
