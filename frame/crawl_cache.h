// The browser cache a crawl records into: never the user's. A new folder of its own in the
// temporary folder, removed at the end; or the folder --keep-cache names, which must be
// missing or empty and is kept. It holds an empty cache index from the start, so that the
// capture's checks of the cache folder can run before the crawl.
#ifndef FRAME_CRAWL_CACHE_H_
#define FRAME_CRAWL_CACHE_H_

#include <cstdint>
#include <string>

namespace lanzhou {

class CrawlCache {
 public:
  CrawlCache() = default;
  // Removes the folder unless it is to be kept.
  ~CrawlCache();
  CrawlCache(const CrawlCache&) = delete;
  CrawlCache& operator=(const CrawlCache&) = delete;

  // Makes the folder and its index: in the temporary folder when `keep_folder` is empty, else
  // `keep_folder` itself. False with `error` set when it cannot.
  bool Make(const std::string& keep_folder, std::string& error);
  // Removes what Make made, the kept folder as well (a run that leaves nothing behind).
  void Remove();

  const std::string& folder() const { return folder_; }
  bool kept() const { return keep_; }

 private:
  std::string folder_;  // absolute; empty until made
  bool keep_ = false;
  bool made_folder_ = false;  // the folder did not exist before
};

// What the cache holds: the files in its content sub-folders and their bytes. Links and
// anything that is no regular file are not counted.
struct CacheContents {
  std::size_t files = 0;
  std::uint64_t bytes = 0;
};
CacheContents CountCacheContents(const std::string& folder);

}  // namespace lanzhou

#endif  // FRAME_CRAWL_CACHE_H_
