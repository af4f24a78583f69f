// lanzhou-crawl's flow with page loaders of the test's own, which record what they load into
// the crawl's cache as the engine's views do: the options, the refusals, the progress and the
// summary, the capture into OUT/WWW, the signals and the exit statuses.
#include "frame/crawl_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "frame/crawl_seeds.h"
#include "frame/output_folder_lock.h"
#include "platform/urlcache/url_cache_writer.h"
#include "tests/crawl/fake_site.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_server.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using crawl::PageOutcome;
using crawl::PageResult;
using crawl::testing::FakeLoader;
using crawl::testing::FakePage;
using crawl::testing::FakeSite;

// The page bodies a loader records, by address; others get a body naming their address.
using Bodies = std::map<std::string, std::string>;

// A loader that records each page it loads into the cache, as a view of the engine does.
class RecordingLoader : public crawl::PageLoader {
 public:
  // Keeps references to the shared mutex, owned by FakeViews, and to the bodies map, owned by the
  // fixture; both must outlive the loader.
  RecordingLoader(FakeSite& site, std::string cache, std::mutex& cache_mutex, const Bodies& bodies)
      : inner_(site), cache_(std::move(cache)), cache_mutex_(cache_mutex), bodies_(bodies) {}
  // The fake site decides the outcome and the timing. Unless the load failed, a text/html entry
  // for the address is then added to the cache, so a failed load leaves nothing there.
  PageResult Load(const std::string& address, std::chrono::milliseconds limit) override {
    PageResult result = inner_.Load(address, limit);
    if (result.outcome == PageOutcome::kFailed) return result;
    // All views write into one cache folder, so the mutex serializes opening a writer and adding
    // an entry.
    std::lock_guard lock(cache_mutex_);
    CacheStatus status;
    // A writer is opened anew for each page; if Open gives none, the page still counts as loaded,
    // only without a cache entry.
    auto writer = UrlCacheWriter::Open(cache_, &status);
    const auto given = bodies_.find(address);
    const std::string body =
        given != bodies_.end() ? given->second : "<html><body>page " + address + "</body></html>";
    CachedResponse response;
    response.headers = {{"Content-Type", "text/html"}};
    response.body = body;
    if (writer) writer->AddUrl(address, response, nullptr);
    return result;
  }
  void Cancel() override { inner_.Cancel(); }

 private:
  FakeLoader inner_;
  std::string cache_;
  std::mutex& cache_mutex_;
  const Bodies& bodies_;
};

class FakeViews : public LoaderSet {
 public:
  // Makes one recording loader per view, all sharing this set's mutex and the given cache path.
  FakeViews(FakeSite& site, const std::string& cache, int views, const Bodies& bodies) {
    for (int i = 0; i < views; ++i) {
      loaders_.push_back(std::make_unique<RecordingLoader>(site, cache, cache_mutex_, bodies));
    }
  }
  // Returns raw pointers; the loaders stay owned by this set, so the list is valid only while the
  // set lives.
  std::vector<crawl::PageLoader*> loaders() override {
    std::vector<crawl::PageLoader*> list;
    for (auto& loader : loaders_) list.push_back(loader.get());
    return list;
  }

 private:
  std::mutex cache_mutex_;
  std::vector<std::unique_ptr<RecordingLoader>> loaders_;
};

