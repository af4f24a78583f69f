/*
 * Converts a browser cache's entries into one WARC file through a Conversion object that owns the
 * writer for a single run. Run writes the warcinfo record first. Then, for each entry in order, it
 * writes either a built redirect response or a stored response, and follows each response with a
 * request record tied to it. A stored response becomes a revisit record instead when an earlier
 * non-empty body had the same payload digest; payloads_ remembers the first record for each
 * digest. Each response or revisit adds a CDXJ entry with the span the writer reports, and the
 * sorted index is built just before the file is committed.
 */
#include "archive/cache_warc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <map>

#include "archive/cdxj.h"
#include "archive/http_head.h"
#include "archive/output_file.h"
#include "archive/record_id.h"
#include "archive/sha256_digest.h"
#include "archive/warc_time.h"
#include "archive/warc_writer.h"
#include "runtime/uri_text.h"

namespace lanzhou {
namespace {

// Content-Type values for the response and request records, then the WARC-Profile of revisit
// records and the conformsTo URI named in warcinfo.
constexpr std::string_view kResponseType = "application/http;msgtype=response";
constexpr std::string_view kRequestType = "application/http;msgtype=request";
constexpr std::string_view kRevisitProfile =
    "http://netpreserve.org/warc/1.1/revisit/identical-payload-digest";
constexpr std::string_view kConformsTo =
    "http://iipc.github.io/warc-specifications/specifications/warc-format/warc-1.1/";

// A response archived before, which a later identical payload refers to.
// (Read through the map's iterator, which cppcheck does not follow.)
struct ArchivedPayload {
  // Record ID, target URI and WARC-Date of the first response with this payload, copied into a
  // revisit's WARC-Refers-To, WARC-Refers-To-Target-URI and WARC-Refers-To-Date fields.
  std::string record_id;  // cppcheck-suppress unusedStructMember
  std::string uri;        // cppcheck-suppress unusedStructMember
  std::string date;       // cppcheck-suppress unusedStructMember
};

// The request line's target and the Host of an address.
void RequestParts(std::string_view uri, std::string* target, std::string* host) {
  const size_t scheme = uri.find("://");
  // Without "://" the whole address is read as authority and path.
  std::string_view rest = scheme == std::string_view::npos ? uri : uri.substr(scheme + 3);
  rest = rest.substr(0, rest.find('#'));
  const size_t slash = rest.find_first_of("/?");
  *host = std::string(rest.substr(0, slash));
  if (const size_t at = host->rfind('@'); at != std::string::npos) host->erase(0, at + 1);
  *target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  // A bare query such as "?x" becomes "/?x" so the request line always has a path.
  if (!target->empty() && target->front() == '?') target->insert(0, "/");
}

// An open stored body: regular files only, never through a link, never blocking on a FIFO.
struct StoredBody {
  int fd = -1;
  struct stat before {};
  ~StoredBody() {
    if (fd >= 0) close(fd);
  }
  bool Open(const std::string& path) {
    // O_NOFOLLOW makes the open fail when the path itself is a symbolic link; O_NONBLOCK keeps
    // opening a FIFO from waiting for a writer.
    fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // On a failed check the descriptor stays open; the destructor closes it.
    return fd >= 0 && fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  }
  // Compares size and modification time with those taken at Open, so only a write that changes one
  // of them is detected.
  bool Unchanged() const {
    struct stat after {};
    return fstat(fd, &after) == 0 && after.st_size == before.st_size &&
           after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
  }
};

// options_ and result_ are borrowed and must outlive the Conversion; writer_ and payloads_ belong
// to this run only.
class Conversion {
 public:
  Conversion(const WarcOptions& options, WarcResult* result) : options_(options), result_(result) {}

  bool Run(const CacheEntries& cache, const std::string& path, std::string* error) {
    // Entries the cache already judged unusable start the skipped list; missing bodies are
    // appended later.
    result_->skipped = cache.unusable;
    if (!writer_.Open(path, error) || !WriteInfo(error)) return false;
    for (const CacheEntry& entry : cache.entries) {
      const bool ok = entry.kind == CacheEntry::Kind::kRedirect ? WriteRedirect(entry, error)
                                                                : WriteStored(entry, error);
      // A failed record ends the run before Commit, so the target file is not replaced.
      if (!ok) return false;
    }
    // The index is filled before Commit, so result_ carries it even when Commit fails.
    result_->index = SortedIndex(result_->entries, options_.file_name);
    return writer_.Commit(error);
  }

