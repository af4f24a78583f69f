/*
 * Imports WARC records into a browser cache through UrlCacheWriter. ImportArchive checks that the
 * path is a regular file and opens the writer. It then sends a plain or gzip WARC stream, or each
 * archive/ WARC entry of a zip package in name order, through one Importer. For each record, a
 * Block feeds the block and payload digests while the body is decoded into incoming.part, and only
 * a record whose digests match is stored. Stored responses are remembered by address, record ID
 * and payload digest, so later revisits can copy their bodies, including revisits in later entries
 * of the same package.
 */
#include "archive/archive_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "archive/byte_source.h"
#include "archive/digest_check.h"
#include "archive/http_head.h"
#include "archive/payload_decoder.h"
#include "archive/warc_reader.h"
#include "archive/warc_time.h"
#include "platform/urlcache/url_cache_writer.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;

// Heads longer than this (1 MiB) make ReadHead give up, so a block with no blank line cannot fill
// memory.
constexpr size_t kMaxHead = 1 << 20;
// Size of the stack buffers that blocks are streamed through (64 KiB).
constexpr size_t kPiece = 1 << 16;

// An entry of a zip package, read as a stream.
class ZipEntry : public ByteSource {
 public:
  ZipEntry(zip_file_t* file, std::string name) : file_(file), name_(std::move(name)) {}
  // The entry is owned and closed here, when the WarcReader drops its source.
  ~ZipEntry() override { zip_fclose(file_); }
  ssize_t Read(char* buffer, size_t size) override {
    const zip_int64_t n = zip_fread(file_, buffer, size);
    // A negative count from zip_fread is passed on unchanged, with error_ naming the entry so the
    // reader can report it.
    if (n < 0) error_ = "cannot read " + name_ + " in the package: " + zip_file_strerror(file_);
    return static_cast<ssize_t>(n);
  }

 private:
  zip_file_t* file_;
  std::string name_;
};

// The part of an address before its path, for Location values that give a path only.
std::string Origin(const std::string& uri) {
  const size_t scheme = uri.find("://");
  if (scheme == std::string::npos) return {};
  return uri.substr(0, uri.find('/', scheme + 3));
}

std::string ResolvedLocation(const std::string& base, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  if (location.rfind("//", 0) == 0) return base.substr(0, base.find(':') + 1) + location;
  if (!location.empty() && location[0] == '/') return Origin(base) + location;
  const std::string path = base.substr(0, base.find_first_of("?#"));
  return path.substr(0, path.rfind('/') + 1) + location;
}

bool IsWebAddress(const std::string& uri) {
  return uri.rfind("http://", 0) == 0 || uri.rfind("https://", 0) == 0;
}

// A response as held in the cache, for the revisits that refer to it.
struct Held {
  std::string head;  // its HTTP head
  // The stored body file in the cache, which a revisit copies.
  fs::path body;
};

// Holds the state that every record of one import shares: the writer, the report it adds to, the
// one scratch body file and the maps that revisits are resolved through.
class Importer {
 public:
  Importer(UrlCacheWriter& writer, ArchiveImportReport& report, const ArchiveImportLimits& limits)
      : writer_(writer),
        report_(report),
        limits_(limits),
        incoming_(writer.folder() / "incoming.part") {}
  ~Importer() {
    std::error_code ec;
    fs::remove(incoming_, ec);
  }

  // Reads every record of one stream; false with `error` set when the stream is corrupt.
  bool ReadAll(WarcReader& reader, std::string* error) {
    WarcRecordHead head;
    // Counts every record read, skipped ones included; a false from Record means the stream
    // failed, so no later record can be found.
    while (reader.Next(&head)) {
      ++report_.records;
      if (!Record(reader, head)) break;
    }
    // Next returning false is both the normal end and a failure; only a non-empty reader error
    // tells them apart.
    if (!reader.error().empty()) {
      *error = reader.error();
      return false;
    }
    return true;
  }

 private:
  void Unused(const std::string& what, const std::string& why) {
    report_.unused.push_back(what + " (" + why + ")");
  }

