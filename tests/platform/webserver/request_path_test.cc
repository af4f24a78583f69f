/*
 * Tests two steps in order. DecodeRequestPath turns a raw request target into a status, a decoded
 * relative path, the path as written and a trailing-slash flag. LocateFile resolves that result
 * under a served folder to a canonical path and a name, or to a refusal status. The decoder
 * decodes escapes once and refuses "." and ".." segments, slashes or backslashes inside a segment,
 * control bytes and malformed escapes. The locator then weighs links, default documents, folders
 * and special files against the real tree. The fixture's Locate helper feeds each raw target
 * through both steps.
 */
#include "platform/webserver/request_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/sandbox.h"

namespace lanzhou::webserver {
namespace {

namespace fs = std::filesystem;

// relative is the decoded path with empty segments dropped and no leading or trailing slash.
// as_written keeps the escapes but is trimmed the same way. For example, "/a%20b/c%2Ed" gives "a
// b/c.d" and "a%20b/c%2Ed".
TEST(DecodeRequestPathTest, DecodesPlainPaths) {
  const struct {
    const char* raw;
    const char* relative;
    const char* as_written;
    bool trailing_slash;
  } cases[] = {
      {"/", "", "", true},
      {"/index.htm", "index.htm", "index.htm", false},
      {"/a/b/", "a/b", "a/b", true},
      {"//a///b", "a/b", "a/b", false},
      {"/%E4%B8%AD.htm", "\xe4\xb8\xad.htm", "%E4%B8%AD.htm", false},
      {"/a%20b/c%2Ed", "a b/c.d", "a%20b/c%2Ed", false},
      {"/page%5B1%5D.htm", "page[1].htm", "page%5B1%5D.htm", false},
      {"/gb/%C4%E3%BA%C3.html", "gb/\xc4\xe3\xba\xc3.html", "gb/%C4%E3%BA%C3.html", false},
      {"/..a/b..", "..a/b..", "..a/b..", false},
      {"/.hidden", ".hidden", ".hidden", false},
      // Decoded once: an encoded "%" stays a "%", whatever follows it.
      {"/%252e%252e/etc", "%2e%2e/etc", "%252e%252e/etc", false},
      {"/%25%32%65%25%32%65/", "%2e%2e", "%25%32%65%25%32%65", true},
      {"/..%252f..%252fetc", "..%2f..%2fetc", "..%252f..%252fetc", false},
  };
  // Every case here must decode with kOk, whatever its escapes.
  for (const auto& c : cases) {
    DecodedPath decoded = DecodeRequestPath(c.raw);
    EXPECT_EQ(decoded.status, kOk) << c.raw;
    EXPECT_EQ(decoded.relative, c.relative) << c.raw;
    EXPECT_EQ(decoded.as_written, c.as_written) << c.raw;
    EXPECT_EQ(decoded.trailing_slash, c.trailing_slash) << c.raw;
  }
}

// Forbidden once decoding gives a "." or ".." segment, an escaped or written slash or backslash
// inside a segment, a NUL, CR, LF or DEL. One refused segment refuses the whole path, as
// "/%2e%2e/%252e%252e" shows. Bad request for an empty target, a target without a leading slash,
// or a "%" not followed by two hex digits.
TEST(DecodeRequestPathTest, RefusesEveryWayOut) {
  using namespace std::string_literals;
  const struct {
    std::string raw;
    int status;
  } cases[] = {
      {"/../etc/passwd", kForbidden},
      {"/a/../../etc/passwd", kForbidden},
      {"/a/..", kForbidden},
      {"/%2e%2e/etc/passwd", kForbidden},
      {"/%2E%2E/etc/passwd", kForbidden},
      {"/.%2e/etc/passwd", kForbidden},
      {"/a/./b", kForbidden},
      {"/%2e/b", kForbidden},
      {"/..%2fetc%2fpasswd", kForbidden},
      {"/a%2fb", kForbidden},
      {"/a%2Fb", kForbidden},
      {"/..\\etc\\passwd", kForbidden},
      {"/a\\b", kForbidden},
      {"/a%5cb", kForbidden},
      {"/..%5c..%5cetc", kForbidden},
      {"/a%00.htm", kForbidden},
      {"/a\0b"s, kForbidden},
      {"/a%0d%0aX: y", kForbidden},
      {"/a%7f", kForbidden},
      // Mixed forms: partly encoded dots, encoded separators between plain dots.
      {"/%2e./etc/passwd", kForbidden},
      {"/.%2E/", kForbidden},
      {"/a/%2e%2e", kForbidden},
      {"/%2e%2e%2f%2e%2e%2fetc", kForbidden},
      {"/..%2F..%2Fetc", kForbidden},
      {"/a%2f..%2fb", kForbidden},
      {"/a/..%5c..%5c", kForbidden},
      {"/%2e%2e%5cetc", kForbidden},
      {"/%2e%2e/%252e%252e", kForbidden},
      {"", kBadRequest},
      {"a/b", kBadRequest},
      {"/a%zz", kBadRequest},
      {"/a%2", kBadRequest},
      {"/a%", kBadRequest},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeRequestPath(c.raw).status, c.status) << c.raw;
}

// A served folder WWW beside a secret file and folder, with links of every kind.
class LocateFileTest : public ::testing::Test {
 protected:
  // Names written on disk with literal escapes stand beside decoded ones, so the tests see which
  // form is looked up. The links, the fifo and the empty folder each give a kind of refusal.
  void SetUp() override {
    box_.Write("WWW/index.htm", "home");
    box_.Write("WWW/a/page.htm", "page");
    box_.Write("WWW/b/index.html", "b");
    box_.Write("WWW/both/index.htm", "htm");
    box_.Write("WWW/both/index.html", "html");
    fs::create_directories(box_.Native("WWW/empty"));
    // These names hold "%" on disk, so only a request's as-written form can find them.
    box_.Write("WWW/%E6%96%B0%E9%97%BB/%E6%8A%A5.html", "utf-8 as written");
    box_.Write("WWW/docs/my%20file.html", "spaced as written");
    box_.Write("WWW/gb/%C4%E3%BA%C3.html", "gbk as written");
    box_.Write("WWW/both-forms/a b.htm", "decoded");
    box_.Write("WWW/both-forms/a%20b.htm", "as written");
    box_.Write("WWW/%E4%B8%AD/index.htm", "escaped folder");
    box_.Write("WWW/\xe4\xb8\xad.htm", "decoded utf-8");
    box_.Write("WWW/%2e%2e/secret.txt", "a folder named %2e%2e inside");
    box_.Write("secret.txt", "secret");
    box_.Write("secret/index.htm", "secret");
    fs::create_symlink(box_.Native("secret.txt"), box_.Native("WWW/out-absolute"));
    // Relative links are read from WWW, so "../" leaves it.
    fs::create_symlink("../secret.txt", box_.Native("WWW/out-relative"));
    fs::create_symlink("../secret", box_.Native("WWW/out-folder"));
    fs::create_symlink("/", box_.Native("WWW/root"));
    // Links that stay inside WWW are followed like plain names.
    fs::create_symlink("a/page.htm", box_.Native("WWW/in-link.htm"));
    fs::create_symlink(box_.Native("WWW/a"), box_.Native("WWW/in-folder"));
    // The empty folder's only default document is a link out, so "/empty/" is refused.
    fs::create_symlink(box_.Native("secret.txt"), box_.Native("WWW/empty/index.htm"));
    ASSERT_EQ(mkfifo(box_.Native("WWW/fifo").c_str(), 0644), 0);
    root_ = box_.Native("WWW");
  }
  // Decodes and locates in one step, as a request would.
  Located Locate(const char* raw) { return LocateFile(root_, DecodeRequestPath(raw)); }