 private:
  bool WriteInfo(std::string* error) {
    const std::string block =
        "software: " + options_.software +
        "\r\nformat: WARC File Format 1.1\r\nconformsTo: " + std::string(kConformsTo) +
        "\r\naddress: " + TargetUriOf(options_.address) + "\r\n";
    BlockDigests digests;
    const WarcBlock warc_block{.head = block, .has_payload = false};
    // The warcinfo block has no payload, so only its block digest is recorded.
    ComputeDigests(warc_block, &digests, error);
    return Write({{"WARC-Type", "warcinfo"},
                  {"WARC-Record-ID", NewRecordId()},
                  {"WARC-Date", WarcDate(std::time(nullptr))},
                  {"WARC-Filename", options_.file_name},
                  {"Content-Type", "application/warc-fields"},
                  {"WARC-Block-Digest", digests.block}},
                 warc_block, nullptr, error);
  }

  bool Write(const WarcFields& fields, const WarcBlock& block, MemberSpan* span,
             std::string* error) {
    // Every record passes through here, so records counts warcinfo and request records as well as
    // responses and revisits.
    ++result_->records;
    return writer_.Write(fields, block, span, error);
  }

  // The request is built from the address alone: a GET with only a Host field, dated like its
  // response and linked to it by WARC-Concurrent-To, which is why it is written after the response
  // whose ID it needs.
  bool WriteRequest(const std::string& uri, const std::string& date, const std::string& concurrent,
                    std::string* error) {
    std::string target, host;
    RequestParts(uri, &target, &host);
    const std::string head = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
    const WarcBlock block{.head = head, .has_payload = false};
    BlockDigests digests;
    ComputeDigests(block, &digests, error);
    return Write({{"WARC-Type", "request"},
                  {"WARC-Record-ID", NewRecordId()},
                  {"WARC-Date", date},
                  {"WARC-Target-URI", uri},
                  {"WARC-Concurrent-To", concurrent},
                  {"Content-Type", std::string(kRequestType)},
                  {"WARC-Block-Digest", digests.block}},
                 block, nullptr, error);
  }

  void AddIndex(const std::string& uri, int64_t captured, const std::string& head_text,
                const std::string& mime, const std::string& payload_digest, MemberSpan span) {
    const HttpHead head = ParseHttpHead(head_text);
    CdxjEntry entry{.url = uri,
                    .timestamp = CdxTimestamp(captured),
                    .mime = mime.empty() ? MediaTypeOf(head.Value("Content-Type")) : mime,
                    .status = StatusCodeOf(head.start_line),
                    .digest = payload_digest.substr(kDigestLabel.size()),
                    .length = span.length,
                    .offset = span.offset,
                    .filename = options_.file_name};
    result_->entries.push_back(entry);
  }

  bool WriteRedirect(const CacheEntry& entry, std::string* error) {
    const std::string uri = TargetUriOf(entry.address);
    const std::string date = WarcDate(entry.captured);
    // The cache keeps no status for a redirect: 302, the common one, with the target.
    std::string head = "HTTP/1.1 302 Found\r\n";
    // With no target recorded the 302 is written without a Location field.
    if (!entry.target.empty()) head += "Location: " + TargetUriOf(entry.target) + "\r\n";
    head += "Content-Length: 0\r\n\r\n";
    const WarcBlock block{.head = head};
    BlockDigests digests;
    ComputeDigests(block, &digests, error);
    const std::string id = NewRecordId();
    MemberSpan span;
    if (!Write({{"WARC-Type", "response"},
                {"WARC-Record-ID", id},
                {"WARC-Date", date},
                {"WARC-Target-URI", uri},
                {"Content-Type", std::string(kResponseType)},
                {"WARC-Block-Digest", digests.block},
                {"WARC-Payload-Digest", digests.payload}},
               block, &span, error)) {
      return false;
    }
    // The redirect's body is empty (Content-Length 0), and the request follows with the response's
    // ID as its concurrent record.
    AddIndex(uri, entry.captured, head, "", digests.payload, span);
    return WriteRequest(uri, date, id, error);
  }

