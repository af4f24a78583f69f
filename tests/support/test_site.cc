/*
 * Serves a fixed test site through civetweb. Handle counts each request under its path, drains its
 * body, asks Answer for a reply and writes it with Content-Length and Connection: close. Answer
 * checks, in order, the extras a test added, the login form, the redirect table, the cookie guard
 * on members' pages and the VisitedResources table. The bodies served are the very strings
 * VisitedResources returns, rebuilt from the port on each call, so a test can compare them with
 * what a capture stored. The mutex guards the counters, extras and login flag, which civetweb's
 * worker threads and the test touch at the same time.
 */
#include "tests/support/test_site.h"

#include <civetweb.h>
#include <zlib.h>

#include <stdexcept>

namespace lanzhou::testing {
namespace {}  // namespace

// The bytes after the image's trailer tell the images apart.
std::string TestSite::Gif(const std::string& tag) {
  static const unsigned char kPixel[] = {
      'G', 'I',  'F',  '8',  '9',  'a',  1, 0, 1, 0,    0x80, 0, 0,    0, 0,
      0,   0xff, 0xff, 0xff, 0x21, 0xf9, 4, 1, 0, 0,    0,    0, 0x2c, 0, 0,
      0,   0,    1,    0,    1,    0,    0, 2, 2, 0x44, 1,    0, 0x3b};
  // Every image shares the same leading bytes and differs only in the appended tag; Gif("logo"),
  // for example, is the table followed by the four bytes "logo".
  return std::string(reinterpret_cast<const char*>(kPixel), sizeof(kPixel)) + tag;
}

namespace {

std::string Gzip(const std::string& text) {
  z_stream z{};
  // A window of 15 + 16 makes deflate write a gzip wrapper rather than a zlib one, which is what
  // Content-Encoding: gzip needs.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // The buffer is sized to deflate's bound plus room to spare, so the single Z_FINISH call below
  // can finish the whole stream in one pass.
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // Trims the buffer to the bytes deflate actually wrote.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A body that is the same on every run and does not compress to nothing.
std::string BigGif() {
  std::string body = TestSite::Gif("big");
  uint32_t x = 12345;
  // 2 << 20 is 2,097,152 bytes; reserving them once saves the reallocations of about two million
  // push_backs.
  body.reserve(2 << 20);
  while (body.size() < (2u << 20)) {
    // A linear congruential step with a fixed seed, so every run and every call yields identical
    // bytes; only the top byte is kept, because the low bits of such a step repeat quickly.
    x = x * 1103515245u + 12345u;
    body.push_back(static_cast<char>(x >> 24));
  }
  return body;
}

// Set by the login reply and then searched for in each request's Cookie header.
constexpr const char* kLoginCookie = "member=ann";

}  // namespace

// What Answer decides and Handle writes; gzip asks Handle to compress the body at send time.
struct TestSite::Reply {
  Reply(int s, std::string t, std::string b, std::string extra = "")
      : status(s), type(std::move(t)), body(std::move(b)), extra_headers(std::move(extra)) {}
  int status = 200;
  std::string type = "text/html";
  std::string body;
  std::string extra_headers;  // whole lines, each ending in \r\n
  bool gzip = false;
};

namespace {

// The logo is addressed absolutely with the origin, other images by path; "/old-logo.gif" goes
// through the redirect, and the data: image loads nothing from the server.
std::string HomePage(const std::string& origin) {
  return "<!DOCTYPE html><html><head><title>Test site home</title>\n"
         "<link rel=\"stylesheet\" href=\"/css/site.css\">\n"
         "<script src=\"/js/app.js\"></script></head>\n"
         "<body style=\"margin:0\">\n"
         "<a id=\"next\" href=\"/login.htm\" style=\"position:absolute;left:0;top:0;"
         "width:400px;height:200px;display:block;background:#ddf\">Log in</a>\n"
         "<div style=\"position:absolute;left:0;top:220px\">\n"
         "<img src=\"" +
         origin +
         "/img/logo.gif\">\n"
         "<img src=\"/old-logo.gif\">\n"
         "<img src=\"/img/big.gif\">\n"
         "<img "
         "src=\"data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7\">\n"
         "<iframe src=\"/frame.htm\" width=\"200\" height=\"100\"></iframe>\n"
         "<p class=\"imported\">imported style</p>\n"
         "</div></body></html>\n";
}

// Sets window.siteBusy until the image named in the JSON has loaded (or failed), so that a
// test can wait for that state.
constexpr const char* kScript =
    "window.siteBusy = true;\n"
    "document.addEventListener('DOMContentLoaded', function () {\n"
    "  var img = document.createElement('img');\n"
    "  img.src = '/img/dynamic.gif';\n"
    "  document.body.appendChild(img);\n"
    "  var blob = URL.createObjectURL(new Blob(['blob body'], {type: 'text/plain'}));\n"
    "  fetch(blob);\n"
    "  fetch('/data/list.json').then(function (r) { return r.json(); }).then(function (j) {\n"
    "    var named = document.createElement('img');\n"
    "    named.onload = named.onerror = function () { window.siteBusy = false; };\n"
    "    named.src = j.image;\n"
    "    document.body.appendChild(named);\n"
    "  }).catch(function () { window.siteBusy = false; });\n"
    "});\n";

}  // namespace

// Port 0 lets the system pick a free port, and eight threads let held or parallel requests proceed
// side by side.
TestSite::TestSite() {
  mg_init_library(0);
  const char* options[] = {"listening_ports", "127.0.0.1:0", "num_threads", "8", nullptr};
  mg_callbacks callbacks{};
  context_ = mg_start(&callbacks, this, options);
  if (context_ == nullptr) throw std::runtime_error("test site did not start");
  // Registered on "/", so this one handler receives every path.
  mg_set_request_handler(context_, "/", &TestSite::Handle, this);
  mg_server_port ports[4];
  if (mg_get_server_ports(context_, 4, ports) < 1) throw std::runtime_error("no port");
  port_ = ports[0].port;
}

// Stop clears context_, so a Stop called before destruction makes this one do nothing.
TestSite::~TestSite() { Stop(); }

void TestSite::Stop() {
  if (context_) mg_stop(context_);
  context_ = nullptr;
}

std::string TestSite::host() const { return "127.0.0.1:" + std::to_string(port_); }
std::string TestSite::origin() const { return "http://" + host(); }

// Answer looks paths up here, so what the site serves and what a test expects cannot drift apart;
// each call rebuilds the 2 MiB image.
std::map<std::string, std::string> TestSite::VisitedResources() const {
  const std::string o = origin();
  return {
      {"/", HomePage(o)},
      {"/css/site.css",
       "@import url(\"/css/more.css\");\nbody { background: url(/img/back.gif) }\n"},
      {"/css/more.css", ".imported { background: url(\"" + o + "/img/dot.gif\") }\n"},
      {"/js/app.js", kScript},
      {"/img/logo.gif", Gif("logo")},
      {"/img/new-logo.gif", Gif("new-logo")},
      {"/img/big.gif", BigGif()},
      {"/img/back.gif", Gif("back")},
      {"/img/dot.gif", Gif("dot")},
      {"/img/dynamic.gif", Gif("dynamic")},
      {"/data/list.json", "{\"image\": \"/img/from-json.gif\"}\n"},
      {"/img/from-json.gif", Gif("from-json")},
      {"/frame.htm", "<html><body><img src=\"/img/frame.gif\"></body></html>\n"},
      {"/img/frame.gif", Gif("frame")},
      {"/login.htm",
       "<html><head><title>Log in</title></head><body><form method=\"post\" action=\"/login\">"
       "<input name=\"user\" value=\"ann\"><input type=\"submit\" value=\"Go\"></form></body>"
       "</html>\n"},
      {"/members.htm",
       "<html><head><title>Members</title></head><body><p>Only for members</p>"
       "<img src=\"/img/members.gif\"></body></html>\n"},
      {"/img/members.gif", Gif("members")},
  };
}

std::map<std::string, std::string> TestSite::Redirects() const {
  return {{"/old-logo.gif", "/img/new-logo.gif"}};
}

std::vector<std::string> TestSite::Pages() const {
  return {"/", "/frame.htm", "/login.htm", "/members.htm"};
}

void TestSite::RequireLogin(bool required) {
  std::lock_guard<std::mutex> lock(mutex_);
  login_required_ = required;
}

// A later Add for the same path replaces the earlier one, and extras win over every other rule in
// Answer, for any method.
void TestSite::Add(const std::string& path, const std::string& type, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  extras_[path] = {type, body};
}

int TestSite::Requests(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // operator[] inserts zero for a path never asked for, so such a path gives 0.
  return requests_[path];
}

int TestSite::TotalRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_;
}

TestSite::Reply TestSite::Answer(const std::string& method, const std::string& path,
                                 std::string cookie) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto extra = extras_.find(path);
    if (extra != extras_.end()) return {200, extra->second.first, extra->second.second};
    // With login not required the request is treated as carrying the cookie, so the member guard
    // below passes.
    if (!login_required_) cookie = kLoginCookie;
  }
  // A substring search: any Cookie header containing "member=ann" anywhere counts.
  const bool member = cookie.find(kLoginCookie) != std::string::npos;
  // The form's fields are not looked at; any POST to "/login" is answered 303 to the members' page
  // with the cookie set for the whole site.
  if (method == "POST" && path == "/login") {
    return {303, "text/html", "welcome",
            "Location: /members.htm\r\nSet-Cookie: " + std::string(kLoginCookie) + "; Path=/\r\n"};
  }
  // Redirects apply to every method.
  for (const auto& [from, to] : Redirects()) {
    if (path == from) return {302, "text/html", "moved", "Location: " + to + "\r\n"};
  }
  if ((path == "/members.htm" || path == "/img/members.gif") && !member) {
    return {403, "text/html", "<html><body>Log in first</body></html>"};
  }
  const auto resources = VisitedResources();
  const auto found = resources.find(path);
  // A known path asked for with another method, such as POST "/", also gets 404.
  if (method != "GET" || found == resources.end()) {
    return {404, "text/html",
            "<html><head><title>Not found</title></head><body>Not here</body></html>"};
  }
  Reply reply{200, "text/html", found->second};
  // The type comes from the text after the last dot: "/css/site.css" gives ".css"; "/" has no dot
  // and stays text/html.
  const auto dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : path.substr(dot);
  if (ext == ".gif") reply.type = "image/gif";
  if (ext == ".css") reply.type = "text/css";
  if (ext == ".json") reply.type = "application/json";
  if (ext == ".js") {
    reply.type = "text/javascript";
    reply.gzip = true;
  }
  // Only the site's own 200 replies carry Last-Modified; extras, redirects and errors do not.
  reply.extra_headers = "Last-Modified: Tue, 01 Dec 2026 10:00:00 GMT\r\n";
  return reply;
}

