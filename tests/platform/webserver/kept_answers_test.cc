// What the preview server answers for a file it keeps open after a first request: the same
// bytes as the first answer, and whatever the folder holds now once it changes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/webserver/file_response.h"
#include "platform/webserver/preview_server.h"
#include "tests/support/raw_http.h"
#include "tests/support/sandbox.h"

namespace lanzhou::webserver {
namespace {

namespace fs = std::filesystem;
using testing::RawExchange;
using testing::RawRequest;
using testing::RawResponse;

const std::string kSecret = "the secret outside WWW";

// An answer without its Date header, which changes by the second.
std::string WithoutDate(const std::string& answer) {
  // Cuts from the CRLF before "Date: " up to the CRLF that ends that header, so the next header
  // keeps its own CRLF: "A\r\nDate: x\r\nB" becomes "A\r\nB". An answer without a Date header
  // comes back whole.
  size_t at = answer.find("\r\nDate: ");
  if (at == std::string::npos) return answer;
  return answer.substr(0, at) + answer.substr(answer.find("\r\n", at + 2));
}

// A served folder with pages, default documents and a secret beside it.
void MakeSite(const testing::Sandbox& box) {
  // The root holds only index.htm and sub holds only index.html, so later cases can add the other
  // name in each and see which default document is answered.
  box.Write("WWW/index.htm", "<p>home</p>");
  box.Write("WWW/page.htm", "<p>page</p>");
  box.Write("WWW/data", "plain text, typed by its bytes");
  box.Write("WWW/sub/index.html", "<p>second document</p>");
  box.Write("WWW/dir/page.htm", "<p>dir page</p>");
  box.Write("outside/page.htm", kSecret);
}

// Each request goes to a server that has answered nothing yet, so its first answer is made with
// nothing kept. Three more answers to the same bytes must then equal it once Date is cut.
TEST(KeptAnswersTest, AskingAgainGivesTheSameBytes) {
  testing::Sandbox box;
  MakeSite(box);
  PreviewServer server(box.Native("WWW"));
  ASSERT_TRUE(server.StartOnEphemeralPort());
  // The tag comes from another server on the same unchanged folder. Only the equality of repeated
  // answers is checked, so the test holds whatever status the If-None-Match request gets.
  const std::string tag = RawRequest(server.port(), "/page.htm").Header("Etag");
  ASSERT_FALSE(tag.empty());
  // page.htm holds the 11 bytes "<p>page</p>", so bytes=3-6 lies inside it and bytes=99- starts
  // past its end.
  const std::string requests[] = {
      "GET /page.htm HTTP/1.0\r\n\r\n",
      "GET /page.htm HTTP/1.1\r\nConnection: close\r\n\r\n",
      "HEAD /page.htm HTTP/1.1\r\nConnection: close\r\n\r\n",
      "GET /page.htm HTTP/1.1\r\nRange: bytes=3-6\r\nConnection: close\r\n\r\n",
      "GET /page.htm HTTP/1.1\r\nRange: bytes=99-\r\nConnection: close\r\n\r\n",
      "GET /page.htm HTTP/1.1\r\nIf-None-Match: " + tag + "\r\nConnection: close\r\n\r\n",
      "GET / HTTP/1.0\r\n\r\n",
      "GET /sub/ HTTP/1.0\r\n\r\n",
      "GET /data HTTP/1.0\r\n\r\n",
      "GET /dir/page.htm HTTP/1.0\r\n\r\n",
  };
  for (const std::string& request : requests) {
    PreviewServer fresh(box.Native("WWW"));
    ASSERT_TRUE(fresh.StartOnEphemeralPort());
    const std::string first = WithoutDate(RawExchange(fresh.port(), request));
    // Keeps a failed first exchange from passing by being compared with equally failed repeats.
    ASSERT_TRUE(first.starts_with("HTTP/1.")) << request;
    for (int again = 0; again < 3; ++again)
      EXPECT_EQ(WithoutDate(RawExchange(fresh.port(), request)), first) << request;
  }
}

// Each case starts a new sandbox and server and asks once, so the server may keep the file. It
// then changes the folder with make and asks again. The second answer must match the folder as it
// is now, never the kept bytes or the secret.
TEST(KeptAnswersTest, AnswersFollowTheFolderAfterTheFirstRequest) {
  const struct {
    const char* change;
    const char* target;
    std::function<void(const testing::Sandbox&)> make;
    int status;
    std::string body;
  } cases[] = {
      {"rewritten in place, same size", "/page.htm",
       [](const testing::Sandbox& box) { box.Write("WWW/page.htm", "<p>PAGE</p>"); }, 200,
       "<p>PAGE</p>"},
      {"rewritten longer", "/page.htm",
       [](const testing::Sandbox& box) { box.Write("WWW/page.htm", "<p>a longer page</p>"); }, 200,
       "<p>a longer page</p>"},
      {"grown beyond the inline limit", "/page.htm",
       [](const testing::Sandbox& box) {
         // Ten bytes over kInlineBodyLimit, so a file that was small on the first request no
         // longer is, and its whole new length must still come back.
         box.Write("WWW/page.htm", std::string(kInlineBodyLimit + 10, 'y'));
       },
       200, std::string(kInlineBodyLimit + 10, 'y')},
      {"replaced by another file", "/page.htm",
       [](const testing::Sandbox& box) {
         box.Write("WWW/new.htm", "<p>new</p>");
         // The rename puts a different file under the same name, while a descriptor kept for
         // page.htm would still lead to the old file and its old bytes.
         fs::rename(box.Native("WWW/new.htm"), box.Native("WWW/page.htm"));
       },
       200, "<p>new</p>"},
      {"removed", "/page.htm",
       [](const testing::Sandbox& box) { fs::remove(box.Native("WWW/page.htm")); }, 404, ""},
      {"replaced by a link outside", "/page.htm",
       [](const testing::Sandbox& box) {
         fs::remove(box.Native("WWW/page.htm"));
         fs::create_symlink(box.Native("outside/page.htm"), box.Native("WWW/page.htm"));
       },
       403, ""},
      {"its folder replaced by a link outside", "/dir/page.htm",
       [](const testing::Sandbox& box) {
         // The file itself survives in old-dir; only the name WWW/dir now leads outside, so the
         // answer must be refused rather than taken from the old file.
         fs::rename(box.Native("WWW/dir"), box.Native("old-dir"));
         fs::create_directory_symlink(box.Native("outside"), box.Native("WWW/dir"));
       },
       403, ""},
      {"the first default document removed", "/",
       [](const testing::Sandbox& box) {
         // With index.htm gone, the root's default document becomes index.html. The next case
         // shows the reverse: index.htm is answered once it appears beside sub's index.html.
         fs::remove(box.Native("WWW/index.htm"));
         box.Write("WWW/index.html", "<p>second</p>");
       },
       200, "<p>second</p>"},
      {"a first default document made", "/sub/",
       [](const testing::Sandbox& box) { box.Write("WWW/sub/index.htm", "<p>first</p>"); }, 200,
       "<p>first</p>"},
      {"named by the address map", "/page.htm",
       [](const testing::Sandbox& box) {
         // A header line, a host line, then an address and a file joined by a tab. The map sends
         // /page.htm to dir/page.htm, so the answer changes although page.htm itself does not.
         box.Write("WWW.map", "lanzhou address map 1\nhost\tsite.com\n/page.htm\tdir/page.htm\n");
         // The server looks at the map again once its last look is a millisecond old.
         std::this_thread::sleep_for(std::chrono::milliseconds(5));
       },
       200, "<p>dir page</p>"},
  };
  for (const auto& c : cases) {
    testing::Sandbox box;
    MakeSite(box);
    PreviewServer server(box.Native("WWW"));
    ASSERT_TRUE(server.StartOnEphemeralPort());
    ASSERT_EQ(RawRequest(server.port(), c.target).status, 200) << c.change;
    c.make(box);
    RawResponse response = RawRequest(server.port(), c.target);
    EXPECT_EQ(response.status, c.status) << c.change;
    if (c.status == 200) {
      // Compared with == inside EXPECT_TRUE, so a failure prints only the size and not a body more
      // than kInlineBodyLimit bytes long.
      EXPECT_TRUE(response.body == c.body) << c.change << ": " << response.body.size();
      // Content-Length must follow the new file, e.g. 20 for "<p>a longer page</p>" where the
      // first answer gave 11.
      EXPECT_EQ(response.Header("Content-Length"), std::to_string(c.body.size())) << c.change;
    }
    // Checked for every status, 403 and 404 included.
    EXPECT_EQ(response.body.find(kSecret), std::string::npos) << c.change;
  }
}

}  // namespace
}  // namespace lanzhou::webserver
