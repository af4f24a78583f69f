// Putting a finished capture in the site folder's place. At every moment the site folder is
// either the previous copy whole or the new one whole: the new tree is made ready beside it,
// under a name of its own in the same folder, and then takes the site folder's name in one
// rename (an exchange where the file system has one; else the previous copy steps aside
// first and is put back when the new one cannot take its place). Where the capture folder
// and the site folder share a file system the capture folder itself is renamed into place;
// elsewhere, or where the rename is refused, its files are copied, as they always were.
#ifndef CAPTURE_SITE_TRANSFER_H_
#define CAPTURE_SITE_TRANSFER_H_

#include <atomic>

#include "runtime/text.h"

namespace lanzhou {

enum class TransferMethod {
  kMoveWherePossible,
  kCopy,  // always copy, as on another file system
};

struct SiteTransfer {
  Text capture;  // the capture folder, platform path without a trailing "\"
  Text site;     // the site folder (run directory + "\WWW")
  // Polled between files while copying; null: never stop.
  const std::atomic<bool>* stop = nullptr;
  TransferMethod method = TransferMethod::kMoveWherePossible;
};

enum class TransferOutcome {
  kPlaced,       // the site folder is the capture, whole; the capture folder is gone
  kSiteRefused,  // a link, file or anything but a real folder stands at the site folder's
                 // path: it is neither followed nor touched, the capture folder stays
  kNotPlaced,    // the copy or the rename failed: the previous site folder, the capture
                 // folder stays
  kStopped,      // the stop came during the copy: as kNotPlaced
};

// Replaces the site folder by the capture, after sweeping what an interrupted transfer left
// (SweepTransferLeftovers). The previous copy is deleted in the background: once
// WaitForBackgroundDeletions (runtime/background_deletion.h) returns, no folder of its own is
// left beside the site folder.
TransferOutcome TransferCaptureToSite(const SiteTransfer& transfer);

// Removes what interrupted transfers left beside `site`: the folders named as NewSiblingOf
// and OldSiblingOf name them, whose process no longer runs (or is this one). An old copy that
// had stepped aside is put back when nothing stands at `site`. Entries of those names that
// are no real folder (a link, a file) are not ours and are left alone; no link is followed.
void SweepTransferLeftovers(const Text& site);

// The names beside `site` under which process `pid` builds the new tree and, without an
// exchange, sets the previous copy aside: site + "~lanzhou-new-" / "~lanzhou-old-" + pid.
Text NewSiblingOf(const Text& site, int pid);
Text OldSiblingOf(const Text& site, int pid);

}  // namespace lanzhou

#endif  // CAPTURE_SITE_TRANSFER_H_