// Lists the regular files below folder, relative to it and sorted. A missing folder yields an
// empty list, because the error code leaves the iterator at its end.
std::vector<std::string> Files(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::end(it); ++it) {
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class CrawlRunTest : public ::testing::Test {
 protected:
  // tmp_ is declared after box_, so the sandbox exists before TMP is pointed into it; the tmp
  // folder itself is created right after.
  CrawlRunTest() : tmp_("TMP", box_.Native("tmp").c_str()) {
    fs::create_directories(box_.Native("tmp"));
    // Every test starts with an earlier copy in out/WWW, so the refusals can check that it stays.
    box_.Write("out/WWW/old.htm", "the copy before");
    options_.capture.out = box_.Native("out");
    options_.capture.address = "http://site.test/";
    // Only the robots tests turn this off, and they serve a robots.txt from a TestServer.
    options_.ignore_robots = true;
    options_.views = 2;
    settings_.stop_grace = std::chrono::milliseconds(200);
  }

  // Runs the front with the fixture's options and a view factory. The factory records the cache
  // path it is given, then either fails with a reason or builds FakeViews. Standard error goes to
  // a temporary file, which is read back into err_.
  HarvestStatus Run(const StopSignals& signals) {
    std::FILE* err = std::tmpfile();
    const HarvestStatus status = RunCrawlFront(
        options_, signals,
        [this](int views, const std::string& cache, std::string* reason) {
          opened_cache_ = cache;
          // When engine_starts_ is false the factory returns no views plus a reason, which the run
          // reports as the engine's failure.
          if (!engine_starts_) {
            *reason = "no engine here";
            return std::unique_ptr<LoaderSet>();
          }
          return std::unique_ptr<LoaderSet>(
              std::make_unique<FakeViews>(site_, cache, views, bodies_));
        },
        {.err = err, .terminal = false, .columns = 80}, settings_);
    // The run left the file position at the end, so it must be rewound before the text is read.
    std::rewind(err);
    std::ostringstream text;
    for (int c; (c = std::fgetc(err)) != EOF;) text << char(c);
    std::fclose(err);
    err_ = text.str();
    runs_.push_back(status);
    return status;
  }

  // True when out/WWW still holds only old.htm with its first content.
  bool WwwAsItWas() {
    return Files(box_.Native("out/WWW")) == std::vector<std::string>{"old.htm"} &&
           box_.Read("out/WWW/old.htm") == "the copy before";
  }
  // An empty tmp shows that no temporary cache of the run was left behind.
  bool TemporaryFolderEmpty() { return fs::is_empty(box_.Native("tmp")); }

  testing::Sandbox box_;
  testing::ScopedEnv tmp_;
  CrawlOptions options_;
  crawl::CrawlSettings settings_;
  FakeSite site_;
  Bodies bodies_;
  bool engine_starts_ = true;
  std::string opened_cache_;
  std::string err_;
  std::vector<HarvestStatus> runs_;
};

// The home page links to one page of the site, one address the site lacks, one address on another
// host and a logout link.
void AddSmallSite(FakeSite& site) {
  site.Add("http://site.test/", {.links = {"http://site.test/a.html", "http://site.test/gone",
                                           "http://other.test/x", "http://site.test/logout"}});
  site.Add("http://site.test/a.html", {.links = {"http://site.test/"}});
}

TEST_F(CrawlRunTest, CrawlsTheSiteThenCapturesItIntoWww) {
  StopSignals signals(2);
  AddSmallSite(site_);
  const HarvestStatus status = Run(signals);
  EXPECT_EQ(status.exit_code, 0) << status.message;
  EXPECT_EQ(status.message, "");
  // The site's pages as the capture places them; the copy before is replaced.
  EXPECT_EQ(Files(box_.Native("out/WWW")), (std::vector<std::string>{"a.html", "index.htm"}));
  EXPECT_EQ(box_.Read("out/WWW/a.html"),
            "<html><body>page /a.html</body></html>");  // links made relative
  // Two views: the two pages after the first load in either order.
  std::vector<std::string> loads = site_.Loads();
  std::sort(loads.begin(), loads.end());
  // Only the two addresses on the start host that are no logout link are loaded after the home
  // page; gone is loaded and fails.
  EXPECT_EQ(loads, (std::vector<std::string>{"http://site.test/", "http://site.test/a.html",
                                             "http://site.test/gone"}));
  // A line per page on a pipe, then the summary with the failure.
  EXPECT_NE(err_.find("page 1 loaded http://site.test/ "), std::string::npos) << err_;
  EXPECT_NE(err_.find("failed http://site.test/gone (HTTP 404)"), std::string::npos) << err_;
  // Two pages are the home page and a.html, and gone is the one failure.
  EXPECT_NE(err_.find("crawled 2 pages, 2 resources, "), std::string::npos) << err_;
  EXPECT_NE(err_.find(" bytes, 1 failure in "), std::string::npos) << err_;
  EXPECT_NE(err_.find("failed: http://site.test/gone (HTTP 404)\n"), std::string::npos) << err_;
  // The phases' times, in the order they ran.
  const size_t opened = err_.find("views opened in ");
  const size_t closed = err_.find("views closed, their stores written, in ");
  const size_t captured = err_.find("capture and check in ");
  EXPECT_LT(opened, closed) << err_;
  EXPECT_LT(closed, err_.find("crawled 2 pages")) << err_;
  EXPECT_NE(captured, std::string::npos) << err_;
  EXPECT_LT(err_.find("crawled 2 pages"), captured) << err_;
  // The crawl's cache lay in the temporary folder and is gone.
  EXPECT_EQ(fs::path(opened_cache_).parent_path(), fs::path(box_.Native("tmp")));
  EXPECT_TRUE(TemporaryFolderEmpty());
}

// With --keep-cache the given path is the cache itself, and CheckHarvestInput returning 0 shows
// that harvest accepts it as input.
TEST_F(CrawlRunTest, KeepCacheLeavesACacheThatHarvestCanRead) {
  StopSignals signals(2);
  AddSmallSite(site_);
  options_.keep_cache = box_.Native("kept");
  const HarvestStatus status = Run(signals);
  EXPECT_EQ(status.exit_code, 0) << status.message;
  EXPECT_EQ(opened_cache_, box_.Native("kept"));
  EXPECT_TRUE(box_.Exists("kept/index.dat"));
  HarvestFolders folders;
  // The same capture settings, with the kept cache as the harvest's input.
  HarvestOptions again = options_.capture;
  again.cache = box_.Native("kept");
  EXPECT_EQ(CheckHarvestInput(again, folders).exit_code, 0);
  EXPECT_NE(err_.find("the browser cache is kept in " + box_.Native("kept") +
                      "; lanzhou-harvest --cache " + box_.Native("kept") + " redoes the capture\n"),
            std::string::npos)
      << err_;
}

// The refusal comes before any load and leaves the user's file as it was.
TEST_F(CrawlRunTest, AKeepCacheFolderThatHoldsSomethingIsRefused) {
  StopSignals signals(2);
  AddSmallSite(site_);
  box_.Write("kept/mine.txt", "the user's");
  options_.keep_cache = box_.Native("kept");
  const HarvestStatus status = Run(signals);
  EXPECT_EQ(status.exit_code, 1);
  EXPECT_EQ(status.message, "the cache folder " + box_.Native("kept") +
                                " for --keep-cache must be missing or empty");
  EXPECT_EQ(box_.Read("kept/mine.txt"), "the user's");
  EXPECT_TRUE(site_.Loads().empty());
  EXPECT_TRUE(WwwAsItWas());
}

// Each case changes the address, the include list and whether the engine starts; every refusal
// exits with 1, keeps WWW and leaves no temporary cache.
TEST_F(CrawlRunTest, NothingToCrawlIsRefusedWithTheReasonAndWwwUntouched) {
  AddSmallSite(site_);
  // down.test fails with status 0, which the message calls no response, and broken.test fails with
  // status 500, which shows as HTTP 500.
  site_.Add("http://down.test/", {.outcome = PageOutcome::kFailed, .status = 0});
  site_.Add("http://broken.test/", {.outcome = PageOutcome::kFailed, .status = 500});
  const std::string out = box_.Native("out");
  const struct {
    const char* name;
    const char* address;
    const char* include;
    bool engine_starts;
    std::string message;
  } cases[] = {
      {"no web address", "ftp://site.test/", "", true,
       "the address ftp://site.test/ is no http or https address the crawl can open"},
      {"out of scope", "http://site.test/", "/blog/", true,
       "the address http://site.test/ lies outside the crawl's scope (--scope, --include, "
       "--exclude), so there is no page to crawl; " +
           out + "/WWW is as it was"},
      {"unreachable", "http://down.test/", "", true,
       "the site cannot be reached: http://down.test/ (no response); " + out + "/WWW is as it was"},
      {"error page", "http://broken.test/", "", true,
       "the site gave no page: http://broken.test/ (HTTP 500); " + out + "/WWW is as it was"},
      {"no engine", "http://site.test/", "", false,
       "the browser engine could not open its views (no engine here); " + out +
           "/WWW is as it was"},
  };
  StopSignals signals(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    options_.capture.address = c.address;
    options_.includes.clear();
    // includes is cleared in each case so one case's pattern does not carry over; an empty text
    // means no include.
    if (*c.include != '\0') options_.includes.push_back(c.include);
    engine_starts_ = c.engine_starts;
    // One StopSignals serves all cases, since none of them sends a signal.
    const HarvestStatus status = Run(signals);
    EXPECT_EQ(status.exit_code, 1);
    EXPECT_EQ(status.message, c.message);
    EXPECT_TRUE(WwwAsItWas());
    EXPECT_TRUE(TemporaryFolderEmpty());
  }
}

TEST_F(CrawlRunTest, RobotsForbiddingEverythingIsRefused) {
  StopSignals signals(2);
  ::lanzhou::testing::TestServer server;
  // Disallowing / for every agent forbids the start address itself, so nothing is loaded.
  server.Serve("/robots.txt", "User-agent: *\nDisallow: /\n");
  options_.capture.address = server.Address("/");
  options_.ignore_robots = false;
  // The site has the page, so a load would succeed if the robots check let it through.
  site_.Add(server.Address("/"), {});
  const HarvestStatus status = Run(signals);
  EXPECT_EQ(status.exit_code, 1);
  EXPECT_EQ(status.message, "robots.txt of http://" + server.host() +
                                " forbids the crawl to open " + server.Address("/") +
                                " (--ignore-robots crawls it anyway); " + box_.Native("out") +
                                "/WWW is as it was");
  EXPECT_TRUE(site_.Loads().empty());
  EXPECT_TRUE(WwwAsItWas());
}

// A robots.txt that cannot be read forbids the site; one that gets no answer at all means
// the site is not there.
TEST_F(CrawlRunTest, AnUnreadableRobotsTxtIsRefusedWithWhy) {
  ::lanzhou::testing::TestServer server;
  // robots.txt answers with 503, so its Allow rule is never read.
  server.Serve("/robots.txt", "User-agent: *\nAllow: /\n", 503);
  std::string gone;
  {
    ::lanzhou::testing::TestServer closed;
    // The address is taken and then the server is destroyed, so nothing answers there during the
    // run.
    gone = closed.Address("/");
  }
  const std::string site = "http://" + server.host();
  const std::string out = box_.Native("out");
  struct RefusalCase {
    std::string address;
    std::string message_start;
  };
  const RefusalCase cases[] = {
      {server.Address("/"), "robots.txt of " + site +
                                " cannot be read (HTTP 503), so the site counts as forbidding "
                                "everything (--ignore-robots crawls it anyway); " +
                                out + "/WWW is as it was"},
      {gone, "the site cannot be reached: " + gone + " (robots.txt: no answer: "},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.address);
    StopSignals signals(2);
    options_.capture.address = c.address;
    options_.ignore_robots = false;
    site_.Add(c.address, {});
    const HarvestStatus status = Run(signals);
    EXPECT_EQ(status.exit_code, 1);
    // rfind at position 0 tests that the message starts with the expected text; the rest of the
    // unreachable case's detail is not fixed here, only the common ending.
    EXPECT_EQ(status.message.rfind(c.message_start, 0), 0u) << status.message;
    EXPECT_NE(status.message.find("); " + out + "/WWW is as it was"), std::string::npos);
    EXPECT_TRUE(site_.Loads().empty());
    EXPECT_TRUE(WwwAsItWas());
  }
}

