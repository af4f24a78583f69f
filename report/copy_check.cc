#include "report/copy_check.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "report/css_references.h"
#include "report/html_references.h"
#include "report/scanned_files.h"
#include "report/served_copy.h"
#include "report/string_table.h"

namespace lanzhou::report {
namespace {

namespace fs = std::filesystem;

// What a walk of `www` finds: its regular files in name order (so that the report is the same
// for the same copy), and every entry and link by relative path. Links are never followed:
// neither into a linked folder nor to a linked file.
struct Listing {
  std::vector<fs::path> files;
  std::unordered_set<std::string> entries;
  std::unordered_set<std::string> links;
};

Listing ListCopy(const std::string& www) {
  Listing listing;
  std::error_code error;
  fs::recursive_directory_iterator it(www, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code status_error;
    std::string relative = it->path().lexically_relative(www).generic_string();
    const bool link = it->is_symlink(status_error);
    if (link) listing.links.insert(relative);
    if (!link && it->is_regular_file(status_error)) listing.files.push_back(it->path());
    listing.entries.insert(std::move(relative));
  }
  std::sort(listing.files.begin(), listing.files.end());
  return listing;
}

class Checker {
 public:
  Checker(const std::string& www, const StatusLookup& status_at_capture)
      : copy_(www), status_at_capture_(status_at_capture) {}

  // Resolves a file's references, on a scanning thread: reads only the site's host, which
  // no thread changes.
  void Prepare(ScannedFile& file) const {
    const std::string request = PageRequest(file.relative);
    const std::string base = file.html ? ResolveBase(file.base, request, copy_.host()) : request;
    file.resolved.reserve(file.references.size());
    for (const Reference& ref : file.references) {
      ResolvedReference r{Resolve(ref.value, base, copy_.host())};
      if (r.resolved.target == Target::kCopy)
        r.hash = StringTable::Hash(r.resolved.request);
      else if (r.resolved.target != Target::kIgnored)
        r.hash = StringTable::Hash(r.resolved.address);
      file.resolved.push_back(std::move(r));
    }
  }

  void CheckFile(ScannedFile& file) {
    ++file_;
    if (file.html) {
      ++result_.pages_checked;
      result_.pages.push_back(file.relative);
    } else {
      ++result_.style_sheets_checked;
    }
    for (size_t i = 0; i < file.references.size() && i < file.resolved.size(); ++i) {
      const Reference& ref = file.references[i];
      Check(file.relative, ref, file.resolved[i], {ref.where, ref.line});
    }
  }

  void SetListing(std::unordered_set<std::string> entries, std::unordered_set<std::string> links) {
    copy_.SetListing(std::move(entries), std::move(links));
  }

  CheckResult Finish() {
    CopyTallies(verdicts_, result_.missing);
    CopyTallies(live_index_, result_.live);
    result_.recapture.reserve(recapture_.size());
    for (auto& entry : recapture_.Release()) result_.recapture.push_back(std::move(entry.key));
    result_.checked = copy_.usable();
    return std::move(result_);
  }

 private:
  // Where a reference was found; written out ("<img src> line 4") only for a finding.
  struct Where {
    std::string_view what;
    int line;
    std::string FoundIn() const { return report::FoundIn(what, line); }
  };

  void Check(const std::string& page, const Reference& ref, ResolvedReference& r,
             const Where& where) {
    Resolved& resolved = r.resolved;
    switch (resolved.target) {
      case Target::kIgnored:
        return;
      case Target::kOtherHost:
        // A link out of the site is fine; a resource from elsewhere leaves the copy incomplete.
        if (ref.navigation) return;
        [[fallthrough]];
      case Target::kSiteOnline:
        CheckLive(page, ref.value, std::move(resolved.address), r.hash, where);
        return;
      case Target::kCopy:
        break;
    }
    auto [verdict, added] =
        verdicts_.TryAdd(std::move(resolved.request), r.hash, Tally{kFound, file_});
    if (added) {
      verdict.value.finding = FirstMiss(verdict.key, page, ref.value, where);
    } else if (verdict.value.finding != kFound) {
      CountAgain(verdict.value, where);
    }
  }