  bool WriteStored(const CacheEntry& entry, std::string* error) {
    StoredBody body;
    // A missing body, a symbolic link or anything but a regular file is listed as skipped and the
    // conversion continues.
    if (!body.Open(entry.body_path)) {
      result_->skipped.push_back(entry.address + " (the stored file is missing or no file)");
      return true;
    }
    // The size comes from the fstat taken at Open; Unchanged later checks that it still holds.
    const auto size = static_cast<uint64_t>(body.before.st_size);
    const std::string uri = TargetUriOf(entry.address);
    const std::string date = WarcDate(entry.captured);
    const std::string head = ArchivedResponseHead(entry.head, size);
    WarcBlock block{.head = head, .body_fd = body.fd, .body_size = size};
    BlockDigests digests;
    if (!ComputeDigests(block, &digests, error)) {
      *error = entry.address + ": " + *error;
      return false;
    }
    const std::string id = NewRecordId();
    // Empty bodies are never looked up, so each is written as a full response rather than a
    // revisit.
    const auto seen = size > 0 ? payloads_.find(digests.payload) : payloads_.end();
    MemberSpan span;
    bool written;
    if (seen != payloads_.end()) {
      // The same payload under another address: the headers only, referring to the first.
      const WarcBlock head_only{.head = head, .has_payload = false};
      BlockDigests head_digests;
      ComputeDigests(head_only, &head_digests, error);
      written = Write({{"WARC-Type", "revisit"},
                       {"WARC-Record-ID", id},
                       {"WARC-Date", date},
                       {"WARC-Target-URI", uri},
                       {"WARC-Profile", std::string(kRevisitProfile)},
                       {"WARC-Refers-To", seen->second.record_id},
                       {"WARC-Refers-To-Target-URI", seen->second.uri},
                       {"WARC-Refers-To-Date", seen->second.date},
                       {"Content-Type", std::string(kResponseType)},
                       {"WARC-Block-Digest", head_digests.block},
                       {"WARC-Payload-Digest", digests.payload}},
                      head_only, &span, error);
      if (written) AddIndex(uri, entry.captured, head, "warc/revisit", digests.payload, span);
    } else {
      written = Write({{"WARC-Type", "response"},
                       {"WARC-Record-ID", id},
                       {"WARC-Date", date},
                       {"WARC-Target-URI", uri},
                       {"Content-Type", std::string(kResponseType)},
                       {"WARC-Block-Digest", digests.block},
                       {"WARC-Payload-Digest", digests.payload}},
                      block, &span, error);
      // The check runs after the body has been read into the record; a body changed meanwhile
      // fails the whole run rather than leaving digests that do not match the bytes written.
      if (written && !body.Unchanged()) {
        *error = "the stored body of " + entry.address + " changed while it was archived";
        return false;
      }
      if (written) {
        // emplace keeps the first record for a digest, and only successfully written responses are
        // remembered.
        if (size > 0) payloads_.emplace(digests.payload, ArchivedPayload{id, uri, date});
        AddIndex(uri, entry.captured, head, "", digests.payload, span);
      }
    }
    if (!written) return false;
    // Both responses and revisits can be noted as pages; redirects never are.
    NotePage(entry, head, uri, date);
    return WriteRequest(uri, date, id, error);
  }

  // The documents the browser opened as pages; when the cache does not say, its HTML
  // responses that succeeded.
  void NotePage(const CacheEntry& entry, const std::string& head_text, const std::string& uri,
                const std::string& date) {
    bool page = entry.page;
    // When the cache says whether the entry was a page, that answer is used as it stands.
    if (!entry.page_known) {
      const HttpHead head = ParseHttpHead(head_text);
      const std::string type = MediaTypeOf(head.Value("Content-Type"));
      page = StatusCodeOf(head.start_line) == 200 &&
             (type == "text/html" || type == "application/xhtml+xml");
    }
    if (page) result_->pages.push_back({uri, date});
  }

  const WarcOptions& options_;
  WarcResult* result_;
  WarcWriter writer_;
  // Keyed by the labelled payload digest; filled only with non-empty bodies.
  std::map<std::string, ArchivedPayload> payloads_;
};

}  // namespace

std::string TargetUriOf(std::string_view address) {
  // No characters beyond the default set are encoded, and bytes above 0x7F pass through as they
  // are.
  return PercentEncoded(address, {.also = "", .keep_high_bytes = true});
}

bool WriteCacheWarc(const CacheEntries& cache, const WarcOptions& options, const std::string& path,
                    WarcResult* result, std::string* error) {
  Conversion conversion(options, result);
  return conversion.Run(cache, path, error);
}

// Taking the entries by value lets the filename be overwritten without touching the caller's copy.
std::vector<std::string> SortedIndex(std::vector<CdxjEntry> entries, const std::string& filename) {
  std::vector<std::string> lines;
  for (CdxjEntry& entry : entries) {
    entry.filename = filename;
    lines.push_back(CdxjLine(entry));
  }
  // Each line begins with the urlkey and then the timestamp, so a bytewise sort orders by address
  // key first, then by capture time.
  std::sort(lines.begin(), lines.end());
  return lines;
}

bool WriteIndexFile(const std::vector<std::string>& lines, const std::string& path,
                    std::string* error) {
  OutputFile file;
  if (!file.Open(path, error)) return false;
  // A failed Write marks the file as failed, so Commit reports it and removes the temporary.
  for (const std::string& line : lines) file.Write(line);
  return file.Commit(error);
}

}  // namespace lanzhou