TEST_F(CrawlRunTest, RobotsRulesAreObeyedForTheCrawlsToken) {
  StopSignals signals(2);
  ::lanzhou::testing::TestServer server;
  // The rules name the crawl's own token and forbid /private/, so only / and then /pub are loaded.
  // robots.txt is fetched once for the whole crawl.
  server.Serve("/robots.txt", "User-agent: lanzhou-crawl\nDisallow: /private/\n");
  options_.capture.address = server.Address("/");
  options_.ignore_robots = false;
  site_.Add(server.Address("/"), {.links = {server.Address("/private/p"), server.Address("/pub")}});
  site_.Add(server.Address("/pub"), {});
  const HarvestStatus status = Run(signals);
  EXPECT_EQ(status.exit_code, 0) << status.message;
  EXPECT_EQ(site_.Loads(), (std::vector<std::string>{server.Address("/"), server.Address("/pub")}));
  EXPECT_EQ(server.Requests("/robots.txt"), 1);
}

TEST_F(CrawlRunTest, AnOutputFolderInUseIsRefusedBeforeTheCrawl) {
  StopSignals signals(2);
  AddSmallSite(site_);
  // Holding the lock in the test makes the run find the folder in use; the run refuses before any
  // load and before making a temporary cache.
  OutputFolderLock other(box_.Native("out"));
  ASSERT_TRUE(other.held());
  const HarvestStatus status = Run(signals);
  EXPECT_EQ(status.exit_code, 1);
  EXPECT_EQ(status.message, "another run is working in the output folder " + box_.Native("out") +
                                " (or its lock file cannot be made); try again when it has ended");
  EXPECT_TRUE(site_.Loads().empty());
  EXPECT_TRUE(TemporaryFolderEmpty());
}

