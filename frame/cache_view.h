// Making a browser cache folder of any place be the one a capture run looks at.
//
// The run finds the cache beside the user's temporary folder: parent of $TMP, then
// "Temporary Internet Files/Content.IE5". A CacheView makes a scratch folder P (under
// $TMPDIR when it is absolute and has a GBK name, else /tmp), with P/Temp as the temporary folder
// and a symbolic link P/Temporary Internet Files/Content.IE5 pointing at the given cache, and sets
// $TMP to P/Temp. Nothing is written into the cache folder itself. The destructor removes P (the
// link, not what it points at) and restores $TMP.
#ifndef FRAME_CACHE_VIEW_H_
#define FRAME_CACHE_VIEW_H_

#include <optional>
#include <string>

namespace lanzhou {

class CacheView {
 public:
  // `cache` is an absolute native path. On failure `ok()` is false and `error()` says why.
  explicit CacheView(const std::string& cache);
  ~CacheView();
  CacheView(const CacheView&) = delete;
  CacheView& operator=(const CacheView&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  std::string scratch_;
  std::string link_;
  std::optional<std::string> old_tmp_;
  std::string error_;
};

}  // namespace lanzhou

#endif  // FRAME_CACHE_VIEW_H_
