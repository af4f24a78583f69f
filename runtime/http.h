// Fetching a resource over HTTP.
#ifndef RUNTIME_HTTP_H_
#define RUNTIME_HTTP_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "runtime/text.h"

namespace lanzhou {

// How long a fetch may wait and how slow it may be. A server that does not accept the connection
// in time ends the fetch. A transfer that receives nothing for the stall time, or fewer than
// `min_bytes_per_second` on average over a stretch of the stall time (stretches counted one after
// another from the start of the fetch), is given up as too slow, keeping whatever has arrived.
struct HttpTimeouts {
  int connect_milliseconds = 60000;
  int stall_milliseconds = 30000;
  std::int64_t min_bytes_per_second = 1024;
};

// How a fetch ended.
enum class FetchEnd {
  kEnded,    // the server finished, failed or could not be reached, the sink or a stop ended it
  kTooSlow,  // given up: the server sent too little for too long (HttpTimeouts)
};

// What the server answered, for a caller that looks at more than the body.
struct FetchReply {
  // The HTTP status of the last answer (after the redirects followed); 0 when none came.
  int status = 0;
  // The transfer failed (no connection, TLS, a cut connection, too many redirects, too slow,
  // stopped) rather than ending with the body or being ended by the sink.
  bool failed = false;
  std::string error;  // why it failed, in libcurl's words
};

// A set of fetch settings with a connection handle that later fetches reuse. Thread-safe:
// fetches through one client may run at the same time, each on a handle of its own, and none
// waits for another's transfer.
class HttpClient {
 public:
  // At most `max_redirects` redirects are followed in one fetch; one more fails it.
  explicit HttpClient(HttpTimeouts timeouts = {}, int max_redirects = 20);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET of `address` (http or https; everything from the first "#" is cut off) as
  // "HTTP/1.0" with the system's agent text, "Accept: */*", no cache on either side and no
  // proxy whatever the environment says; redirects are followed. An https server's
  // certificate is checked (trust store: the system's, or the file SSL_CERT_FILE names when
  // the client is made); one that fails the check gives empty bytes. Gives the body whatever the
  // status (an error page's body too), and what arrived before a failure part-way. Empty for
  // an empty or unparsable address, another scheme, or a server that cannot be reached.
  Bytes Get(const Text& address);

  // Get, handing the body to `sink` piece by piece as it arrives instead of holding it. The
  // sink returns false to end the transfer there. Called on the caller's thread. The transfer
  // also ends, within about a second, once `stop` (when given) is set, even while the server
  // sends nothing. `timeouts`, when given, replace the client's for this fetch. `reply`, when
  // given, is told the status and whether the transfer failed.
  using Sink = std::function<bool(std::span<const std::uint8_t> piece)>;
  FetchEnd Fetch(const Text& address, const Sink& sink, const std::atomic<bool>* stop = nullptr,
                 const HttpTimeouts* timeouts = nullptr, FetchReply* reply = nullptr);

 private:
  struct Handle;
  // A handle for one transfer: the idle one when there is one, else a new copy of the settings.
  void* TakeHandle();
  void ReturnHandle(void* curl);

  std::mutex mutex_;  // guards the idle handle only, never held during a transfer
  std::unique_ptr<Handle> handle_;
};

// Ends every HTTP transfer of the process: those under way stop within about a second,
// keeping what has arrived, and every later one gives nothing at once. For the end of the
// process, so that a capture run still fetching does not hold it; it cannot be undone.
// Safe from any thread.
void AbortHttpTransfers();

// HttpClient::Get through the one client of the process, made at the first call with the
// default timeouts and kept until the process ends.
Bytes HttpGetBytes(const Text& address);

// How a download into a file ended.
enum class DownloadResult {
  kComplete,    // the whole body (whatever arrived, as HttpGetBytes gives it) is in the file
  kCut,         // the body went on past the limit; the file holds its first `limit` bytes
  kStopped,     // `stop` was set; the file holds what had arrived
  kNotWritten,  // the file could not be created, or a write failed (a full disk)
  kTooSlow,     // the server sent too little for too long (HttpTimeouts); the file is removed
};

// Fetches `address` as HttpGetBytes does, through the same client, straight into the file at
// `path`, which is created or emptied first (so a failed fetch leaves an empty file). The body
// is never held whole: memory stays bounded whatever its length. At most `limit` bytes are
// written; the transfer ends as soon as `stop` (when given) is set. `timeouts` say how long it
// may wait and how slow it may be; a transfer given up as too slow leaves no file, never a part.
DownloadResult HttpGetToFile(const Text& address, std::string_view path, std::int64_t limit,
                             const std::atomic<bool>* stop = nullptr,
                             const HttpTimeouts& timeouts = HttpTimeouts{});

}  // namespace lanzhou

#endif  // RUNTIME_HTTP_H_