TEST_F(CrawlRunTest, FirstSignalEndsTheCrawlAndTheCopyIsPartial) {
  StopSignals signals(2);
  // With one view and a held page, the sender waits for two loads to start, sends SIGINT, waits
  // until the run has seen it, and only then releases the held page, so later is never started.
  site_.Add("http://site.test/", {.links = {"http://site.test/held", "http://site.test/later"}});
  site_.Add("http://site.test/held", {.held = true});
  site_.Add("http://site.test/later", {});
  options_.views = 1;
  std::thread sender([&] {
    site_.WaitForLoads(2);
    kill(getpid(), SIGINT);
    while (!signals.signalled()) std::this_thread::yield();
    site_.Release();
  });
  const HarvestStatus status = Run(signals);
  sender.join();
  // 130 is 128 plus SIGINT's number 2, the usual exit status of a process ended by that signal.
  EXPECT_EQ(status.exit_code, 130);
  EXPECT_EQ(status.message, "stopped by SIGINT: the crawl ended early after 2 pages, so " +
                                box_.Native("out") + "/WWW holds a partial copy");
  EXPECT_EQ(site_.Loads(),
            (std::vector<std::string>{"http://site.test/", "http://site.test/held"}));
  // What was loaded before the signal is in the copy.
  EXPECT_EQ(Files(box_.Native("out/WWW")), (std::vector<std::string>{"held", "index.htm"}));
  EXPECT_TRUE(TemporaryFolderEmpty());
}

