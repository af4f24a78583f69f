// Whole captures through lanzhou-harvest: a cache written with the browser-cache writer, the
// real dumper, a test server for the records fetched anew, and the resulting site folder, file
// contents and printed log compared exactly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/embedded_files.h"
#include "platform/urlcache/url_cache_writer.h"
#include "tests/support/file_tree.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_server.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::FilesBelow;
using testing::ReadFile;
using testing::Sandbox;
using testing::TestServer;
using Tree = testing::FileTree;

// Runs a command line through the shell (the paths are the test's own) and gives its
// standard output; `status` gets the exit code.
std::string Output(const std::string& command, int& status) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, n);
  int raw = pclose(pipe);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The check of the site's copy: rewritten, it lacks the other host's image (never cached) and
// the list page behind the "/host:port/..." link that rewriting leaves; with its links kept
// absolute, it points at the web at four addresses (the logo from a page and a style sheet).
const std::string kRewrittenCopyCheck = "缺失 2 个资源，0 个仍指向网上，详见 WWW-report.html";
const std::string kAbsoluteCopyCheck = "缺失 0 个资源，4 个仍指向网上，详见 WWW-report.html";

class HarvestTest : public ::testing::Test {
 protected:
  HarvestTest() : host(server.host()), cache(sandbox.Native("cache")) {
    CacheStatus status;
    writer = UrlCacheWriter::Open(cache, &status);
    EXPECT_TRUE(writer) << status.message;
  }

  StoredEntry Add(const std::string& address, const std::string& body,
                  const std::string& type = "text/html") {
    CachedResponse response;
    response.headers = {{"Content-Type", type}};
    response.body = body;
    StoredEntry stored;
    CacheStatus status = writer->AddUrl(address, response, &stored);
    EXPECT_TRUE(status.ok()) << status.message;
    return stored;
  }

  // The site of the test: its own pages, an image, a style sheet, a page with a query, two
  // files of one name, a record whose listed copy has the wrong size, another host's script
  // and a redirect that the test server answers.
  void WriteSite() {
    const std::string h = "http://" + host;
    Add(h + "/", "<a href=\"" + h + "/a/page.htm\">home</a><img src=\"http://cdn.example/x.png\">");
    Add(h + "/a/page.htm",
        "<img src=\"" + h + "/img/logo.gif\"><a href=\"HTTP://" + host + "/list.asp?id=1\">");
    Add(h + "/img/logo.gif", logo, "image/gif");
    Add(h + "/css/site.css", "body{background:url(" + h + "/img/logo.gif)}", "text/css");
    Add(h + "/list.asp?id=1", "list of " + h + "/a/");
    Add(h + "/a/item.htm", "first item");
    StoredEntry second = Add(h + "/b/item.htm", "second item");
    EXPECT_EQ(second.file_name, "item[2].htm");
    Add("http://cdn.example/lib/x.js", "var u='http://cdn.example/y';", "text/javascript");
    StoredEntry photo = Add(h + "/img/photo.jpg", "JPEG-right", "image/jpeg");
    // The listed sub-folder holds a file of that name of another size; another one holds
    // the right file.
    std::ofstream(photo.path, std::ios::binary) << "JPEG-wrong-size";
    for (const std::string& folder : writer->SubFolders()) {
      if (folder != photo.folder) {
        std::ofstream(cache / folder / photo.file_name, std::ios::binary) << "JPEG-right";
        break;
      }
    }
    EXPECT_TRUE(writer->AddRedirect(h + "/old.htm", h + "/a/page.htm").ok());
    server.Serve("/old.htm", "fetched anew");
    writer.reset();  // releases the cache lock
  }

  Tree SiteFiles() {
    return {
        {"index.htm", "<a href=\"/a/page.htm\">home</a><img src=\"/cdn.example/x.png\">"},
        {"a/page.htm", "<img src=\"/img/logo.gif\"><a href=\"/" + host + "/list.asp?id=1\">"},
        {"img/logo.gif", logo},
        {"css/site.css", "body{background:url(/img/logo.gif)}"},
        {"list.asp", "list of /a/"},
        {"a/item.htm", "first item"},
        {"b/item.htm", "second item"},
        {"img/photo.jpg", "JPEG-right"},
        {"old.htm", "fetched anew"},
    };
  }