  // One record. False only when the stream itself failed.
  bool Record(WarcReader& reader, const WarcRecordHead& head) {
    const std::string type = head.Type();
    // These types carry no response to cache, so they are skipped without being listed as unused.
    if (type == "warcinfo" || type == "request" || type == "metadata") return true;
    const std::string uri = head.TargetUri();
    // A record without a target address is named by its count, for example "record 7" for the
    // seventh record read.
    const std::string what = uri.empty() ? "record " + std::to_string(report_.records) : uri;
    if (type != "response" && type != "resource" && type != "revisit") {
      Unused(what,
             "a " + (type.empty() ? std::string("record without WARC-Type") : type + " record"));
      return true;
    }
    if (!IsWebAddress(uri)) {
      Unused(what, "no http or https address");
      return true;
    }
    Block block(reader, head);
    const bool ok = type == "resource"  ? Resource(block, head, uri)
                    : type == "revisit" ? Revisit(block, head, uri)
                                        : Response(block, head, uri);
    // A false from a handler stops the stream only when the reader itself reports an error;
    // otherwise the next record is read.
    return ok || reader.error().empty();
  }

  // The block of the current record, read in pieces with its digests checked on the way.
  class Block {
   public:
    // Each DigestCheck starts from the record's own digest field and is fed by Read and
    // PayloadPart.
    Block(WarcReader& reader, const WarcRecordHead& head)
        : reader_(reader),
          block_(head.Value("WARC-Block-Digest")),
          payload_(head.Value("WARC-Payload-Digest")) {}
    // Reads the HTTP head at the start of the block; false when there is none within 1 MiB.
    bool ReadHead(std::string* head_text, std::string* rest) {
      std::string text;
      char buffer[4096];
      for (;;) {
        size_t end = text.find("\r\n\r\n");
        size_t skip = 4;
        // Whichever of CRLF CRLF or LF LF comes first ends the head, so bare newlines work too:
        // "HTTP/1.1 200 OK\n\nab" gives a 17-byte head and "ab" as rest.
        if (const size_t lf = text.find("\n\n"); lf != std::string::npos && lf < end) {
          end = lf;
          skip = 2;
        }
        if (end != std::string::npos) {
          *head_text = text.substr(0, end + skip);
          *rest = text.substr(end + skip);
          return true;
        }
        // Checked before each read, so text may pass kMaxHead by up to one 4096-byte read before
        // the search gives up.
        if (text.size() > kMaxHead) return false;
        // Head bytes count for the block digest only; the caller adds the bytes read past the head
        // to the payload digest through PayloadPart.
        const ssize_t n = Read(buffer, sizeof(buffer), false);
        if (n <= 0) return false;
        text.append(buffer, static_cast<size_t>(n));
      }
    }
    // Reads on; `payload` says whether the bytes belong to the payload digest.
    ssize_t Read(char* buffer, size_t size, bool payload) {
      const ssize_t n = reader_.ReadBlock(buffer, size);
      // Only bytes actually read are hashed; 0 (end) and -1 (failure) pass through unchanged.
      if (n > 0) {
        block_.Update(std::string_view(buffer, static_cast<size_t>(n)));
        if (payload) payload_.Update(std::string_view(buffer, static_cast<size_t>(n)));
      }
      return n;
    }
    void PayloadPart(std::string_view bytes) { payload_.Update(bytes); }
    // Reads what is left (for its digest); false when the stream failed.
    bool Drain() {
      char buffer[kPiece];
      ssize_t n;
      // The rest is hashed as payload, so the digests cover the whole block even when its content
      // is not used.
      while ((n = Read(buffer, sizeof(buffer), true)) > 0) {
      }
      // 0 from the last Read is the block's normal end; -1 means the stream failed.
      return n == 0;
    }
    bool BlockMatches() { return block_.Matches(); }
    bool PayloadMatches() { return payload_.Matches(); }

   private:
    WarcReader& reader_;
    DigestCheck block_;
    DigestCheck payload_;
  };