TEST_F(CrawlRunTest, SecondSignalLeavesNothingOfTheRun) {
  StopSignals signals(2);
  // Two SIGTERMs: the first is seen as in the test above, and the second makes stop_requested
  // true. The run then removes everything it made.
  site_.Add("http://site.test/", {.links = {"http://site.test/held"}});
  site_.Add("http://site.test/held", {.held = true});
  options_.keep_cache = box_.Native("kept");
  std::thread sender([&] {
    site_.WaitForLoads(2);
    kill(getpid(), SIGTERM);
    while (!signals.signalled()) std::this_thread::yield();
    kill(getpid(), SIGTERM);
    while (!signals.stop_requested()) std::this_thread::yield();
    site_.Release();
  });
  const HarvestStatus status = Run(signals);
  sender.join();
  EXPECT_EQ(status.exit_code, 143);
  EXPECT_EQ(status.message, "stopped by SIGTERM; removed what this run made, " +
                                box_.Native("out") + "/WWW is as it was");
  EXPECT_TRUE(WwwAsItWas());
  // The --keep-cache folder was made by this run, so it is removed too.
  EXPECT_FALSE(fs::exists(box_.Native("kept")));
  EXPECT_TRUE(TemporaryFolderEmpty());
}

// A site whose home page names an icon, which no view loads as a page or a link: the check
// of the first capture finds it missing and the second pass loads it into the same cache.
// The pages the crawl's own rules left (a link past the depth limit, a logout link) are no
// business of the second pass.
void AddSiteWithAnIcon(FakeSite& site, Bodies& bodies) {
  site.Add("http://site.test/", {.links = {"http://site.test/a.html", "http://site.test/logout"}});
  // deep.html is two links from the home page, past a max_depth of 1.
  site.Add("http://site.test/a.html", {.links = {"http://site.test/deep.html"}});
  site.Add("http://site.test/deep.html", {});
  site.Add("http://site.test/icon.png", {});
  site.Add("http://site.test/logout", {});
  // The icon is named only in the home page's head, so no view loads it as a link; only the check
  // of the capture finds it missing.
  bodies["http://site.test/"] =
      "<html><head><link rel=\"icon\" href=\"/icon.png\"></head><body>"
      "<a href=\"/a.html\">a</a> <a href=\"/logout\">leave</a></body></html>";
  bodies["http://site.test/a.html"] = "<html><body><a href=\"/deep.html\">deep</a></body></html>";
  bodies["http://site.test/icon.png"] = "PNG";
}

