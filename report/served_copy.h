// A finished copy as the preview server serves it: the folder WWW with the address map
// WWW.map beside it. A reference found in a page of the copy is resolved as a browser that
// shows the page from the server resolves it (against the page's address, dot segments
// removed, unsafe bytes percent-encoded), and the request it makes is answered by the
// server's own rules (platform/webserver: the address map first, then the folder, "/host"
// as the home page, a folder by its default document).
#ifndef REPORT_SERVED_COPY_H_
#define REPORT_SERVED_COPY_H_

#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/webserver/address_map.h"

namespace lanzhou::report {

// What a reference is, once resolved.
enum class Target {
  kIgnored,     // data:, javascript:, mailto:, a fragment of the same page, another scheme
  kCopy,        // a request to the copy
  kOtherHost,   // an absolute address of another host
  kSiteOnline,  // an absolute address of the captured site (links not rewritten)
};

struct Resolved {
  Target target = Target::kIgnored;
  std::string request;  // kCopy: path and query as the browser sends them ("/a/b.png?x=1")
  // The address it names (kOtherHost, kSiteOnline); for a request to the copy, what it stands
  // for is ServedCopy::OriginalAddress's to say (a folder may stand for another host).
  std::string address;
};

// The address of a page of the copy: "/" + its path relative to WWW, "/" separated, with
// the bytes a browser would encode percent-encoded.
std::string PageRequest(std::string_view relative_path);

// Resolves `reference` (as written) found in the document requested as `base_request` (a
// request path, "/dir/page.htm"; a <base href> already applied by the caller through
// ResolveBase). `host` is the captured site's host.
Resolved Resolve(std::string_view reference, std::string_view base_request, std::string_view host);

// The request path that a <base href> gives for the page at `page_request`; the page's own
// when the base is empty or not one of the copy.
std::string ResolveBase(std::string_view base, std::string_view page_request,
                        std::string_view host);

class ServedCopy {
 public:
  // `folder`: the native path of WWW. The map is read from `folder` + ".map" once.
  explicit ServedCopy(const std::string& folder);

  const std::string& host() const { return map_.host; }
  bool usable() const { return !real_root_.empty(); }

  struct Answer {
    bool found = false;
    std::string path;  // the path in the copy the request names (relative, "/" separated)
  };
  // The original address that `request` (a request to the copy) stands for: the site's,
  // except where the first piece of its path names a host: the site's own ("/host/..." as
  // link rewriting leaves "HTTP://host/...") or another host's that the copy keeps in a
  // folder of its own (save-all mode: a top-level folder named like a host).
  std::string OriginalAddress(const std::string& request) const;

  // Every entry of the served folder (relative, "/" separated) and the links among them, as
  // a walk of the folder listed them (links not followed). With a listing, a request that
  // names no entry by its decoded name nor by its name as written, and reaches none through
  // a link, is answered as the server answers it, not found, without asking the file system.
  void SetListing(std::unordered_set<std::string> entries, std::unordered_set<std::string> links);

  // Whether the server would send a file for `request` (path and query). Not remembered: a
  // caller that asks again for the same request keeps the answer itself (the check does).
  Answer Serve(const std::string& request);

 private:
  bool IsHostFolder(const std::string& name) const;
  bool MayExist(const std::string& relative) const;
  Answer Locate(const std::string& path, const std::string& query, bool has_query, int hops);

  std::string real_root_;
  webserver::AddressMap map_;
  bool listed_ = false;
  std::unordered_set<std::string> entries_;
  std::unordered_set<std::string> links_;
  std::unordered_set<std::string> varied_paths_;  // paths the map holds queries of
};

}  // namespace lanzhou::report

#endif  // REPORT_SERVED_COPY_H_