int TestSite::Handle(mg_connection* conn, void* data) {
  auto* self = static_cast<TestSite*>(data);
  const mg_request_info* info = mg_get_request_info(conn);
  const std::string path = info->local_uri ? info->local_uri : "";
  const char* cookie = mg_get_header(conn, "Cookie");
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    ++self->total_;
    // Counted before answering, so 403s, 404s and redirects are counted too.
    ++self->requests_[path];
  }
  // The form's body is read, so that the connection stays in step.
  char sink[1024];
  // mg_read returns 0 once the request body is used up, so a GET with no body leaves this loop at
  // once.
  while (mg_read(conn, sink, sizeof(sink)) > 0) {
  }
  Reply reply = self->Answer(info->request_method, path, cookie ? cookie : "");
  // Content-Length below is taken from this possibly compressed body, not from the decoded one.
  std::string body = reply.gzip ? Gzip(reply.body) : reply.body;
  mg_printf(conn,
            "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\n%s%s"
            "Connection: close\r\n\r\n",
            reply.status, mg_get_response_code_text(conn, reply.status), reply.type.c_str(),
            body.size(), reply.gzip ? "Content-Encoding: gzip\r\n" : "",
            reply.extra_headers.c_str());
  mg_write(conn, body.data(), body.size());
  // A nonzero return tells civetweb that the request has been answered.
  return reply.status;
}

}  // namespace lanzhou::testing