  static CacheClock::time_point DateOf(const WarcRecordHead& head) {
    const auto seconds = ParseWarcDate(head.Value("WARC-Date"));
    // A missing or unparsable WARC-Date falls back to the time of import.
    return seconds ? CacheClock::time_point(std::chrono::seconds(*seconds)) : CacheClock::now();
  }

  // Streams the rest of the block through the decoder into incoming.part. False: the record
  // cannot be used (`why` set) or the stream failed.
  bool Body(Block& block, const HttpHead& head, std::string_view first, std::string* why) {
    std::error_code ec;
    // A leftover file from an earlier record would make the O_EXCL open fail.
    fs::remove(incoming_, ec);
    // Made as the capture makes the files it writes (the umask decides), so that one moved
    // into place from here has the mode a new file there would have.
    const int fd = open(incoming_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      *why = "cannot write into the cache";
      return false;
    }
    PayloadDecoderSink sink(fd);
    PayloadDecoder decoder;
    bool ok = decoder.Init(head.Value("Transfer-Encoding"), head.Value("Content-Encoding"),
                           limits_.body, [&](std::string_view b) { return sink.Write(b); });
    // The bytes ReadHead read past the head are the payload's first bytes, so they enter the
    // payload digest and the decoder before the rest of the block.
    block.PayloadPart(first);
    ok = ok && decoder.Add(first);
    char buffer[kPiece];
    ssize_t n;
    // Reading goes on after the decoder fails, so the digests still see the whole block.
    while ((n = block.Read(buffer, sizeof(buffer), true)) > 0) {
      if (ok) ok = decoder.Add(std::string_view(buffer, static_cast<size_t>(n)));
    }
    // Finish runs only when both decoding and reading reached the end cleanly.
    ok = ok && n == 0 && decoder.Finish();
    const bool closed = close(fd) == 0;
    // A stream failure returns false with `why` empty, which callers treat as fatal to the import.
    if (n < 0) return false;
    if (!decoder.error().empty())
      *why = decoder.error();
    else if (!closed || !sink.ok)
      *why = "cannot write into the cache";
    return ok && closed && sink.ok;
  }

  // Writes every byte handed to it, retrying after EINTR and short writes; after the first failure
  // ok stays false, later writes are refused, and Body reports a cache write error.
  struct PayloadDecoderSink {
    explicit PayloadDecoderSink(int f) : fd(f) {}
    bool Write(std::string_view bytes) {
      while (ok && !bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
          ok = false;
        else
          bytes.remove_prefix(static_cast<size_t>(n));
      }
      return ok;
    }
    int fd;
    bool ok = true;
  };

  bool DigestsMatch(Block& block, const std::string& uri) {
    const bool block_ok = block.BlockMatches();
    const bool payload_ok = block.PayloadMatches();
    if (block_ok && payload_ok) return true;
    // When both digests fail, the block digest is the one named.
    Unused(uri, std::string(block_ok ? "payload" : "block") + " digest does not match");
    return false;
  }

  // Hands incoming.part to the writer as the new URL record's body; a refusal lists the record as
  // unused but does not stop the import.
  bool Store(const std::string& uri, const std::string& head_text, const WarcRecordHead& record) {
    const HttpHead head = ParseHttpHead(head_text);
    CachedResponse response;
    response.status_line = head.start_line;
    response.headers = head.fields;
    response.accessed = DateOf(record);
    response.body_file = incoming_;
    StoredEntry stored;
    const CacheStatus status = writer_.AddUrl(uri, response, &stored);
    if (!status.ok()) {
      Unused(uri, status.message);
      return true;
    }
    ++report_.stored;
    const Held held{head_text, stored.path};
    // A later record with the same address, ID or payload digest replaces the earlier one as the
    // referent for revisits.
    by_uri_[uri] = held;
    if (const std::string id = record.Value("WARC-Record-ID"); !id.empty()) by_id_[id] = held;
    if (const std::string digest = record.Value("WARC-Payload-Digest"); !digest.empty()) {
      by_digest_[digest] = held;
    }
    return true;
  }

