// The map a capture leaves beside the served folder: the captured site's host, and for each
// captured address (path and query, as a request to the copy writes it) the file that holds
// its page. It lets the preview server answer "/list.asp?id=2" with that variant's own file,
// and "/host" (what link rewriting leaves of "http://host") with the home page.
//
// The file is UTF-8 text in lines ended by "\n": the first line is kAddressMapHeader, the
// second "host" TAB the host, then one line per address: the address TAB the file's path
// relative to the served folder, "/" separated. The map may come from anywhere: a path that
// is not a plain relative path (empty, "." or ".." pieces, "\", control bytes, a leading "/")
// is dropped when the map is read, and what remains is still only sent when the real file lies
// inside the served folder (LocateFileUnderRealRoot).
#ifndef PLATFORM_WEBSERVER_ADDRESS_MAP_H_
#define PLATFORM_WEBSERVER_ADDRESS_MAP_H_

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lanzhou::webserver {

inline constexpr std::string_view kAddressMapHeader = "lanzhou address map 1";
// A larger map is not read.
inline constexpr long kAddressMapLimit = 64L << 20;

struct AddressMap {
  std::string host;
  std::unordered_map<std::string, std::string> files;  // address -> relative path
};

// The map in `content`; an empty map when the header is not there.
AddressMap ParseAddressMap(std::string_view content);

// A plain relative path: pieces between "/" not empty, not "." or "..", without "\" or bytes
// below 32 or 127.
bool IsPlainRelativePath(std::string_view path);

// Whether the decoded request path `relative` (no leading "/") names the host itself: the host
// or "www." + the host, ASCII letters in any case.
bool NamesHost(std::string_view relative, std::string_view host);

// The map file at a path, read again whenever the file changes (a new capture); shared by
// the server's threads.
class AddressMapFile {
 public:
  explicit AddressMapFile(std::string path) : path_(std::move(path)) {}
  // The map as the file holds it now; empty when there is no file.
  std::shared_ptr<const AddressMap> Current();
  // The same, the file being looked at again only when it was last looked at more than
  // `max_age_ms` ago: a server answering thousands of requests a second looks once for many,
  // and still sees a new capture's map within that time.
  std::shared_ptr<const AddressMap> Recent(int max_age_ms);

 private:
  std::string path_;
  std::mutex mutex_;
  std::string signature_;  // what the file looked like when last read
  std::shared_ptr<const AddressMap> map_ = std::make_shared<AddressMap>();
  std::chrono::steady_clock::time_point looked_at_;  // when Current last looked at the file
  bool looked_ = false;
};

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_ADDRESS_MAP_H_