  // The listing's record lines, as the dumper gives them.
  std::vector<std::vector<std::string>> Records() {
    int status = 0;
    std::string listing =
        Output(Quoted(PASCO_PATH) + " " + Quoted((cache / "index.dat").string()), status);
    std::vector<std::vector<std::string>> records;
    std::stringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("URL", 0) != 0 && line.rfind("RED", 0) != 0) continue;
      std::vector<std::string> fields;
      std::stringstream split(line);
      for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
      records.push_back(fields);
    }
    return records;
  }

  // What lanzhou-harvest prints for a run whose listing holds `records`, ending with the
  // check of the copy, `check`.
  std::string ExpectedOutput(const std::vector<std::vector<std::string>>& records,
                             const std::string& check) {
    std::string out = "[按钮1] 正在保存..\n";
    for (const auto& r : records) {
      if (r[0] == "REDR") out += "正在下载:" + r[1] + "\n";
    }
    std::string last = records.back()[1];
    out += "[按钮1] 执行完毕..\n下载完毕，正在转移文件:" + last + "\n";
    out += "\n\n恭喜！恭喜！偷站成功，一起祝福阿苔吧。\n请测试网站。:" + last + "\n";
    return out + "检查结果: " + check + "\n";
  }

  std::string Harvest(const std::string& options, int& status, const std::string& env = "") {
    return Output(env + Quoted(HARVEST_PATH) + " --cache " + Quoted(cache.string()) +
                      " --address http://" + host + "/ --out " + Quoted(sandbox.Native("out")) +
                      " " + options + " 2>&1",
                  status);
  }

  Sandbox sandbox;
  TestServer server;
  std::string host;
  fs::path cache;
  std::unique_ptr<UrlCacheWriter> writer;
  const std::string logo = std::string("GIF89a\0\1http://", 16) + "x/" + std::string(300, '\x7f');
};

TEST_F(HarvestTest, SaveAllModeCopiesEveryHost) {
  WriteSite();
  auto records = Records();
  ASSERT_EQ(records.size(), 10u);
  Tree before = FilesBelow(cache);
  int status = -1;
  std::string out = Harvest("", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, ExpectedOutput(records, kRewrittenCopyCheck));
  Tree expected = SiteFiles();
  expected["cdn.example/lib/x.js"] = "var u='/cdn.example/y';";
  EXPECT_EQ(FilesBelow(sandbox.Native("out/WWW")), expected);
  EXPECT_EQ(FilesBelow(cache), before) << "the cache is only read";
  EXPECT_FALSE(fs::exists(sandbox.Native("out/" + host))) << "the capture folder is gone";
  EXPECT_FALSE(fs::exists(sandbox.Native("out/pasco.exe")));
  EXPECT_EQ(server.Requests("/old.htm"), 1);
}

