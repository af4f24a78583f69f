// The small files the preview server answered lately, kept open under the request that reached
// them, so that asking again costs one stat instead of a path check, an open and a close.
//
// An entry is answered only while the name it was reached by still leads to the very file kept
// open (same device and inode: an inode held open is never reused), with the same type,
// permissions and owner, and no larger than kInlineBodyLimit. Its bytes are then read from the
// kept descriptor at each request, so an answer always carries the file's current content, and
// its headers come from the stat just taken. Anything else (a file replaced, a link swapped in,
// a folder renamed, a file grown large) is a miss, and the request takes the full way again.
#ifndef PLATFORM_WEBSERVER_OPEN_FILE_CACHE_H_
#define PLATFORM_WEBSERVER_OPEN_FILE_CACHE_H_

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/webserver/unique_fd.h"

namespace lanzhou::webserver {

struct OpenFile {
  UniqueFd file;
  std::string path;  // the name the file was reached by, stat'ed again at each use
  std::string name;  // the name as asked for, for its content type
  std::string type;  // the content type by its name; empty when its bytes decide
  struct stat info {};
};

class OpenFileCache {
 public:
  // At most this many files are kept open; the least recently used goes first.
  static constexpr size_t kCapacity = 64;
  // A file not asked for in this long is closed at the next store.
  static constexpr int64_t kIdleMs = 10000;

  struct Hit {
    std::shared_ptr<const OpenFile> file;
    struct stat info;  // what the stat of its name says now
  };

  // The file kept for `key` when its name still leads to it unchanged (see above). Safe from
  // any thread; the hit keeps the descriptor open however the cache changes meanwhile.
  std::optional<Hit> Find(const std::string& key, int64_t now_ms);

  // Keeps `file` for `key`, unless it is larger than kInlineBodyLimit.
  void Store(const std::string& key, std::shared_ptr<const OpenFile> file, int64_t now_ms);

  size_t size() const;

 private:
  struct Slot {
    std::shared_ptr<const OpenFile> file;
    int64_t used_ms;
  };
  // Drops idle entries, and the least recently used one when full. With mutex_ held.
  void MakeRoom(int64_t now_ms);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Slot> slots_;
};

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_OPEN_FILE_CACHE_H_
