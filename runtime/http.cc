#include "runtime/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "runtime/file_stream.h"
#include "runtime/files.h"
#include "runtime/system_texts.h"

namespace lanzhou {
namespace {

void InitializeCurlOnce() {
  static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialized;
}

// Hands a piece of the body to the fetch's sink; a count other than the piece's ends the
// transfer.
size_t PassBody(char* data, size_t size, size_t count, void* sink) {
  const size_t n = size * count;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  return (*static_cast<const HttpClient::Sink*>(sink))({bytes, n}) ? n : n + 1;
}

// Set once by AbortHttpTransfers, read by every transfer.
std::atomic<bool> transfers_aborted{false};

// Ends a transfer that is too slow (nothing has arrived for the stall time, or too little over
// a stretch of it), once its stop request is set, or once the transfers of the process are
// aborted. libcurl's own low-speed check averages over several seconds and does not say why it
// ended a transfer, so the check is made here. libcurl calls this about once a second even
// while nothing arrives (also while it connects), so a stop or an abort set then ends the
// transfer within a second.
struct Progress {
  Progress(const HttpTimeouts& timeouts, const std::atomic<bool>* stop_request)
      : stall(timeouts.stall_milliseconds),
        min_per_stretch(timeouts.min_bytes_per_second * timeouts.stall_milliseconds / 1000),
        last_arrival(std::chrono::steady_clock::now()),
        stretch_start(last_arrival),
        stop(stop_request) {}
  std::chrono::milliseconds stall;
  curl_off_t min_per_stretch;
  std::chrono::steady_clock::time_point last_arrival;
  std::chrono::steady_clock::time_point stretch_start;
  curl_off_t received = 0;         // as libcurl counts it: from 0 again after a redirect
  curl_off_t arrived = 0;          // in all, redirects included
  curl_off_t stretch_arrived = 0;  // `arrived` when the stretch began
  const std::atomic<bool>* stop = nullptr;
  bool too_slow = false;
};

// True once the transfer is too slow: no byte for the stall time, or fewer bytes than the least
// a stretch of it must bring.
bool TooSlow(Progress& progress, curl_off_t received) {
  const auto now = std::chrono::steady_clock::now();
  if (received != progress.received) {
    progress.arrived += received > progress.received ? received - progress.received : received;
    progress.received = received;
    progress.last_arrival = now;
  }
  if (now - progress.last_arrival > progress.stall) return true;
  if (now - progress.stretch_start < progress.stall) return false;
  if (progress.arrived - progress.stretch_arrived < progress.min_per_stretch) return true;
  progress.stretch_start = now;
  progress.stretch_arrived = progress.arrived;
  return false;
}

int CheckProgress(void* data, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  if (transfers_aborted.load()) return 1;
  auto* progress = static_cast<Progress*>(data);
  if (progress->stop != nullptr && progress->stop->load()) return 1;
  progress->too_slow = TooSlow(*progress, received);
  return progress->too_slow ? 1 : 0;
}

bool IsWebScheme(const char* scheme) {
  return curl_strequal(scheme, "http") || curl_strequal(scheme, "https");
}

// The address as a parsed URL, or null when it has no http or https scheme or does not
// parse. Spaces are sent encoded, in the query too: a raw one would break the request line.
CURLU* ParseAddress(const Text& address) {
  CURLU* url = curl_url();
  if (url == nullptr) return nullptr;
  Text encoded = ReplaceText(address, " ", "%20");
  char* scheme = nullptr;
  bool ok = curl_url_set(url, CURLUPART_URL, encoded.c_str(), 0) == CURLUE_OK &&
            curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && IsWebScheme(scheme);
  curl_free(scheme);
  char* host = nullptr;
  ok = ok && curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != '\0';
  curl_free(host);
  if (!ok) {
    curl_url_cleanup(url);
    return nullptr;
  }
  return url;
}

// An https server must show a valid certificate for the host it was asked for, issued by an
// authority of the system's trust store, or of the file that SSL_CERT_FILE names when it is
// set, as the platform's other TLS programs read it.
void TrustCertificates(CURL* curl) {
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  const char* authorities = std::getenv("SSL_CERT_FILE");
  if (authorities != nullptr && authorities[0] != '\0')
    curl_easy_setopt(curl, CURLOPT_CAINFO, authorities);
}

// The status of the last answer, and a failure other than the sink ending the transfer.
void Tell(CURL* curl, CURLcode code, FetchReply& reply) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  reply.status = static_cast<int>(status);
  reply.failed = code != CURLE_OK && code != CURLE_WRITE_ERROR;
  reply.error = reply.failed ? curl_easy_strerror(code) : "";
}

}  // namespace

struct HttpClient::Handle {
  CURL* settings = nullptr;  // never performs; copied for every transfer that finds no idle one
  CURL* idle = nullptr;      // a handle whose connection the next transfer may reuse
  curl_slist* headers = nullptr;
  HttpTimeouts timeouts;
};

