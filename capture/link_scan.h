// The one-pass engine behind LinkRewriter: every replacement form is found in a single scan of
// the content, with the result of applying the forms one whole pass after the other.
//
// Every form holds "//" (the scheme forms in "://", the protocol-relative ones at their start),
// and a replacement only ever writes "/", so a form can occur only around a "//" of the content
// or around a "/" that a replacement wrote. The scan therefore looks at "//" only (memchr for
// "/"), and at each one checks the forms anchored there: a "site" with its candidate matches.
//
// A site whose candidates touch no other site's, and whose winning replacement (the first form
// in order that matches there) writes a "/" that neither meets another "/" nor ends a later
// host form, is decided on its own: that replacement, and nothing else, is what the ordered
// passes do there. Sites that interact (touching or overlapping candidates, a replacement that
// brings "/" next to "/" or completes a later form) form a cluster, whose zone is resolved by
// applying the forms by priority inside it, and widened until no replacement falls near its
// edges, so that nothing outside can see what happened inside.
#ifndef CAPTURE_LINK_SCAN_H_
#define CAPTURE_LINK_SCAN_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runtime/text.h"

namespace lanzhou {

// One form: its bytes, and whether it counts only where a link may begin.
struct LinkForm {
  Text bytes;
  bool at_link_start = false;
};

// Whether a protocol-relative link may begin after `before` (-1: the start of the content):
// at the start, or after a blank, a quote, "=", "(", "," or ">".
bool StartsLink(int before);

// How much content a round takes at least, and how much decided content stays held back for
// a zone to grow into (0: a bound from the longest form). Tests make both small, so that rounds
// and hold-backs end everywhere in short content.
struct LinkScanLimits {
  size_t round_size = 64 * 1024;
  size_t hold_back = 0;
};

class LinkScan {
 public:
  // `forms` in priority order; each must hold "//". `host` is the host inside the forms: when
  // it is not empty and holds no "/", sites are decided on their own wherever they can be.
  LinkScan(std::vector<LinkForm> forms, const Text& host, LinkScanLimits limits = {});

  // Appends to `out` what is decided of the result; Finish appends the rest.
  void Feed(std::span<const std::uint8_t> piece, Bytes& out);
  void Finish(Bytes& out);

 private:
  struct Form {
    Text bytes;
    size_t anchor = 0;  // where its first "//" lies
    int before_anchor;  // its byte before the anchor, or -1
    bool at_link_start;
    bool ends_with_host;  // ends in host + "/": a "/" written just after the host completes it
    // Its first (up to) eight bytes as one word, and the mask of those it has.
    std::uint64_t head = 0, head_mask = 0;
  };
  // A "//" with the forms that match around it.
  struct Site {
    size_t at = 0;
    size_t lo = 0, hi = 0;  // from where a form anchored here may start to its last candidate end
    int winner = -1;        // the first form in order that matches, or -1
    size_t win_lo = 0, win_hi = 0;
    bool open = false;   // a candidate may run past the end of what has arrived
    bool alone = false;  // StandsAlone, and no other site's candidates touch its own
  };
  // A decided part of the content: the span [lo, hi) of the original becomes "/" or
  // `out_size` bytes of zone_out_ from `out_at`. [claim_lo, claim_hi) holds every candidate
  // of its sites: a zone stays outside its neighbours' claims unless it grows into them.
  static constexpr size_t kSlashOnly = ~size_t{0};
  struct Region {
    size_t claim_lo = 0, claim_hi = 0;
    size_t lo = 0, hi = 0;
    size_t out_at = 0;
    size_t out_size = kSlashOnly;
  };

  // Decides what it can of `content` (the content after before_pending_), appends it to
  // `out` and gives how many bytes of `content` that was.
  size_t Round(std::span<const std::uint8_t> content, bool last, Bytes& out);
  void FindSites(bool last);
  bool Examine(size_t at, bool last, Site& site) const;
  bool ExamineRemembered(size_t at, bool last, Site& site);
  int ByteBefore(size_t at) const { return at > 0 ? d_[at - 1] : before_pending_; }
  bool StandsAlone(const Site& site) const;
  // Resolves the cluster of sites from `first` in a zone, setting `next` to the first site
  // after it; false (with undecided_from_ set) when the zone needs content still to come.
  bool ResolveZone(size_t first, size_t& next, bool last);
  // Applies the forms by priority to the zone [lo, hi); false (with `widen_left` or
  // `widen_right` set) when a replacement comes near an edge that content lies beyond.
  bool ApplyInZone(size_t lo, size_t hi, bool last, Bytes& result, bool& widen_left,
                   bool& widen_right) const;
  size_t EmitPoint(size_t undecided) const;

  std::vector<Form> forms_;
  // The forms by their byte before the "//" (256: none), in priority order.
  std::array<std::vector<size_t>, 257> by_byte_before_;
  Text host_;
  bool sites_decide_alone_ = false;
  size_t longest_ = 0;      // the longest form
  size_t reach_left_ = 0;   // the most bytes a form has before its anchor, plus the link start
  size_t reach_right_ = 0;  // the most bytes a form has from its anchor on
  size_t margin_ = 0;       // how far a zone's replacements keep from its edges
  size_t hold_back_ = 0;    // how much decided content stays for a later zone to widen into
  size_t round_size_ = 0;
  size_t next_round_ = 0;

  // What Examine found at recent sites. Every form anchored at a site lies in its window,
  // from reach_left_ bytes before its "//" (the byte a link start looks at included) to
  // reach_right_ bytes from it; Examine's verdict depends only on the bytes of the window that
  // its comparisons reach (up to each form's first differing byte). Another site whose window
  // begins with those `extent` bytes has the same verdict. Offsets are from the window's
  // start; windows are kept when they are at most 32 bytes long.
  static constexpr size_t kWindowSize = 32;
  struct Verdict {
    std::array<std::uint8_t, kWindowSize> bytes{};
    size_t extent = 0;  // 0: nothing kept
    bool any = false;
    int winner = -1;
    size_t win_lo = 0, win_hi = 0, hi = 0;
  };
  // Two ways of 32 places; a new verdict takes the place of the older one of its pair.
  std::array<Verdict, 64> verdicts_;
  std::array<std::uint8_t, 32> older_of_pair_{};
  bool keep_verdicts_ = false;
  // How many bytes of the window of the "//" at `at` Examine's comparisons reach.
  size_t ExtentOf(size_t at) const;

  Bytes pending_;                    // the original content not yet emitted
  int before_pending_ = -1;          // the byte before it, -1 at the start of the content
  const std::uint8_t* d_ = nullptr;  // the content of the current round
  size_t n_ = 0;
  std::vector<Site> sites_;
  std::vector<Region> regions_;
  Bytes zone_out_;
  size_t undecided_from_ = 0;
};

}  // namespace lanzhou

#endif  // CAPTURE_LINK_SCAN_H_
