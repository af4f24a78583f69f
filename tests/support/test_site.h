// A small web site of the tests' own, served on 127.0.0.1 by civetweb, with what a capture
// has to cope with: pages, a style sheet with url() and @import, images, an image a script
// inserts, a fetch() of JSON and the image it names, a sub-frame, a redirect, a gzip-encoded
// script, a page that needs a cookie set by a login form, and a page that answers 404.
//
// A visit: open "/" (home), follow its link to "/login.htm" (the link fills the top-left
// 400 x 200 pixels of the page, so a click at (100, 100) of the view follows it), submit the
// form there, which sets the cookie and leads to "/members.htm"; "/missing.htm" answers 404.
#ifndef TESTS_SUPPORT_TEST_SITE_H_
#define TESTS_SUPPORT_TEST_SITE_H_

#include <map>
#include <mutex>
#include <string>
#include <vector>

struct mg_context;
struct mg_connection;

namespace lanzhou::testing {

class TestSite {
 public:
  // A script expression that is true once a page of the site has loaded everything it will
  // load, scripts' loads included.
  static constexpr const char* kReadyScript =
      "document.readyState === 'complete' && !window.siteBusy";

  // A 1 x 1 GIF image followed by `tag`, which decoders pass over.
  static std::string Gif(const std::string& tag);

  TestSite();  // listens on a free port of 127.0.0.1
  ~TestSite();
  TestSite(const TestSite&) = delete;
  TestSite& operator=(const TestSite&) = delete;

  // "http://127.0.0.1:PORT".
  std::string origin() const;
  std::string host() const;  // "127.0.0.1:PORT"
  std::string Address(const std::string& path) const { return origin() + path; }

  // The paths a whole visit loads with success, each with its decoded body, and the paths that
  // redirect (each with its target path).
  std::map<std::string, std::string> VisitedResources() const;
  std::map<std::string, std::string> Redirects() const;
  // The pages of the site that a visit shows (its HTML documents, sub-frame included).
  std::vector<std::string> Pages() const;

  // Serves an extra page (200, with `type`) beside the site's own; not part of a visit.
  void Add(const std::string& path, const std::string& type, const std::string& body);

  // Whether the members' pages need the login cookie (they do unless told otherwise), so that
  // a view without it can see what a logged-in user sees.
  void RequireLogin(bool required);

  // Requests received for a path (any method), and in all.
  int Requests(const std::string& path);
  int TotalRequests();
  // Stops answering: the port is closed.
  void Stop();

 private:
  struct Reply;
  static int Handle(mg_connection* conn, void* self);
  Reply Answer(const std::string& method, const std::string& path, std::string cookie);

  mg_context* context_ = nullptr;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, int> requests_;
  std::map<std::string, std::pair<std::string, std::string>> extras_;  // path: type, body
  int total_ = 0;
  bool login_required_ = true;
};

}  // namespace lanzhou::testing

#endif  // TESTS_SUPPORT_TEST_SITE_H_