HttpClient::HttpClient(HttpTimeouts timeouts, int max_redirects)
    : handle_(std::make_unique<Handle>()) {
  InitializeCurlOnce();
  CURL* curl = handle_->settings = curl_easy_init();
  if (curl == nullptr) return;
  for (const char* header : {"Accept: */*", "Pragma: no-cache", "Cache-Control: no-cache"})
    handle_->headers = curl_slist_append(handle_->headers, header);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, handle_->headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, texts::kHttpAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  // A direct connection: no proxy, whatever http_proxy and the like say.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  TrustCertificates(curl);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long{max_redirects});
  // Without limits a server that never answers would hold the capture for ever: each fetch
  // sets its connect time limit, and CheckProgress gives up a transfer that is too slow.
  handle_->timeouts = timeouts;
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckProgress);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  // Timeouts by signal do not mix with threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, PassBody);
}

HttpClient::~HttpClient() {
  if (handle_->idle != nullptr) curl_easy_cleanup(handle_->idle);
  if (handle_->settings != nullptr) curl_easy_cleanup(handle_->settings);
  curl_slist_free_all(handle_->headers);
}

void* HttpClient::TakeHandle() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle_->idle != nullptr) return std::exchange(handle_->idle, nullptr);
  }
  return handle_->settings == nullptr ? nullptr : curl_easy_duphandle(handle_->settings);
}

void HttpClient::ReturnHandle(void* curl) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle_->idle == nullptr) {
      handle_->idle = curl;
      return;
    }
  }
  curl_easy_cleanup(curl);
}

Bytes HttpClient::Get(const Text& address) {
  Bytes body;
  Fetch(address, [&body](std::span<const std::uint8_t> piece) {
    body.insert(body.end(), piece.begin(), piece.end());
    return true;
  });
  return body;
}

FetchEnd HttpClient::Fetch(const Text& address, const Sink& sink, const std::atomic<bool>* stop,
                           const HttpTimeouts* timeouts, FetchReply* reply) {
  if (reply != nullptr) *reply = {.status = 0, .failed = true, .error = "not fetched"};
  Text wanted = address.substr(0, address.find('#'));
  if (wanted.empty() || transfers_aborted.load()) return FetchEnd::kEnded;
  CURLU* url = ParseAddress(wanted);
  if (url == nullptr) return FetchEnd::kEnded;
  const HttpTimeouts& limits = timeouts != nullptr ? *timeouts : handle_->timeouts;
  Progress progress(limits, stop);
  CURL* curl = static_cast<CURL*>(TakeHandle());
  if (curl != nullptr) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long{limits.connect_milliseconds});
    curl_easy_setopt(curl, CURLOPT_CURLU, url);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
    // A failure part-way keeps what arrived before it; the status is for `reply` only.
    const CURLcode code = curl_easy_perform(curl);
    if (reply != nullptr) Tell(curl, code, *reply);
    curl_easy_setopt(curl, CURLOPT_CURLU, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
    ReturnHandle(curl);
  }
  curl_url_cleanup(url);
  return progress.too_slow ? FetchEnd::kTooSlow : FetchEnd::kEnded;
}

void AbortHttpTransfers() { transfers_aborted.store(true); }

namespace {

HttpClient& ProcessClient() {
  static HttpClient* const client = new HttpClient();  // lives until the process ends
  return *client;
}

}  // namespace

Bytes HttpGetBytes(const Text& address) { return ProcessClient().Get(address); }

DownloadResult HttpGetToFile(const Text& address, std::string_view path, std::int64_t limit,
                             const std::atomic<bool>* stop, const HttpTimeouts& timeouts) {
  FileWriter file(path);
  if (!file.ok()) return DownloadResult::kNotWritten;
  DownloadResult result = DownloadResult::kComplete;
  std::int64_t written = 0;
  const FetchEnd end = ProcessClient().Fetch(
      address,
      [&](std::span<const std::uint8_t> piece) {
        if (stop != nullptr && stop->load()) {
          result = DownloadResult::kStopped;
          return false;
        }
        const std::int64_t room = std::max<std::int64_t>(0, limit - written);
        const bool cut = static_cast<std::int64_t>(piece.size()) > room;
        if (cut) piece = piece.first(static_cast<size_t>(room));
        if (!file.Write(piece)) {
          result = DownloadResult::kNotWritten;
          return false;
        }
        written += static_cast<std::int64_t>(piece.size());
        if (cut) result = DownloadResult::kCut;
        return !cut;
      },
      stop, &timeouts);
  if (!file.Close()) return DownloadResult::kNotWritten;
  if (end == FetchEnd::kTooSlow) {
    // What arrived is a part of the body, which must not pass for the whole.
    if (IsRegularFile(path)) RemoveFile(path);
    return DownloadResult::kTooSlow;
  }
  if (stop != nullptr && stop->load()) return DownloadResult::kStopped;
  return result;
}

}  // namespace lanzhou
