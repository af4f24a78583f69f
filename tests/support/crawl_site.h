// A site of the tests' own for the crawl (on a TestServer, 127.0.0.1): what a crawler that runs
// no script misses, and what a browser crawl must cope with.
//
//   /scripted.htm   links, an image and a style sheet written by a script; a lazy image far
//                   below; an image shown only once scrolled to; content appended when the
//                   end is reached; srcset and <picture><source srcset> candidates;
//                   data-src / data-srcset images; a <details> whose opening loads an image and
//                   that holds a link; an image map; link rel=next; an iframe whose page links
//                   on to a page linked from nowhere else
//   /page1.htm .. /page3.htm   a pagination chain through link rel=next / rel=prev
//   /endless.htm    a page that never finishes loading (a link in what has come)
//   /stuck.htm      a page whose script never returns
//   /infinite.htm   a page that grows without end as it is scrolled (links /more-N.htm)
//   /moved.htm      redirects to /page3.htm; /moved-away.htm to /missing.htm
//   /missing.htm    404 (its page names an image); /busy.htm 429 with Retry-After: 7;
//   /down.htm       503 with a Retry-After date in the past
//   /set-cookie.htm sets a cookie; /hostile.htm breaks the page's own DOM functions and globals
#ifndef TESTS_SUPPORT_CRAWL_SITE_H_
#define TESTS_SUPPORT_CRAWL_SITE_H_

#include <string>
#include <vector>

#include "tests/support/test_server.h"

namespace lanzhou::testing {

class CrawlSite {
 public:
  CrawlSite();

  TestServer& server() { return server_; }
  std::string Address(const std::string& path) const { return server_.Address(path); }

  // The paths of the links the rendered /scripted.htm holds (its frame's included), and the
  // paths of what a view must load to have the whole page: images of every kind and the
  // style sheets, with the page and its frame.
  static std::vector<std::string> ScriptedLinks();
  static std::vector<std::string> ScriptedResources();

  // Serves an HTML page (200, text/html) at `path`.
  void Page(const std::string& path, const std::string& html);

 private:
  TestServer server_;
};

}  // namespace lanzhou::testing

#endif  // TESTS_SUPPORT_CRAWL_SITE_H_