// The addresses the report beside the copy asks to capture again.
std::vector<std::string> Recapture(const testing::Sandbox& box) {
  std::vector<std::string> addresses;
  std::string error;
  // The report's recapture list, read by the same function that --seeds-from uses.
  EXPECT_TRUE(ReadRecaptureAddresses(box.Native("out/WWW-report.json"), addresses, error)) << error;
  return addresses;
}

TEST_F(CrawlRunTest, ASecondPassLoadsWhatTheCheckFindsMissing) {
  StopSignals signals(2);
  AddSiteWithAnIcon(site_, bodies_);
  // Depth 1 loads the home page and a.html. The check finds the icon, deep.html and logout
  // missing, and the second pass loads only the icon, which is the one of the three the crawl's
  // rules did not leave.
  options_.max_depth = 1;
  const HarvestStatus status = Run(signals);
  EXPECT_EQ(status.exit_code, 0) << status.message;
  EXPECT_EQ(box_.Read("out/WWW/icon.png"), "PNG");
  std::vector<std::string> loads = site_.Loads();
  std::sort(loads.begin(), loads.end());
  EXPECT_EQ(loads, (std::vector<std::string>{"http://site.test/", "http://site.test/a.html",
                                             "http://site.test/icon.png"}));
  EXPECT_NE(err_.find("second pass: 1 of the 3 addresses the check found missing\n"),
            std::string::npos)
      << err_;
  // The report is the second capture's: only what the crawl's rules left is missing.
  EXPECT_EQ(Recapture(box_),
            (std::vector<std::string>{"http://site.test/deep.html", "http://site.test/logout"}));
  EXPECT_TRUE(TemporaryFolderEmpty());
}

