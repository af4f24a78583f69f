#include "capture/link_rewrite.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "tests/capture/ordered_link_rewrite.h"

namespace lanzhou {
namespace {

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(LinkRewriteTest, EachFormInItsTurn) {
  using namespace std::string_literals;
  struct Case {
    std::string in, out;
  } cases[] = {
      // The fourteen forms, in order.
      {"a http://site/x b", "a /x b"},
      {"https://site/x", "/x"},
      {"http://www.site/x", "/x"},
      {"https://www.site/x", "/x"},
      {"http://WWW.site/x", "/x"},
      {"https://WWW.site/x", "/x"},
      {"HTTP://WWW.site/x", "/x"},
      {"HTTPS://WWW.site/x", "/x"},
      {"http://other/x", "/other/x"},
      {"Http://other/x", "/other/x"},
      {"https://other/x", "/other/x"},
      {"Https://other/x", "/other/x"},
      {"HTTP://other/x", "/other/x"},
      {"HTTPS://other/x", "/other/x"},
      // The host forms need the "/" after the host, exactly this host and these capitals.
      {"http://site", "/site"},
      {"http://site?q=1", "/site?q=1"},
      {"http://SITE/x", "/SITE/x"},
      {"http://site.org/x", "/site.org/x"},
      {"HTTP://site/x", "/site/x"},
      {"HTTP://www.site/x", "/www.site/x"},
      {"Https://WWW.site/x", "/WWW.site/x"},
      // Every occurrence, left to right; zero bytes are ordinary bytes.
      {"<a href=\"http://site/a\">http://site/b</a>", "<a href=\"/a\">/b</a>"},
      {"\0http://site/\0https://x/\0"s, "\0/\0/x/\0"s},
      // A replacement can complete a form that a later step replaces.
      {"http:/http://site/x", "/x"},
      {"http:/https://site/x", "/x"},
      // Protocol-relative links of the site, after the fourteen; other hosts' stay, and so
      // do script comments and the site's name without the "/" after it.
      {"<img src=\"//site/img/p.png\">", "<img src=\"/img/p.png\">"},
      {"//www.site/x //site/", "/x /"},
      {"//other/x //sites/x //WWW.site/x", "//other/x //sites/x //WWW.site/x"},
      {"// site/ comment\n//site", "// site/ comment\n//site"},
      {"srcset=\"a.png 1x,//site/b.png 2x\" url(//site/c.css) x='//www.site/d'",
       "srcset=\"a.png 1x,/b.png 2x\" url(/c.css) x='/d'"},
      // Only where a link begins: not after a scheme the fourteen left, nor inside a path.
      {"hTTp://site/x", "hTTp://site/x"},
      {"//other.com//site/x", "//other.com//site/x"},
      {"http://other//site/x", "/other//site/x"},
      {"////site/x", "////site/x"},
      // What the fourteen make is seen by them: a host form followed by the protocol form.
      {"http://site//site/x", "/x"},
      // Text without links stays as it is.
      {"no links: here // nor here", "no links: here // nor here"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(S(RewriteLinks(B(c.in), "site")), c.out) << c.in;
}

TEST(LinkRewriteTest, FormsFollowTheHost) {
  std::vector<Text> forms = RewriteForms("a.cn");
  ASSERT_EQ(forms.size(), 14u);
  EXPECT_EQ(forms[0], "http://a.cn/");
  EXPECT_EQ(forms[7], "HTTPS://WWW.a.cn/");
  EXPECT_EQ(forms[13], "HTTPS://");
  EXPECT_EQ(ProtocolRelativeForms("a.cn"), (std::vector<Text>{"//a.cn/", "//www.a.cn/"}));
}

// The sixteen replacements one whole pass after the other, as the definition reads.
Bytes ReplaceOneAfterTheOther(const Bytes& content, const Text& host) {
  std::string text(content.begin(), content.end());
  return B(testing::RewriteOneAfterTheOther(text, RewriteForms(host), ProtocolRelativeForms(host)));
}

// Every way the ordered passes interact, with the one-pass result the table states and the
// ordered passes confirm: a replacement's "/" completing a later form (to its left, to its
// right, or as the "/" after a host), a match destroyed by an earlier form's replacement,
// adjacent and chained matches, case variants, and matches at either end of the content.
TEST(LinkRewriteTest, OverlapsOfTheOrderedPasses) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      // The "/" written meets a "/" before it: "http:/" + "/" is a bare scheme for pass 9.
      {"http:/http://site/x", "/x"},
      {"x/http://site/x", "x//x"},
      {"x//http://x", "x///x"},
      // Two levels: pass 1 makes "http://" that pass 9 replaces, which makes a third "http://"
      // that no later pass is there to see.
      {"http:/http:/http://site/x", "http://x"},
      // The "/" written meets a "/" after it.
      {"http:http://site//x", "/x"},
      {"\"http://site//site/x", "\"/x"},
      {"\"http://site//www.site/x", "\"/x"},
      {"=https://www.site//site/a", "=/a"},
      // The "/" written ends a later host form.
      {"http://www.sitehttp://site/x", "/x"},
      {"\"//sitehttp://site/x", "\"/x"},
      {"\"//www.sitehttps://site/x", "\"/x"},
      // An earlier form's replacement takes the "//" a later form would have used.
      {"http://http://site/x", "//x"},
      {"'http://http://site/x", "'//x"},
      {"http://www.http://site/x", "/www./x"},
      {"http://WWW.http://www.site/x", "/WWW./x"},
      {"https://Https://site/x", "/x"},
      // Adjacent matches, and a run of them.
      {"http://site/http://site/x", "//x"},
      {"https://site/http://x", "//x"},
      {"http://http://http://x", "///x"},
      // A protocol-relative link the passes make is not seen by the same pass.
      {"(//site//site/x", "(//site/x"},
      {"x//site/x", "x//site/x"},
      // Case variants: only the listed spellings.
      {"HTTP://site/x", "/site/x"},
      {"Http://www.site/x", "/www.site/x"},
      {"HTTPS://WWW.site/x", "/x"},
      {"hTTp://site/x", "hTTp://site/x"},
      // The ends of the content.
      {"//site/x", "/x"},
      {"\"http://site/", "\"/"},
      {"http://site", "/site"},
      {"http:/", "http:/"},
      {"/", "/"},
  };
  for (const Case& c : cases) {
    Bytes in = B(c.in);
    EXPECT_EQ(S(RewriteLinks(in, "site")), c.out) << c.in;
    EXPECT_EQ(S(ReplaceOneAfterTheOther(in, "site")), c.out) << c.in;
  }
}

// Random texts built from pieces of the forms, large enough to span many blocks, so that
// occurrences fall across block edges and replacements chain into new occurrences.
TEST(LinkRewriteTest, GivesWhatFourteenWholePassesGive) {
  const char* pieces[] = {"http",    "https",  "HTTP", "Http", "HTTPS", "://", ":",     "/", "//",
                          "www.",    "WWW.",   "site", ":80",  "x",     "\n",  "h",     "s", "S",
                          "//site/", "//www.", "\"",   " ",    "a/b",   "(",   "Https", "a"};
  std::mt19937 random(4711);
  for (const Text& host : {Text("site"), Text("site:80"), Text("s"), Text(""), Text("a/b")}) {
    for (int round = 0; round < 6; ++round) {
      std::string text;
      size_t size = round < 3 ? 300 : 400000;
      while (text.size() < size) text += pieces[random() % std::size(pieces)];
      Bytes content = B(text);
      const Bytes expected = ReplaceOneAfterTheOther(content, host);
      ASSERT_EQ(RewriteLinks(content, host), expected) << "host " << host << " round " << round;
      // The same in pieces of any size, so that rounds end anywhere in a cluster.
      LinkRewriter rewriter(host);
      Bytes out;
      std::span<const std::uint8_t> rest(content);
      while (!rest.empty()) {
        size_t n = std::min<size_t>(rest.size(), 1 + random() % 90000);
        rewriter.Feed(rest.first(n), out);
        rest = rest.subspan(n);
      }
      rewriter.Finish(out);
      ASSERT_EQ(out, expected) << "pieces, host " << host << " round " << round;
    }
  }
}

// Pieces of any size, also of one byte and across the internal block size, add up to the
// result of the whole content.
TEST(LinkRewriteTest, PiecesAddUpToTheWhole) {
  std::string text;
  for (int i = 0; text.size() < 300000; ++i)
    text += i % 3 ? "x http://site/a" + std::to_string(i) : "HTTP://WWW.site/b https://o///site/";
  Bytes content = B(text);
  Bytes expected = RewriteLinks(content, "site");
  std::mt19937 random(7);
  for (size_t largest : {size_t{1}, size_t{17}, size_t{70000}, size_t{300000}}) {
    LinkRewriter rewriter("site");
    Bytes out;
    std::span<const std::uint8_t> rest(content);
    while (!rest.empty()) {
      size_t n = std::min<size_t>(rest.size(), 1 + random() % largest);
      rewriter.Feed(rest.first(n), out);
      rest = rest.subspan(n);
    }
    rewriter.Finish(out);
    EXPECT_EQ(out, expected) << "pieces up to " << largest;
  }
}

// A link at every offset of a long stretch, in filler without "/" and in filler whose lone "/"
// fall on every offset too: the search for "//" looks at many places at once, and a pair that
// straddles two of its blocks, or a lone "/" at a block's last place, must be told right.
TEST(LinkRewriteTest, LinksAtEveryOffsetOfLongFiller) {
  const std::string fillers[] = {std::string(300, 'x'), [] {
                                   std::string f;
                                   while (f.size() < 300) f += "ab/cdefg";
                                   return f;
                                 }()};
  for (const std::string& filler : fillers) {
    for (size_t at = 0; at < 200; ++at) {
      const std::string text = filler.substr(0, at) + "http://site/a" + filler + "//site/b";
      const Bytes content = B(text);
      EXPECT_EQ(S(RewriteLinks(content, "site")), S(ReplaceOneAfterTheOther(content, "site")))
          << "link at " << at << " in " << filler.substr(0, 8);
    }
  }
}

// Content at the very end of the memory it may be read from: a page that may not be read
// follows its last byte, so that any read past the content faults.
class ContentBeforeAGuardPage {
 public:
  explicit ContentBeforeAGuardPage(const std::string& content) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_ = (content.size() + page - 1) / page * page + page;
    void* map = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return;
    base_ = static_cast<std::uint8_t*>(map);
    std::uint8_t* guard = base_ + size_ - page;
    if (mprotect(guard, page, PROT_NONE) != 0) return;
    std::memcpy(guard - content.size(), content.data(), content.size());
    content_ = {guard - content.size(), content.size()};
  }
  ~ContentBeforeAGuardPage() {
    if (base_ != nullptr) munmap(base_, size_);
  }
  ContentBeforeAGuardPage(const ContentBeforeAGuardPage&) = delete;
  ContentBeforeAGuardPage& operator=(const ContentBeforeAGuardPage&) = delete;