// An instance of the program working in the same folder shares it (a shared lock on the
// folder): the helpers the run wrote are its helpers too, and stay when the run ends.
TEST_F(HarvestTest, HelpersStayWhileAnotherInstanceSharesTheFolder) {
  WriteSite();
  fs::create_directories(sandbox.Native("out"));
  const int folder = open(sandbox.Native("out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(flock(folder, LOCK_SH), 0);
  int status = -1;
  std::string out = Harvest("", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(fs::exists(sandbox.Native("out/pasco.exe"))) << "the other instance needs it";
  close(folder);
}

// The run reads the cache folder it was given where it lies: the temporary folders of the
// environment neither lead it elsewhere nor receive anything.
TEST_F(HarvestTest, UsesNoTemporaryFolder) {
  WriteSite();
  auto records = Records();
  const std::string tmp = sandbox.Native("tmp");
  fs::create_directories(tmp);
  int status = -1;
  const std::string env = Quoted(tmp);
  std::string out =
      Harvest("", status, "TMPDIR=" + env + " TMP=" + env + " TEMP=" + env + " HOME=" + env + " ");
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, ExpectedOutput(records, kRewrittenCopyCheck));
  EXPECT_EQ(ReadFile(sandbox.Native("out/WWW/a/page.htm")).substr(0, 4), "<img");
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(HarvestTest, SiteHostModeKeepsTheSiteOnly) {
  WriteSite();
  auto records = Records();
  int status = -1;
  std::string out = Harvest("--site-host --no-rewrite --suffix html", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, ExpectedOutput(records, kAbsoluteCopyCheck));
  const std::string h = "http://" + host;
  Tree expected = {
      {"index.html",
       "<a href=\"" + h + "/a/page.htm\">home</a><img src=\"http://cdn.example/x.png\">"},
      {"a/page.htm",
       "<img src=\"" + h + "/img/logo.gif\"><a href=\"HTTP://" + host + "/list.asp?id=1\">"},
      {"img/logo.gif", logo},
      {"css/site.css", "body{background:url(" + h + "/img/logo.gif)}"},
      {"list.asp", "list of " + h + "/a/"},
      {"a/item.htm", "first item"},
      {"b/item.htm", "second item"},
      {"img/photo.jpg", "JPEG-right"},
      {"old.htm", "fetched anew"},
  };
  EXPECT_EQ(FilesBelow(sandbox.Native("out/WWW")), expected);
}

TEST_F(HarvestTest, RefusesBadOptionsAndUnusableCacheFolders) {
  writer.reset();
  sandbox.Write("empty/readme", "no index here");
  sandbox.Write("not-index/index.dat", std::string(0x8000, 'x'));
  sandbox.Write("out/WWW/kept.htm", "an earlier site");
  const std::string harvest = Quoted(HARVEST_PATH);
  const std::string out = " --out " + Quoted(sandbox.Native("out"));
  const struct {
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"", 2, "--cache, --address and --out are required"},
      {"--cache", 2, "option --cache needs a value"},
      {"--bogus", 2, "unknown argument: --bogus"},
      {"--cache " + Quoted(cache.string()) + " --address site/ " + out, 2, "http://"},
      {"--cache " + Quoted(sandbox.Native("nowhere")) + " --address http://site/" + out, 1,
       "does not exist"},
      {"--cache " + Quoted(sandbox.Native("empty")) + " --address http://site/" + out, 1,
       "holds no index.dat"},
      {"--cache " + Quoted(sandbox.Native("not-index")) + " --address http://site/" + out, 1,
       "is not a browser cache index"},
  };
  for (const auto& c : cases) {
    int status = -1;
    std::string text = Output(harvest + " " + c.arguments + " 2>&1", status);
    EXPECT_EQ(status, c.status) << c.arguments;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
  EXPECT_EQ(sandbox.Read("out/WWW/kept.htm"), "an earlier site");
}

// The run writes, deletes and re-creates folders inside its output folder: an output folder
// that is the cache, lies in it or holds it, or whose name the run cannot carry unchanged,
// is refused before anything is written.
TEST_F(HarvestTest, RefusesOutputFoldersItCouldNotKeepApartFromTheCache) {
  WriteSite();
  const fs::path outer = sandbox.Native("outer");
  fs::create_directories(outer);
  fs::copy(cache, outer / "WWW", fs::copy_options::recursive);
  fs::create_directories(sandbox.Native("out-?"));
  const fs::path not_gbk_cache = sandbox.Native("cache-\xf0\x9f\x98\x80");
  fs::copy(cache, not_gbk_cache, fs::copy_options::recursive);
  const struct {
    fs::path cache;
    fs::path out;
    std::string message;
  } cases[] = {
      {cache, cache, "inside"},
      {cache, cache / "site", "inside"},
      {cache / ".." / "cache", cache / "." / "site" / "", "inside"},
      {outer / "WWW", outer, "inside"},
      // Not a GBK name: the run would look for "out-?" instead.
      {cache, sandbox.Native("out-\xf0\x9f\x98\x80"), "has a name"},
      // Nor may the cache folder have such a name: the run would read "cache-?".
      {not_gbk_cache, sandbox.Native("out"), "has a name"},
  };
  for (const auto& c : cases) {
    const Tree cache_before = FilesBelow(c.cache);
    int status = -1;
    std::string text =
        Output(Quoted(HARVEST_PATH) + " --cache " + Quoted(c.cache.string()) +
                   " --address http://" + host + "/ --out " + Quoted(c.out.string()) + " 2>&1",
               status);
    EXPECT_EQ(status, 1) << c.out << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_TRUE(FilesBelow(c.cache) == cache_before) << c.out;
    EXPECT_FALSE(fs::exists(cache / "site")) << c.out;
    EXPECT_FALSE(fs::exists(sandbox.Native("out/WWW"))) << c.out;
  }
  EXPECT_TRUE(fs::is_empty(sandbox.Native("out-?")));
  EXPECT_EQ(server.Requests("/old.htm"), 0);
}

TEST(EmbeddedFilesTest, TheHelpersAreCarriedByteForByte) {
  const struct {
    const char* name;
    const char* built;
  } files[] = {{"pasco.exe", PASCO_PATH}, {"cygwin1.dll", CYGWIN1_PATH}};
  for (const auto& f : files) {
    const EmbeddedFile* embedded = FindEmbeddedFile(f.name);
    ASSERT_NE(embedded, nullptr) << f.name;
    std::string bytes(embedded->bytes.begin(), embedded->bytes.end());
    EXPECT_TRUE(bytes == ReadFile(f.built)) << f.name;
  }
  Sandbox sandbox;
  ASSERT_TRUE(WriteMissingEmbeddedFiles(sandbox.Platform()));
  EXPECT_EQ(sandbox.Read("pasco.exe"), ReadFile(PASCO_PATH));
  EXPECT_EQ(fs::status(sandbox.Native("pasco.exe")).permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
}

}  // namespace
}  // namespace lanzhou