  testing::Sandbox box_;
  std::string root_;
};

// name is the last part of the request, not of the file reached: "/in-link.htm" gives the path of
// a/page.htm but the name in-link.htm. "/both/" answers index.htm although index.html stands
// beside it.
TEST_F(LocateFileTest, FindsFilesAndDefaultDocuments) {
  const struct {
    const char* raw;
    const char* file;  // relative to WWW
    const char* name;
  } cases[] = {
      {"/", "index.htm", "index.htm"},
      {"/a/page.htm", "a/page.htm", "page.htm"},
      {"/b/", "b/index.html", "index.html"},
      {"/both/", "both/index.htm", "index.htm"},
      {"/in-link.htm", "a/page.htm", "in-link.htm"},
      {"/in-folder/page.htm", "a/page.htm", "page.htm"},
      // Names kept as their addresses write them; the decoded name wins where both stand.
      {"/%E6%96%B0%E9%97%BB/%E6%8A%A5.html", "%E6%96%B0%E9%97%BB/%E6%8A%A5.html", "%E6%8A%A5.html"},
      {"/docs/my%20file.html", "docs/my%20file.html", "my%20file.html"},
      {"/gb/%C4%E3%BA%C3.html", "gb/%C4%E3%BA%C3.html", "%C4%E3%BA%C3.html"},
      {"/both-forms/a%20b.htm", "both-forms/a b.htm", "a b.htm"},
      {"/%E4%B8%AD/", "%E4%B8%AD/index.htm", "index.htm"},
      {"/%E4%B8%AD.htm", "\xe4\xb8\xad.htm", "\xe4\xb8\xad.htm"},
      // Decoded once: "%252e%252e" is the name "%2e%2e", a folder inside.
      {"/%252e%252e/secret.txt", "%2e%2e/secret.txt", "secret.txt"},
      {"/%25%32%65%25%32%65/secret.txt", "%2e%2e/secret.txt", "secret.txt"},
      {"/docs/my%2520file.html", "docs/my%20file.html", "my%20file.html"},
  };
  for (const auto& c : cases) {
    Located found = Locate(c.raw);
    EXPECT_EQ(found.status, kOk) << c.raw;
    // canonical resolves links and fails for a missing file, so each expected file must exist.
    EXPECT_EQ(found.path, fs::canonical(box_.Native("WWW/") + c.file).string()) << c.raw;
    EXPECT_EQ(found.name, c.name) << c.raw;
  }
}

// Non-kOk results carry an empty path. A folder named without its slash is moved, and a file asked
// for with a slash is not found. An escape decoded to "%" is never decoded again, so
// "/docs/my%252520file.html" asks for the absent "my%2520file.html". "+" stays "+".
TEST_F(LocateFileTest, RefusesWhatIsNotAServedFile) {
  const struct {
    const char* raw;
    int status;
  } cases[] = {
      {"/out-absolute", kForbidden},
      {"/out-relative", kForbidden},
      {"/out-folder/", kForbidden},
      {"/out-folder/index.htm", kForbidden},
      {"/out-folder", kForbidden},
      {"/root/etc/passwd", kForbidden},
      {"/empty/", kForbidden},  // no listing; its index.htm leads outside
      {"/fifo", kForbidden},
      {"/missing.htm", kNotFound},
      {"/a/page.htm/", kNotFound},
      {"/a", kMovedPermanently},
      {"/in-folder", kMovedPermanently},
      {"/../secret.txt", kForbidden},
      {"/%2e%2e/secret.txt", kForbidden},
      {"/%E4%B8%AD", kMovedPermanently},
      {"/docs/my%252520file.html", kNotFound},
      {"/docs/my+file.html", kNotFound},
  };
  for (const auto& c : cases) {
    Located found = Locate(c.raw);
    EXPECT_EQ(found.status, c.status) << c.raw;
    if (found.status != kOk) {
      EXPECT_EQ(found.path, "") << c.raw;
    }
  }
}

// With WWW gone the answer is not found, not an error or a refusal.
TEST_F(LocateFileTest, AMissingServedFolderServesNothing) {
  fs::remove_all(root_);
  EXPECT_EQ(Locate("/").status, kNotFound);
  EXPECT_EQ(Locate("/index.htm").status, kNotFound);
}

// root_ is a path string, not a handle opened in SetUp, so a WWW made again under that path is
// served.
TEST_F(LocateFileTest, AServedFolderMadeAgainIsServedAgain) {
  fs::remove_all(root_);
  box_.Write("WWW/index.htm", "new");
  Located found = Locate("/");
  EXPECT_EQ(found.status, kOk);
  EXPECT_EQ(box_.Read("WWW/index.htm"), "new");
  EXPECT_EQ(found.path, fs::canonical(root_ + "/index.htm").string());
}

}  // namespace
}  // namespace lanzhou::webserver