  bool ok() const { return content_.data() != nullptr; }
  std::span<const std::uint8_t> content() const { return content_; }

 private:
  std::uint8_t* base_ = nullptr;
  size_t size_ = 0;
  std::span<const std::uint8_t> content_;
};

// A large piece is searched where it lies, many bytes at a time and with its content asked for
// ahead of the search: nothing past its last byte is read, whatever the content ends with and
// however its end falls on the search's blocks.
TEST(LinkRewriteTest, ReadsNothingPastTheEndOfAPiece) {
  std::string filler;
  while (filler.size() < 200000) filler += "<a href=\"http://site/p\">x</a> a lone / here ";
  const std::string endings[] = {"",        "/",        "//",          "http://site/",
                                 "http://", "//site/",  "//www.site",  "HTTPS://WWW.site/",
                                 "x\"//",   "http://s", "https://o/x", "//site/a//"};
  for (const std::string& ending : endings) {
    for (size_t shift : {0, 1, 31, 32, 63, 64, 65}) {
      const std::string text = filler + std::string(shift, 'y') + ending;
      ContentBeforeAGuardPage memory(text);
      ASSERT_TRUE(memory.ok());
      LinkRewriter rewriter("site");
      Bytes out;
      rewriter.Feed(memory.content(), out);
      rewriter.Finish(out);
      EXPECT_EQ(out, ReplaceOneAfterTheOther(B(text), "site"))
          << "ending \"" << ending << "\" shifted by " << shift;
    }
  }
}

}  // namespace
}  // namespace lanzhou
