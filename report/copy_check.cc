#include "report/copy_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_set>

#include "platform/webserver/content_type.h"
#include "report/css_references.h"
#include "report/html_references.h"
#include "report/served_copy.h"

namespace lanzhou::report {
namespace {

namespace fs = std::filesystem;

enum class Kind { kOther, kHtml, kCss };

// The file's bytes, up to the limit; empty for anything that is not a regular file (a link
// put in its place meanwhile is not followed).
std::string ReadBounded(const std::string& path, std::int64_t limit = kFileReadLimit) {
  std::string content;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return content;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    content.resize(static_cast<size_t>(std::min<std::int64_t>(st.st_size, limit)));
    size_t got = 0;
    while (got < content.size()) {
      ssize_t n = read(fd, content.data() + got, content.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    content.resize(got);
  }
  close(fd);
  return content;
}

// By the name as the server types it; a name it does not know by the first bytes.
Kind KindOf(const std::string& name, const std::string& path) {
  std::string_view type = webserver::ContentTypeByName(name);
  if (type.empty()) {
    std::string head = ReadBounded(path, webserver::kSniffLength);
    type = webserver::SniffContentType(head);
  }
  if (type.starts_with("text/html") || type.starts_with("application/xhtml")) return Kind::kHtml;
  if (type.starts_with("text/css")) return Kind::kCss;
  return Kind::kOther;
}

// The regular files under `www`, in name order, so that the report is the same for the same
// copy. Links are never followed: neither into a linked folder nor to a linked file.
std::vector<fs::path> FilesOf(const std::string& www) {
  std::vector<fs::path> files;
  std::error_code error;
  fs::recursive_directory_iterator it(www, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code status_error;
    if (it->is_symlink(status_error) || !it->is_regular_file(status_error)) continue;
    files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class Checker {
 public:
  explicit Checker(const std::string& www) : copy_(www) {}

  void CheckHtml(const std::string& relative, const std::string& content) {
    ++result_.pages_checked;
    PageReferences refs = ScanHtml(content);
    const std::string page = PageRequest(relative);
    const std::string base = ResolveBase(refs.base, page, copy_.host());
    for (const Reference& ref : refs.references)
      Check(relative, base, ref.value, ref.found_in, ref.navigation);
  }

  void CheckCss(const std::string& relative, const std::string& content) {
    ++result_.style_sheets_checked;
    const std::string sheet = PageRequest(relative);
    for (const CssReference& ref : ScanCss(content)) {
      const std::string where = std::string(ref.import ? "style sheet @import" : "style sheet") +
                                " line " + std::to_string(ref.line);
      Check(relative, sheet, ref.value, where, false);
    }
  }

  CheckResult Finish() {
    result_.checked = copy_.usable();
    return std::move(result_);
  }

 private:
  void Check(const std::string& page, const std::string& base, const std::string& value,
             const std::string& where, bool navigation) {
    Resolved resolved = Resolve(value, base, copy_.host());
    switch (resolved.target) {
      case Target::kIgnored:
        return;
      case Target::kOtherHost:
        // A link out of the site is fine; a resource from elsewhere leaves the copy incomplete.
        if (navigation) return;
        [[fallthrough]];
      case Target::kSiteOnline:
        result_.live.push_back({page, value, "", resolved.address, where});
        return;
      case Target::kCopy:
        break;
    }
    ServedCopy::Answer answer = copy_.Serve(resolved.request);
    if (answer.found) return;
    std::string address = copy_.OriginalAddress(resolved.request);
    if (recaptured_.insert(address).second) result_.recapture.push_back(address);
    result_.missing.push_back({page, value, answer.path, std::move(address), where});
  }

  ServedCopy copy_;
  CheckResult result_;
  std::unordered_set<std::string> recaptured_;
};

}  // namespace

CheckResult CheckCopy(const std::string& www) {
  Checker checker(www);
  for (const fs::path& file : FilesOf(www)) {
    const std::string path = file.string();
    const std::string relative = file.lexically_relative(www).generic_string();
    const Kind kind = KindOf(file.filename().string(), path);
    if (kind == Kind::kOther) continue;
    const std::string content = ReadBounded(path);
    if (kind == Kind::kHtml)
      checker.CheckHtml(relative, content);
    else
      checker.CheckCss(relative, content);
  }
  return checker.Finish();
}

}  // namespace lanzhou::report
