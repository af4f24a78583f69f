/*
 * Converts a libsoup status and header set into a ResponseHead for the cache. It records a status
 * line, a copy of every header, the Last-Modified and Expires dates, whether the body is
 * content-encoded, and the Content-Length when the headers announce one.
 */
#include "platform/browser/engine_response.h"

#include <strings.h>

namespace lanzhou {
namespace {

std::optional<CacheClock::time_point> HttpDate(SoupMessageHeaders* headers, const char* name) {
  const char* text = soup_message_headers_get_one(headers, name);
  if (!text) return std::nullopt;
  GDateTime* date = soup_date_time_new_from_http_string(text);
  if (!date) return std::nullopt;
  // The date is converted through Unix seconds into CacheClock; a missing or unparseable header
  // gives nullopt instead.
  const auto when = CacheClock::from_time_t(static_cast<time_t>(g_date_time_to_unix(date)));
  g_date_time_unref(date);
  return when;
}

void AddHeader(const char* name, const char* value, gpointer data) {
  static_cast<CachedResponse*>(data)->headers.emplace_back(name, value);
}

std::string StatusLine(int status) {
  const char* phrase = soup_status_get_phrase(static_cast<guint>(status));
  std::string line = "HTTP/1.1 " + std::to_string(status);
  if (phrase && *phrase) line += std::string(" ") + phrase;
  return line;
}

}  // namespace

ResponseHead ReadResponseHead(int status, SoupMessageHeaders* headers) {
  ResponseHead head;
  head.status = status;
  head.cached.status_line = StatusLine(status);
  // Without headers, the result carries only the status and its line.
  if (!headers) return head;
  soup_message_headers_foreach(headers, AddHeader, &head.cached);
  head.cached.last_modified = HttpDate(headers, "Last-Modified");
  head.cached.expires = HttpDate(headers, "Expires");
  const char* coding = soup_message_headers_get_one(headers, "Content-Encoding");
  // "gzip" sets encoded; a missing, empty or "identity" coding does not.
  head.encoded = coding && *coding && strcasecmp(coding, "identity") != 0;
  // Any other body encoding, such as chunked, leaves announced_length unset.
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    head.announced_length = static_cast<uint64_t>(soup_message_headers_get_content_length(headers));
  }
  return head;
}

}  // namespace lanzhou