TEST_F(CrawlRunTest, NoSecondPassWhenTheCopyLacksOnlyWhatTheCrawlLeft) {
  StopSignals signals(2);
  AddSiteWithAnIcon(site_, bodies_);
  // The home page no longer names the icon, and with depth 0 the crawl stops at the home page, so
  // the copy lacks only what the crawl left.
  bodies_["http://site.test/"] = "<html><body><a href=\"/a.html\">a</a></body></html>";
  options_.max_depth = 0;
  const HarvestStatus status = Run(signals);
  EXPECT_EQ(status.exit_code, 0) << status.message;
  EXPECT_EQ(site_.Loads(), (std::vector<std::string>{"http://site.test/"}));
  EXPECT_EQ(err_.find("second pass"), std::string::npos) << err_;
}

TEST_F(CrawlRunTest, SeedsFromAReportAreCapturedAndAddedToTheCopy) {
  StopSignals signals(2);
  AddSiteWithAnIcon(site_, bodies_);
  // Six addresses: three the crawl may open (deep.html, icon.png and gone), one on another host, a
  // logout link and a mailto. gone fails, so only two files are added.
  box_.Write("out/WWW-report.json",
             "{\"pages_checked\": 1, \"missing\": [], \"live\": [], \"recapture\": ["
             "\"http://site.test/deep.html\", \"http://other.test/x\", \"http://site.test/logout\","
             " \"mailto:a@site.test\", \"http://site.test/icon.png\", \"http://site.test/gone\"]}");
  options_.seeds_from = box_.Native("out/WWW-report.json");
  // A WACZ is asked for as well, and it must exist after the run.
  options_.capture.wacz = box_.Native("seeds.wacz");
  const HarvestStatus status = Run(signals);
  EXPECT_EQ(status.exit_code, 0) << status.message;
  // Only the report's addresses the crawl may open, and none of their links.
  std::vector<std::string> loads = site_.Loads();
  std::sort(loads.begin(), loads.end());
  EXPECT_EQ(loads, (std::vector<std::string>{"http://site.test/deep.html", "http://site.test/gone",
                                             "http://site.test/icon.png"}));
  // Added to the copy; what it held stays.
  EXPECT_EQ(Files(box_.Native("out/WWW")),
            (std::vector<std::string>{"deep.html", "icon.png", "old.htm"}));
  EXPECT_EQ(box_.Read("out/WWW/old.htm"), "the copy before");
  for (const std::string& skipped : std::vector<std::string>{
           "skipped http://other.test/x (outside the crawl's scope)\n",
           "skipped http://site.test/logout (a logout link)\n",
           "skipped mailto:a@site.test (no http or https address)\n",
           "capturing again 3 of the 6 addresses the report names\n",
           "added 2 files to " + box_.Native("out") + "/WWW, replaced 0 files\n"}) {
    EXPECT_NE(err_.find(skipped), std::string::npos) << skipped << "\n" << err_;
  }
  // The report now describes the merged copy, which lacks nothing.
  EXPECT_TRUE(Recapture(box_).empty());
  EXPECT_TRUE(box_.Exists("out/WWW.map"));
  EXPECT_TRUE(box_.Exists("seeds.wacz"));
  EXPECT_TRUE(TemporaryFolderEmpty());
}

