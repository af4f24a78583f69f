// Adds resources to the browser cache on disk: the cached files in the content sub-folders
// and their records in index.dat (format 5.2), as the browser does while it loads pages.
//
//   CacheStatus status;
//   auto writer = UrlCacheWriter::Open(CacheLocation(), &status);
//   if (!writer) report(status.message);
//   CachedResponse response;
//   response.status_line = "HTTP/1.1 200 OK";
//   response.headers = {{"Content-Type", "text/html"}};
//   response.body = body;
//   StoredEntry stored;
//   status = writer->AddUrl("http://site/a/page.htm", response, &stored);
//   // stored.file_name == "page[1].htm", stored.folder == e.g. "Q1W2E3R4"
//   status = writer->AddRedirect("http://site/old", "http://site/a/page.htm");
//
// Every Add call writes its file and its record to disk before it returns, so the index is
// complete and readable after each call; a failed call leaves the cache as it was. Adding
// an address that the cache holds already replaces its record (and removes the old file).
// At the format's size limit (about 16 MiB of index) a record is refused with
// CacheError::kIndexFull; the file stays readable.
//
// One writer per cache: Open takes the cache's lock file and a second writer, in this
// process or another, is refused with CacheError::kLocked until the first is destroyed or
// released. A released writer keeps what it knew of the cache; Resume takes the cache again
// and reads every record again only when someone else changed the index meanwhile:
//
//   writer->Release();           // others may write the cache now
//   status = writer->Resume();   // kLocked while another writer holds it
//
// A writer is not thread-safe; use it from one thread at a time.
#ifndef PLATFORM_URLCACHE_URL_CACHE_WRITER_H_
#define PLATFORM_URLCACHE_URL_CACHE_WRITER_H_

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/urlcache/cache_lock.h"
#include "platform/urlcache/cache_names.h"
#include "platform/urlcache/file_time.h"
#include "platform/urlcache/index_image.h"

namespace lanzhou {

enum class CacheError {
  kNone,
  kBadArgument,  // empty address, or one holding a NUL byte
  kLocked,       // another writer holds the cache
  kDamaged,      // the existing index.dat cannot be added to
  kIndexFull,    // the format's size limit leaves no room for the record
  kIo,           // a file or folder could not be written
};

struct CacheStatus {
  CacheError error = CacheError::kNone;
  std::string message;  // for the user or a log; empty when ok
  bool ok() const { return error == CacheError::kNone; }
};

// One response as the browser received it.
struct CachedResponse {
  std::string status_line = "HTTP/1.1 200 OK";
  // The server's headers in their order. Content-Length, Content-Encoding and
  // Transfer-Encoding are left out of the stored headers, and Content-Length is added with
  // the length of `body`, since the cache keeps the decoded body.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string_view body;  // the decoded body; must live until AddUrl returns
  // When set, the body is this file instead: AddUrl moves it into the cache (a file of the
  // cache folder's file system), so that a body of any size is never held in memory.
  std::filesystem::path body_file;
  CacheClock::time_point accessed = CacheClock::now();
  std::optional<CacheClock::time_point> last_modified;  // the server's Last-Modified
  std::optional<CacheClock::time_point> expires;
  // The browser opened it as a page (a main-frame document): kept after the stored headers as
  // kPageMark, where readers of the headers do not see it.
  bool page = false;
};

// Where AddUrl stored the body.
struct StoredEntry {
  std::string file_name;       // "page[1].htm": the name inside the sub-folder
  std::string folder;          // the sub-folder's 8-character name
  int folder_index = -1;       // its index in the directory table
  std::filesystem::path path;  // the file itself
};

// What the data of a page's URL record holds after its headers.
inline constexpr std::string_view kPageMark = "~P:page";

class UrlCacheWriter {
 public:
  // Opens the cache whose content folder is `folder` (CacheLocation() for the user's
  // cache), creating the folder, index.dat and four content sub-folders when missing, or
  // taking over an existing index.dat so that new records are appended. Null, with the
  // reason in `status`, when the cache is locked, damaged or cannot be written.
  static std::unique_ptr<UrlCacheWriter> Open(const std::filesystem::path& folder,
                                              CacheStatus* status);
  ~UrlCacheWriter();  // releases the lock
  UrlCacheWriter(const UrlCacheWriter&) = delete;
  UrlCacheWriter& operator=(const UrlCacheWriter&) = delete;

  // Lets the cache go (its lock and index.dat, as the destructor does) and keeps the index
  // image, the names taken and the copy counters. Adding fails until Resume.
  void Release();
  // Takes the cache again after Release. When index.dat is still byte for byte what this
  // writer left, it goes on from there (a reading of the file, no parsing of its records);
  // otherwise it takes the index over as Open does. On failure (kLocked while another
  // writer holds the cache, kDamaged, kIo) the writer stays released.
  CacheStatus Resume();
  bool held() const { return lock_ != nullptr; }

  // Stores `response.body` in the content sub-folder with the fewest files, under the last
  // path segment of `address` with the lowest copy counter not used in any sub-folder, and
  // adds a URL record. On success `stored` (may be null) says where the body went.
  CacheStatus AddUrl(std::string_view address, const CachedResponse& response, StoredEntry* stored);

  // Adds a REDR record for an address that answered with a redirect to `target` (which
  // may be empty or not cached).
  CacheStatus AddRedirect(std::string_view address, std::string_view target = {});

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path index_path() const { return folder_ / "index.dat"; }
  // The content sub-folders' names, in directory-table order.
  std::vector<std::string> SubFolders() const { return image_.Directories(); }

 private:
  explicit UrlCacheWriter(std::filesystem::path folder);
  CacheStatus Take(bool may_keep);
  CacheStatus TakeOver(std::vector<uint8_t> bytes);
  CacheStatus CheckWritable(std::string_view address) const;
  CacheStatus PrepareFolders();
  void NoteExistingNames();
  uint32_t PickFolder() const;
  std::string FreeName(const CacheNameParts& parts);
  CacheStatus Store(std::string_view location, const std::vector<uint8_t>& record,
                    uint32_t slot_type, FoundRecord* added);
  void RemoveOld(const FoundRecord& old);
  CacheStatus Commit();

  std::filesystem::path folder_;
  std::unique_ptr<CacheLock> lock_;  // null while released
  int fd_ = -1;
  IndexImage image_;
  uint64_t size_on_disk_ = 0;
  bool broken_ = false;  // a write failed; the file no longer matches the image
  bool loaded_ = false;  // the image, names and counters are those of the index last held
  std::set<std::string> taken_names_;
  std::map<std::string, unsigned> next_counter_;
};

}  // namespace lanzhou

#endif  // PLATFORM_URLCACHE_URL_CACHE_WRITER_H_
