#include "capture/site_transfer.h"

#include <string>
#include <vector>

#include "capture/tree_copy.h"
#include "runtime/background_deletion.h"
#include "runtime/entry_rename.h"
#include "runtime/files.h"
#include "runtime/process.h"

namespace lanzhou {
namespace {

constexpr char kLeftoverMark[] = "~lanzhou-";
constexpr char kNewMark[] = "~lanzhou-new-";
constexpr char kOldMark[] = "~lanzhou-old-";

bool Stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

enum class Gathered { kMoved, kCopied, kFailed, kStopped };

// Brings the capture's tree to `sibling`: renamed where it can be, else copied.
Gathered GatherBeside(const SiteTransfer& transfer, const Text& sibling) {
  if (transfer.method == TransferMethod::kMoveWherePossible &&
      RenameEntry(transfer.capture, sibling) == RenameOutcome::kDone) {
    return Gathered::kMoved;
  }
  if (CopyTree(transfer.capture, sibling, false, transfer.stop)) return Gathered::kCopied;
  DeleteFolder(sibling);
  return Stopped(transfer.stop) ? Gathered::kStopped : Gathered::kFailed;
}

// Puts `sibling` at `site`; the previous copy goes, deleted in the background (the caller has
// the new copy to check meanwhile). False, with `site` as it was, when the new tree could not
// take its place.
bool SwapIn(const Text& sibling, const Text& site, const Text& aside) {
  if (!FileExists(site)) return RenameEntry(sibling, site) == RenameOutcome::kDone;
  RenameOutcome exchanged = ExchangeEntries(sibling, site);
  if (exchanged == RenameOutcome::kDone) {
    DeleteFolderInBackground(sibling);  // the previous copy, now under the sibling's name
    return true;
  }
  if (exchanged != RenameOutcome::kUnsupported) return false;
  if (RenameEntry(site, aside) != RenameOutcome::kDone) return false;
  if (RenameEntry(sibling, site) != RenameOutcome::kDone) {
    RenameEntry(aside, site);
    return false;
  }
  DeleteFolderInBackground(aside);
  return true;
}

// The process id at the end of a leftover's name after `mark`; 0 when the rest is no number.
int PidAfter(const Text& name, std::string_view mark) {
  if (name.size() <= mark.size() || name.compare(0, mark.size(), mark) != 0) return 0;
  int pid = 0;
  for (size_t i = mark.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || pid > 99999999) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

// The names that start with the site folder's name and our mark, in the site's folder.
std::vector<Text> LeftoverNames(const Text& site) {
  std::vector<Text> names;
  FileSearch search;
  for (Text name = FindFileEntry(ConcatText({site, kLeftoverMark, "*"}), kFilterFolders, search);
       !name.empty(); name = FindFileEntry("", kFilterFolders, search)) {
    names.push_back(name);
  }
  CloseFileSearch(search);
  return names;
}

// The last path segment of `site`.
Text NameOf(const Text& site) {
  const size_t slash = site.find_last_of("\\/");
  return slash == Text::npos ? site : site.substr(slash + 1);
}

bool IsAbandoned(int pid) { return pid > 0 && (pid == OwnProcessId() || !ProcessExists(pid)); }

}  // namespace

Text NewSiblingOf(const Text& site, int pid) {
  return ConcatText({site, kNewMark, std::to_string(pid)});
}

Text OldSiblingOf(const Text& site, int pid) {
  return ConcatText({site, kOldMark, std::to_string(pid)});
}

void SweepTransferLeftovers(const Text& site) {
  // Our own leftovers count as abandoned: a previous copy still being deleted is not one.
  WaitForBackgroundDeletions();
  const Text name = NameOf(site);
  const Text folder = site.substr(0, site.size() - name.size());
  const Text new_mark = ConcatText({name, kNewMark}), old_mark = ConcatText({name, kOldMark});
  for (const Text& leftover : LeftoverNames(site)) {
    const Text path = ConcatText({folder, leftover});
    if (!IsRealFolder(path)) continue;
    if (IsAbandoned(PidAfter(leftover, new_mark))) {
      DeleteFolder(path);
    } else if (IsAbandoned(PidAfter(leftover, old_mark))) {
      // The previous copy had stepped aside when the transfer was cut off.
      if (FileExists(site) || RenameEntry(path, site) != RenameOutcome::kDone) DeleteFolder(path);
    }
  }
}

TransferOutcome TransferCaptureToSite(const SiteTransfer& transfer) {
  SweepTransferLeftovers(transfer.site);
  if (FileExists(transfer.site) && !IsRealFolder(transfer.site)) {
    return TransferOutcome::kSiteRefused;
  }
  const Text sibling = NewSiblingOf(transfer.site, OwnProcessId());
  if (FileExists(sibling)) return TransferOutcome::kNotPlaced;  // one the sweep could not remove
  const Gathered gathered = GatherBeside(transfer, sibling);
  if (gathered == Gathered::kStopped) return TransferOutcome::kStopped;
  if (gathered == Gathered::kFailed) return TransferOutcome::kNotPlaced;
  if (!SwapIn(sibling, transfer.site, OldSiblingOf(transfer.site, OwnProcessId()))) {
    if (gathered == Gathered::kMoved) {
      RenameEntry(sibling, transfer.capture);  // the capture folder as it was
    } else {
      DeleteFolder(sibling);
    }
    return TransferOutcome::kNotPlaced;
  }
  if (gathered == Gathered::kCopied) DeleteFolder(transfer.capture);
  return TransferOutcome::kPlaced;
}

}  // namespace lanzhou