TEST_F(CrawlRunTest, AReportThatCannotBeReadLeavesWwwUntouched) {
  StopSignals signals(2);
  AddSiteWithAnIcon(site_, bodies_);
  const std::string out = box_.Native("out");
  const struct {
    const char* content;  // null: no file
    std::string message;
  } cases[] = {
      {nullptr,
       "the report " + out + "/WWW-report.json cannot be opened; " + out + "/WWW is as it was"},
      {"{\"recapture\": [1]}", "the report " + out +
                                   "/WWW-report.json has an entry of its \"recapture\" list "
                                   "that is no text; " +
                                   out + "/WWW is as it was"},
      {"{\"recapture\": [\"http://other.test/\"]}",
       "the report " + out + "/WWW-report.json names no address the crawl may open (1 named); " +
           out + "/WWW is as it was"},
  };
  options_.seeds_from = out + "/WWW-report.json";
  for (const auto& c : cases) {
    // Removing the file first makes the null case a missing file, even after an earlier case wrote
    // one.
    std::filesystem::remove(options_.seeds_from);
    if (c.content != nullptr) box_.Write("out/WWW-report.json", c.content);
    const HarvestStatus status = Run(signals);
    EXPECT_EQ(status.exit_code, 1);
    EXPECT_EQ(status.message, c.message);
    EXPECT_TRUE(WwwAsItWas());
    EXPECT_TRUE(site_.Loads().empty());
    EXPECT_TRUE(TemporaryFolderEmpty());
  }
}

// The second signal while a later crawl runs (the second pass, or the crawl of a report's
// addresses): the copy in WWW is what it was before that crawl, whole, and nothing of the run
// is left.
class CrawlRunLaterPassTest : public CrawlRunTest {
 protected:
  // The icon is held so that the signals arrive while it loads, either in the second pass or in
  // the crawl of a report's addresses.
  CrawlRunLaterPassTest() {
    AddSiteWithAnIcon(site_, bodies_);
    site_.Add("http://site.test/icon.png", {.held = true});
  }
  // Runs with two SIGTERMs sent once the icon is being loaded.
  HarvestStatus RunSignalledAtTheIcon() {
    StopSignals signals(2);
    std::thread sender([&] {
      // Polls the loads until the icon's load has started.
      while (true) {
        const std::vector<std::string> loads = site_.Loads();
        if (std::find(loads.begin(), loads.end(), "http://site.test/icon.png") != loads.end()) {
          break;
        }
        std::this_thread::yield();
      }
      kill(getpid(), SIGTERM);
      while (!signals.signalled()) std::this_thread::yield();
      kill(getpid(), SIGTERM);
      while (!signals.stop_requested()) std::this_thread::yield();
      site_.Release();
    });
    const HarvestStatus status = Run(signals);
    sender.join();
    return status;
  }
};

// No max_depth is set, so the first pass crawled deep.html too and replaced old.htm. Its copy is
// what stays after the second pass is stopped.
TEST_F(CrawlRunLaterPassTest, InTheSecondPassTheFirstPassesCopyStays) {
  const HarvestStatus status = RunSignalledAtTheIcon();
  EXPECT_EQ(status.exit_code, 143);
  EXPECT_EQ(status.message, "stopped by SIGTERM in the second pass; " + box_.Native("out") +
                                "/WWW holds the first pass's copy");
  EXPECT_EQ(Files(box_.Native("out/WWW")),
            (std::vector<std::string>{"a.html", "deep.html", "index.htm"}));
  EXPECT_TRUE(TemporaryFolderEmpty());
}

// With a report, the held icon is the crawl's only load, and the second SIGTERM discards
// everything, so WWW keeps old.htm.
TEST_F(CrawlRunLaterPassTest, InTheCrawlOfAReportsAddressesTheCopyStays) {
  box_.Write("out/WWW-report.json", "{\"recapture\": [\"http://site.test/icon.png\"]}");
  options_.seeds_from = box_.Native("out/WWW-report.json");
  const HarvestStatus status = RunSignalledAtTheIcon();
  EXPECT_EQ(status.exit_code, 143);
  EXPECT_EQ(status.message, "stopped by SIGTERM; removed what this run made, " +
                                box_.Native("out") + "/WWW is as it was");
  EXPECT_TRUE(WwwAsItWas());
  EXPECT_TRUE(TemporaryFolderEmpty());
}

}  // namespace
}  // namespace lanzhou