  // A 3xx with Location becomes a redirect, any other non-2xx is drained and listed, and a 2xx has
  // its body decoded and is stored once both digests match.
  bool Response(Block& block, const WarcRecordHead& record, const std::string& uri) {
    std::string head_text, rest;
    if (!block.ReadHead(&head_text, &rest)) {
      if (!block.Drain()) return false;
      Unused(uri, "no HTTP response head");
      return true;
    }
    const HttpHead head = ParseHttpHead(head_text);
    const int status = StatusCodeOf(head.start_line);
    if (status >= 300 && status < 400 && !head.Value("Location").empty()) {
      // A redirect's body is not kept, but it still goes through the digests, so the record is
      // checked like any other.
      block.PayloadPart(rest);
      if (!block.Drain()) return false;
      if (!DigestsMatch(block, uri)) return true;
      const CacheStatus added =
          writer_.AddRedirect(uri, ResolvedLocation(uri, head.Value("Location")));
      if (added.ok())
        ++report_.redirects;
      else
        Unused(uri, added.message);
      return true;
    }
    if (status < 200 || status >= 300) {
      if (!block.Drain()) return false;
      // A status of 0 is reported as a missing status line.
      Unused(uri, status == 0 ? "no HTTP status line" : "status " + std::to_string(status));
      return true;
    }
    std::string why;
    if (!Body(block, head, rest, &why)) {
      // An empty `why` means the stream failed; otherwise the rest of the block is read before the
      // record is listed.
      if (why.empty()) return false;
      if (!block.Drain()) return false;
      Unused(uri, why);
      return true;
    }
    if (!DigestsMatch(block, uri)) return true;
    return Store(uri, head_text, record);
  }

  // A resource record has no HTTP head: the whole block is its payload, and a 200 head is made up
  // from the record's Content-Type.
  bool Resource(Block& block, const WarcRecordHead& record, const std::string& uri) {
    std::string type = record.Value("Content-Type");
    // Carriage returns become spaces, so the value cannot end its header line early.
    std::replace(type.begin(), type.end(), '\r', ' ');
    const std::string head_text = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n\r\n";
    std::string why;
    if (!Body(block, ParseHttpHead("HTTP/1.1 200 OK\r\n\r\n"), "", &why)) {
      if (why.empty()) return false;
      Unused(uri, why);
      return true;
    }
    if (!DigestsMatch(block, uri)) return true;
    return Store(uri, head_text, record);
  }

  // Looks up the referent by WARC-Refers-To record ID, then by WARC-Refers-To-Target-URI, then by
  // the revisit's payload digest; only records that this Importer stored earlier can be found.
  const Held* Referent(const WarcRecordHead& record) const {
    if (auto it = by_id_.find(record.Value("WARC-Refers-To")); it != by_id_.end())
      return &it->second;
    std::string target = record.Value("WARC-Refers-To-Target-URI");
    if (target.size() >= 2 && target.front() == '<') target = target.substr(1, target.size() - 2);
    if (auto it = by_uri_.find(target); it != by_uri_.end()) return &it->second;
    if (auto it = by_digest_.find(record.Value("WARC-Payload-Digest")); it != by_digest_.end()) {
      return &it->second;
    }
    return nullptr;
  }

  bool Revisit(Block& block, const WarcRecordHead& record, const std::string& uri) {
    std::string head_text, rest;
    // A revisit may carry only an HTTP head, or nothing at all; with content_length 0, no head is
    // looked for.
    const bool has_head = record.content_length > 0 && block.ReadHead(&head_text, &rest);
    if (!block.Drain()) return false;
    // Only the block digest is checked, since the revisit's payload digest describes the referred
    // record's payload, not bytes in this block.
    if (!block.BlockMatches()) {
      Unused(uri, "block digest does not match");
      return true;
    }
    const Held* referent = Referent(record);
    std::error_code ec;
    // A found entry only records a path, so the body is also checked on disk.
    if (referent == nullptr || !fs::is_regular_file(referent->body, ec)) {
      Unused(uri, "a revisit of a record the archive does not hold");
      return true;
    }
    fs::remove(incoming_, ec);
    // The body is copied, not moved, so the referent keeps its file for itself and for further
    // revisits.
    fs::copy_file(referent->body, incoming_, ec);
    if (ec) {
      Unused(uri, "cannot write into the cache");
      return true;
    }
    // The revisit's own head is used when it parses with a status code; otherwise the referent's
    // head is used.
    const std::string head = has_head && StatusCodeOf(ParseHttpHead(head_text).start_line) != 0
                                 ? head_text
                                 : referent->head;
    return Store(uri, head, record);
  }

