// A whole visit of the test site in the browser control, then the cache it filled: every
// resource has its record and body, the dumper lists them, and a capture of that cache gives
// a copy in which every page loads all its resources from a server of the copy.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/urlcache/index_reader.h"
#include "tests/platform/browser/browser_window.h"
#include "tests/platform/browser/site_visit.h"
#include "tests/support/file_tree.h"
#include "tests/support/folder_server.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/page_check.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_site.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::BrowserWindow;
using testing::ReadFile;
using testing::TestSite;

struct Listed {
  IndexRecordType type;
  uint64_t size;
  fs::path file;
  std::string headers;
};

std::map<std::string, Listed> Records(const fs::path& cache) {
  const std::string bytes = ReadFile(cache / "index.dat");
  std::map<std::string, Listed> records;
  IndexHeader header;
  ReadIndex({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, &header,
            [&](const IndexRecord& r) {
              records[std::string(r.location)] = {
                  r.type, r.file_size, cache / r.directory / r.file_name, std::string(r.headers)};
            });
  return records;
}

// The addresses of the URL and REDR lines that the dumper prints for the index.
std::set<std::string> DumperAddresses(const fs::path& cache) {
  const std::string command =
      std::string("'") + PASCO_PATH + "' '" + (cache / "index.dat").string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  std::string listing;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) listing.append(buffer, n);
  pclose(pipe);
  std::set<std::string> addresses;
  std::stringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    // The type field is the record's signature: "URL " or "REDR".
    if (line.rfind("URL \t", 0) != 0 && line.rfind("REDR\t", 0) != 0) continue;
    const size_t start = line.find('\t') + 1;
    addresses.insert(line.substr(start, line.find('\t', start) - start));
  }
  return addresses;
}

int Harvest(const fs::path& cache, const std::string& address, const fs::path& out) {
  const std::string command = std::string("'") + HARVEST_PATH + "' --cache '" + cache.string() +
                              "' --address '" + address + "' --out '" + out.string() +
                              "' >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

class BrowserCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Set("TMP", box.Native("Temp").c_str());
    cache = box.Native("cache");
  }

  // True when every step of the visit reached its page.
  bool Visit() {
    BrowserWindow window(cache);
    const std::string failed_step = testing::VisitTestSite(window, site);
    EXPECT_EQ(failed_step, "");
    EXPECT_EQ(window.browser().stores_failed(), 0u);
    return failed_step.empty();
  }

  testing::Sandbox box;
  testing::ScopedEnv env;
  TestSite site;
  fs::path cache;
};

TEST_F(BrowserCaptureTest, EveryResourceOfAVisitIsCachedListedAndCaptured) {
  ASSERT_TRUE(Visit());

  const auto records = Records(cache);
  std::set<std::string> expected;
  for (const auto& [path, body] : site.VisitedResources()) {
    const std::string address = site.Address(path);
    expected.insert(address);
    const auto found = records.find(address);
    ASSERT_NE(found, records.end()) << address;
    const Listed& r = found->second;
    EXPECT_EQ(r.type, IndexRecordType::kUrl) << address;
    EXPECT_EQ(r.size, body.size()) << address;
    EXPECT_TRUE(ReadFile(r.file) == body) << address << " stored in " << r.file;
    EXPECT_NE(r.headers.find("Content-Length: " + std::to_string(body.size()) + "\r\n"),
              std::string::npos)
        << r.headers;
    EXPECT_EQ(r.headers.find("Content-Encoding"), std::string::npos) << r.headers;
    EXPECT_EQ(r.headers.rfind("HTTP/1.1 200", 0), 0u) << r.headers;
  }
  for (const auto& [from, to] : site.Redirects()) {
    expected.insert(site.Address(from));
    ASSERT_TRUE(records.count(site.Address(from))) << from;
    EXPECT_EQ(records.at(site.Address(from)).type, IndexRecordType::kRedirect) << from;
  }
  // Nothing else: not the 404 page, the form's post, the data: image or the blob: fetch.
  std::set<std::string> recorded;
  for (const auto& [address, r] : records) recorded.insert(address);
  EXPECT_EQ(recorded, expected);
  EXPECT_EQ(DumperAddresses(cache), expected);

  // The capture, then each page of the copy from a server of the copy, with the site gone.
  const fs::path out = box.Native("out");
  ASSERT_EQ(Harvest(cache, site.Address("/"), out), 0);
  site.Stop();
  testing::FolderServer copy((out / "WWW").string());
  for (const std::string& page : site.Pages()) {
    const std::string ready = page == "/" ? TestSite::kReadyScript : "true";
    const testing::PageCheck check = testing::CheckPage(copy.origin() + page, ready);
    EXPECT_TRUE(check.completed) << page;
    EXPECT_TRUE(check.failures.empty()) << page << ": " << ::testing::PrintToString(check.failures);
    EXPECT_FALSE(check.loaded.empty()) << page;
  }
  // The home page's copy loads what its style sheets, its script and its JSON name.
  const testing::PageCheck home = testing::CheckPage(copy.origin() + "/", TestSite::kReadyScript);
  const std::set<std::string> loaded(home.loaded.begin(), home.loaded.end());
  for (const char* path :
       {"/img/dot.gif", "/img/back.gif", "/img/dynamic.gif", "/img/from-json.gif", "/img/logo.gif",
        "/old-logo.gif", "/data/list.json", "/img/frame.gif"}) {
    EXPECT_TRUE(loaded.count(copy.origin() + path)) << path;
  }
}

}  // namespace
}  // namespace lanzhou