  void CheckLive(const std::string& page, const std::string& value, std::string address,
                 std::uint64_t hash, const Where& where) {
    auto [entry, added] =
        live_index_.TryAdd(std::move(address), hash, Tally{result_.live.size(), file_});
    if (!added) {
      CountAgain(entry.value, where);
      return;
    }
    result_.live.push_back(
        {page, value, "", entry.key, where.FoundIn(), StatusAtCapture(entry.key)});
  }

  // What is counted of a finding while the files are read; kept beside its request or
  // address in the table (where a later reference finds it at no extra cost) and copied
  // into the finding at the end.
  struct Tally {
    size_t finding;  // its index in result_.missing or result_.live; kFound for a request found
    int last_file;   // the last file that named it
    size_t references = 1;
    size_t pages = 1;
    bool loaded_later = false;
  };

  // A later reference to what a finding names: counted, with its file once.
  void CountAgain(Tally& tally, const Where& where) const {
    ++tally.references;
    if (tally.last_file != file_) {
      ++tally.pages;
      tally.last_file = file_;
    }
    if (!tally.loaded_later && !IsFollowedLink(where.what)) tally.loaded_later = true;
  }

  static void CopyTallies(const BasicStringTable<Tally>& table, std::vector<Finding>& findings) {
    for (const auto& entry : table.entries()) {
      const Tally& tally = entry.value;
      if (tally.finding == kFound) continue;
      Finding& finding = findings[tally.finding];
      finding.references = tally.references;
      finding.pages = tally.pages;
      finding.loaded_later = tally.loaded_later;
    }
  }

  std::string StatusAtCapture(const std::string& address) const {
    return status_at_capture_ ? status_at_capture_(address) : std::string();
  }

  // Asks the copy for a request seen for the first time; when it is missing, records the
  // finding, puts its address into the recapture list unless it is there already, and gives
  // the finding's index.
  size_t FirstMiss(const std::string& request, const std::string& page, const std::string& value,
                   const Where& where) {
    ServedCopy::Answer answer = copy_.Serve(request);
    if (answer.found) return kFound;
    std::string address = copy_.OriginalAddress(request);
    std::string status = StatusAtCapture(address);
    result_.missing.push_back({page, value, std::move(answer.path), std::move(address),
                               where.FoundIn(), std::move(status)});
    // Different requests may stand for one address: it is listed once.
    recapture_.TryAdd(result_.missing.back().address, 0);
    return result_.missing.size() - 1;
  }

  static constexpr size_t kFound = static_cast<size_t>(-1);

  ServedCopy copy_;
  const StatusLookup& status_at_capture_;
  CheckResult result_;
  int file_ = 0;  // the serial number of the page or style sheet being checked
  // Per distinct request: kFound, or its finding in result_.missing, counted.
  BasicStringTable<Tally> verdicts_;
  BasicStringTable<Tally> live_index_;  // per distinct live address: its finding, counted
  StringTable recapture_;  // the addresses of what is missing, once each, in the order found
};

}  // namespace

bool IsFollowedLink(std::string_view found_in) {
  return found_in.starts_with("<a href>") || found_in.starts_with("<area href>");
}

CheckResult CheckCopy(const std::string& www, const StatusLookup& status_at_capture) {
  Checker checker(www, status_at_capture);
  Listing listing = ListCopy(www);
  checker.SetListing(std::move(listing.entries), std::move(listing.links));
  ForEachScannedFile(
      listing.files, www, kFileReadLimit, [&checker](ScannedFile& file) { checker.Prepare(file); },
      [&checker](ScannedFile& file) { checker.CheckFile(file); });
  return checker.Finish();
}

}  // namespace lanzhou::report
