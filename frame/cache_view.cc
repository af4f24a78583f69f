#include "frame/cache_view.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "runtime/gbk.h"

namespace lanzhou {

namespace {

// The run finds the cache through the GBK form of $TMP, so a folder whose name does not
// survive that conversion would hide the cache from it.
std::string SystemTemporaryFolder() {
  const char* dir = getenv("TMPDIR");
  return dir != nullptr && *dir == '/' && ConvertsLosslessly(dir) ? dir : "/tmp";
}

}  // namespace

CacheView::CacheView(const std::string& cache) {
  if (const char* tmp = getenv("TMP")) old_tmp_ = tmp;
  std::string pattern = SystemTemporaryFolder() + "/lanzhou-harvest-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    error_ =
        "cannot make a scratch folder in " + SystemTemporaryFolder() + ": " + std::strerror(errno);
    return;
  }
  scratch_ = buffer.data();
  std::string temp = scratch_ + "/Temp";
  std::string parent = scratch_ + "/Temporary Internet Files";
  link_ = parent + "/Content.IE5";
  if (mkdir(temp.c_str(), 0700) != 0 || mkdir(parent.c_str(), 0700) != 0 ||
      symlink(cache.c_str(), link_.c_str()) != 0) {
    error_ = "cannot prepare " + scratch_ + ": " + std::strerror(errno);
    return;
  }
  setenv("TMP", (temp + "/").c_str(), 1);
}

CacheView::~CacheView() {
  if (old_tmp_) {
    setenv("TMP", old_tmp_->c_str(), 1);
  } else {
    unsetenv("TMP");
  }
  if (scratch_.empty()) return;
  // The link goes first, so that nothing below can ever reach into the cache.
  unlink(link_.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(scratch_, ignored);
}

}  // namespace lanzhou