  UrlCacheWriter& writer_;
  ArchiveImportReport& report_;
  const ArchiveImportLimits& limits_;
  fs::path incoming_;
  // Store fills these maps and Referent reads them; keys are WARC-Record-ID, target address and
  // WARC-Payload-Digest, as written in the archive.
  std::map<std::string, Held> by_id_;
  std::map<std::string, Held> by_uri_;
  std::map<std::string, Held> by_digest_;
};

// Reads a package's WARC entries in name order through one Importer, stopping at the first entry
// that cannot be opened or is corrupt.
bool ImportWacz(const std::string& path, Importer& importer, std::string* error) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (zip == nullptr) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    *error = "the package " + path + " cannot be read: " + zip_error_strerror(&e);
    zip_error_fini(&e);
    return false;
  }
  std::vector<std::pair<std::string, zip_uint64_t>> warcs;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
    if (name == nullptr) continue;
    const std::string n = name;
    // Only entries under archive/ ending in .warc or .warc.gz count; gzip is still detected by
    // content, not by name.
    if (n.rfind("archive/", 0) == 0 && (n.ends_with(".warc") || n.ends_with(".warc.gz"))) {
      warcs.emplace_back(n, static_cast<zip_uint64_t>(i));
    }
  }
  std::sort(warcs.begin(), warcs.end());
  // A package with no WARC entries is an error, and the loop below then does nothing.
  bool ok = !warcs.empty();
  if (!ok) *error = "the package " + path + " holds no WARC file under archive/";
  for (const auto& [name, index] : warcs) {
    zip_file_t* file = zip_fopen_index(zip, index, 0);
    if (file == nullptr) {
      *error = "cannot read " + name + " in the package " + path;
      ok = false;
      break;
    }
    WarcReader reader(MaybeGzipSource(std::make_unique<ZipEntry>(file, name)));
    if (!importer.ReadAll(reader, error)) {
      *error = name + ": " + *error;
      ok = false;
      break;
    }
  }
  // The zip was opened read-only, so discarding it writes nothing back.
  zip_discard(zip);
  return ok;
}

}  // namespace

bool ImportArchive(const std::string& path, const std::string& cache_folder,
                   ArchiveImportReport* report, std::string* error,
                   const ArchiveImportLimits& limits) {
  // Regular files only: a FIFO or a device would block or never end.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    *error = "the archive " + path + " cannot be opened or is no file";
    return false;
  }
  // Once the file is known to be regular, blocking reads are restored for FileSource.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  char magic[4] = {};
  // pread leaves the file offset at 0, so the reader below still starts at the first byte.
  const bool is_zip = pread(fd, magic, 4, 0) == 4 && std::memcmp(magic, "PK\3\4", 4) == 0;
  CacheStatus status;
  auto writer = UrlCacheWriter::Open(cache_folder, &status);
  if (!writer) {
    close(fd);
    *error = status.message;
    return false;
  }
  Importer importer(*writer, *report, limits);
  if (is_zip) {
    // libzip reopens the package by its path, so this descriptor is no longer needed.
    close(fd);
    return ImportWacz(path, importer, error);
  }
  // FileSource takes over fd and closes it.
  WarcReader reader(MaybeGzipSource(FileSource(fd)));
  if (!importer.ReadAll(reader, error)) {
    *error = path + ": " + *error;
    return false;
  }
  // A file that reads cleanly but yields no record is reported as holding none.
  if (report->records == 0) {
    *error = path + " holds no WARC record";
    return false;
  }
  return true;
}

}  // namespace lanzhou
