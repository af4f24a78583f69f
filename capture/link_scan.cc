#include "capture/link_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lanzhou {
namespace {

constexpr std::uint8_t kSlash = '/';

// Asks for the content some way ahead of `at`, where the search will be soon. A large file
// comes from memory, not from the processor's caches, and the search reads it faster than the
// processor's own guesses bring it in. A prefetch never faults, so the address may lie past
// the content; it is formed as a number, not as a pointer past the end.
void PrefetchAhead(const std::uint8_t* at) {
  constexpr std::uintptr_t kAhead = 2048;
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(at) + kAhead));
}

size_t Below(size_t value, size_t by) { return value > by ? value - by : 0; }

// The first "//" at or after `i`, or `n`. Content has many lone "/" (closing tags, paths), so
// thirty-two places are looked at together, as a mask of their "/" (and of the byte after
// them), rather than stopping at every "/".
size_t NextDoubleSlashSse2(const std::uint8_t* d, size_t i, size_t n) {
#if defined(__SSE2__)
  const __m128i slash = _mm_set1_epi8(static_cast<char>(kSlash));
  auto slashes = [&](size_t at) -> std::uint64_t {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, slash)));
  };
  for (; i + 33 <= n; i += 32) {
    PrefetchAhead(d + i);
    const std::uint64_t mask =
        slashes(i) | slashes(i + 16) << 16 | std::uint64_t{d[i + 32] == kSlash} << 32;
    const std::uint64_t pairs = mask & (mask >> 1);
    if (pairs != 0) return i + __builtin_ctzll(pairs);
  }
#endif
  for (; i + 1 < n; ++i) {
    if (d[i] == kSlash && d[i + 1] == kSlash) return i;
  }
  return n;
}

#if defined(__x86_64__)
// The same, sixty-four places at a time, where the processor has AVX2: the scan spends most
// of its time here, between one link and the next.
__attribute__((target("avx2"))) size_t NextDoubleSlashAvx2(const std::uint8_t* d, size_t i,
                                                           size_t n) {
  const __m256i slash = _mm256_set1_epi8(static_cast<char>(kSlash));
  for (; i + 65 <= n; i += 64) {
    PrefetchAhead(d + i);
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i + 32));
    const std::uint64_t mask =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, slash))) |
        std::uint64_t{
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, slash)))}
            << 32;
    const std::uint64_t next = mask >> 1 | std::uint64_t{d[i + 64] == kSlash} << 63;
    const std::uint64_t pairs = mask & next;
    if (pairs != 0) return i + __builtin_ctzll(pairs);
  }
  return NextDoubleSlashSse2(d, i, n);
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

size_t NextDoubleSlash(const std::uint8_t* d, size_t i, size_t n) {
#if defined(__x86_64__)
  if (kHasAvx2) return NextDoubleSlashAvx2(d, i, n);
#endif
  return NextDoubleSlashSse2(d, i, n);
}

// Whether the first `size` of the 32 bytes at `a` and at `b` are the same.
bool SameStart(const std::uint8_t* a, const std::uint8_t* b, size_t size) {
#if defined(__SSE2__)
  auto same = [&](size_t at) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
  };
  const std::uint32_t wanted = size >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << size) - 1;
  return ((same(0) | same(16) << 16) & wanted) == wanted;
#else
  return std::memcmp(a, b, size) == 0;
#endif
}

}  // namespace

bool StartsLink(int before) {
  return before < 0 || std::string_view(" \t\r\n\f\"'`=(,>").find(static_cast<char>(before)) !=
                           std::string_view::npos;
}

LinkScan::LinkScan(std::vector<LinkForm> forms, const Text& host, LinkScanLimits limits)
    : host_(host), round_size_(std::max<size_t>(1, limits.round_size)) {
  for (LinkForm& f : forms) {
    Form form;
    form.anchor = f.bytes.find("//");
    form.before_anchor = form.anchor > 0 ? static_cast<std::uint8_t>(f.bytes[form.anchor - 1]) : -1;
    form.at_link_start = f.at_link_start;
    form.ends_with_host = !host.empty() && f.bytes.size() > host.size() &&
                          f.bytes.compare(f.bytes.size() - host.size() - 1, host.size(), host) == 0;
    longest_ = std::max(longest_, f.bytes.size());
    reach_left_ = std::max(reach_left_, form.anchor + 1);
    reach_right_ = std::max(reach_right_, f.bytes.size() - form.anchor);
    const size_t head = std::min<size_t>(8, f.bytes.size());
    std::memcpy(&form.head, f.bytes.data(), head);
    std::memset(&form.head_mask, 0xff, head);
    form.bytes = std::move(f.bytes);
    by_byte_before_[form.before_anchor >= 0 ? form.before_anchor : 256].push_back(forms_.size());
    forms_.push_back(std::move(form));
  }
  // With a host of its own characters, a form holds "/" only in its "//" and at its end, which
  // is what deciding a site alone relies on (see StandsAlone).
  sites_decide_alone_ = !host.empty() && host.find('/') == Text::npos;
  margin_ = 2 * longest_ + 2;
  // A replacement can bring about a match of a later form only, so a chain of them is at most
  // as long as the forms are many; each link of it reaches back at most a form's length.
  hold_back_ = limits.hold_back > 0 ? limits.hold_back : 32 * margin_ + 1024;
  keep_verdicts_ = reach_left_ + reach_right_ <= kWindowSize;
  next_round_ = round_size_;
}

void LinkScan::Feed(std::span<const std::uint8_t> piece, Bytes& out) {
  if (pending_.size() + piece.size() < next_round_) {
    pending_.insert(pending_.end(), piece.begin(), piece.end());
    return;
  }
  // The held-back content and the head of the piece are decided together; once what is left
  // lies wholly in the piece, the rest of the piece is scanned where it is, not copied.
  const size_t held = pending_.size();
  const size_t stitch = std::min(piece.size(), hold_back_ + 4 * margin_ + 4096);
  pending_.insert(pending_.end(), piece.begin(), piece.begin() + stitch);
  const size_t x = Round(pending_, false, out);
  const std::span<const std::uint8_t> rest = piece.subspan(stitch);
  if (x >= held && !rest.empty()) {
    const std::span<const std::uint8_t> view = piece.subspan(x - held);
    const size_t y = Round(view, false, out);
    pending_.assign(view.begin() + y, view.end());
  } else {
    pending_.erase(pending_.begin(), pending_.begin() + x);
    pending_.insert(pending_.end(), rest.begin(), rest.end());
    if (!rest.empty())
      pending_.erase(pending_.begin(), pending_.begin() + Round(pending_, false, out));
  }
  // A cluster that keeps growing is examined again only once the content has doubled.
  next_round_ = std::max(round_size_, 2 * pending_.size());
}

void LinkScan::Finish(Bytes& out) {
  Round(pending_, true, out);
  pending_.clear();
  before_pending_ = -1;
  next_round_ = round_size_;
}

// The candidates of the "//" at `at`: false when none matches there and none may yet.
bool LinkScan::Examine(size_t at, bool last, Site& site) const {
  const std::uint8_t* d = d_;
  const size_t n = n_;
  site = Site{};
  site.at = at;
  bool any = false;
  // Only the forms whose byte before the "//" is the content's can match here.
  const std::vector<size_t>* lists[2] = {at > 0 ? &by_byte_before_[d[at - 1]] : nullptr,
                                         &by_byte_before_[256]};
  for (const std::vector<size_t>* list : lists) {
    if (list == nullptr) continue;
    for (size_t k : *list) {
      const Form& f = forms_[k];
      if (at < f.anchor) continue;
      const size_t s = at - f.anchor;
      const size_t length = f.bytes.size();
      if (s + 8 <= n) {
        // Most forms differ from the content in their first eight bytes: one comparison.
        std::uint64_t word;
        std::memcpy(&word, d + s, 8);
        if ((word & f.head_mask) != f.head) continue;
      } else if (d[s] != static_cast<std::uint8_t>(f.bytes[0])) {
        continue;
      }
      if (f.at_link_start && !StartsLink(ByteBefore(s))) continue;
      if (s + length > n) {
        // What has arrived may begin this form: the rest decides.
        if (!last && std::memcmp(d + s, f.bytes.data(), n - s) == 0) site.open = any = true;
        continue;
      }
      if (length > 8 && std::memcmp(d + s + 8, f.bytes.data() + 8, length - 8) != 0) continue;
      if (length <= 8 && s + 8 > n && std::memcmp(d + s, f.bytes.data(), length) != 0) continue;
      site.hi = std::max(site.hi, s + length);
      any = true;
      if (site.winner < 0 || static_cast<int>(k) < site.winner) {
        site.winner = static_cast<int>(k);
        site.win_lo = s;
        site.win_hi = s + length;
      }
    }
  }
  // A site claims from the earliest place any form anchored at it could start: so claims
  // begin in the order of the sites, and a site touches a cluster before it only if the
  // next site does.
  site.lo = Below(at, reach_left_ - 1);
  if (site.open) site.hi = n;
  return any;
}

size_t LinkScan::ExtentOf(size_t at) const {
  const size_t start = at - reach_left_;
  size_t end = at + 2;
  for (const Form& f : forms_) {
    if (at < f.anchor) continue;
    const size_t s = at - f.anchor;
    size_t i = 0;
    while (i < f.bytes.size() && d_[s + i] == static_cast<std::uint8_t>(f.bytes[i])) ++i;
    end = std::max(end, s + std::min(i + 1, f.bytes.size()));
  }
  return end - start;
}

// Examine, with the verdicts of recent sites kept (see Verdict). Links into a site repeat
// their first bytes ("http://www.site.com/" and a few others), so that most sites are decided
// by one comparison of their window with an earlier one.
bool LinkScan::ExamineRemembered(size_t at, bool last, Site& site) {
  if (!keep_verdicts_ || at < reach_left_ || at - reach_left_ + kWindowSize > n_)
    return Examine(at, last, site);
  const size_t start = at - reach_left_;
  const std::uint8_t* window = d_ + start;
  // The window's first eight bytes (those before the "//", which every comparison reaches,
  // and what follows) and the byte after the "//" choose the verdict's place. They are read
  // as one word: pieces of a word written one by one and read whole would stall the read.
  std::uint64_t lead;
  std::memcpy(&lead, window, 8);
  lead ^= std::uint64_t{d_[at + 2]} << 56;
  std::uint64_t mixed = (lead ^ (lead >> 29)) * 0x9E3779B97F4A7C15ull;
  const size_t pair = (mixed ^ (mixed >> 32)) & (older_of_pair_.size() - 1);
  for (size_t way = 0; way < 2; ++way) {
    const Verdict& verdict = verdicts_[2 * pair + way];
    if (verdict.extent == 0 || !SameStart(verdict.bytes.data(), window, verdict.extent)) continue;
    older_of_pair_[pair] = static_cast<std::uint8_t>(1 - way);
    site = Site{};
    site.at = at;
    site.lo = Below(at, reach_left_ - 1);
    site.winner = verdict.winner;
    if (verdict.winner >= 0) {
      site.win_lo = start + verdict.win_lo;
      site.win_hi = start + verdict.win_hi;
    }
    if (verdict.any) site.hi = start + verdict.hi;
    return verdict.any;
  }
  // Within the window nothing is open: every form anchored here ends before the content does.
  const bool any = Examine(at, last, site);
  Verdict& verdict = verdicts_[2 * pair + older_of_pair_[pair]];
  older_of_pair_[pair] ^= 1;
  verdict.extent = ExtentOf(at);
  std::memcpy(verdict.bytes.data(), window, kWindowSize);
  verdict.any = any;
  verdict.winner = site.winner;
  verdict.win_lo = site.winner >= 0 ? site.win_lo - start : 0;
  verdict.win_hi = site.winner >= 0 ? site.win_hi - start : 0;
  verdict.hi = any ? site.hi - start : 0;
  return any;
}

void LinkScan::FindSites(bool last) {
  sites_.clear();
  const std::uint8_t* d = d_;
  const size_t n = n_;
  Site site;
  for (size_t at = NextDoubleSlash(d, 0, n); at < n; at = NextDoubleSlash(d, at + 1, n)) {
    if (!ExamineRemembered(at, last, site)) continue;
    // Decided here, while its bytes are at hand; a site whose candidates the next one's
    // touch belongs to a cluster after all.
    site.alone = StandsAlone(site);
    if (!sites_.empty() && sites_.back().hi >= site.lo) sites_.back().alone = false;
    sites_.push_back(site);
  }
  // A "/" at the very end may begin a "//" with the next piece.
  if (!last && n > 0 && d[n - 1] == kSlash) {
    site = Site{};
    site.at = n - 1;
    site.open = true;
    site.lo = Below(n - 1, reach_left_);
    site.hi = n;
    if (!sites_.empty() && sites_.back().hi >= site.lo) sites_.back().alone = false;
    sites_.push_back(site);
  }
}

// Whether the site's winning replacement is all that the ordered passes do around it. The
// ordered passes run the forms before the winner without a match here (the winner is the first
// that matches), the winner's pass replaces its span by "/", and the forms after it find
// nothing more: every match needs a "//", and the written "/" makes none unless a "/" stands
// just before or after the span; nor does it end a later host form (the only other "/" a form
// holds is its last byte, after the host).
bool LinkScan::StandsAlone(const Site& site) const {
  if (!sites_decide_alone_ || site.winner < 0 || site.open) return false;
  const std::uint8_t* d = d_;
  const size_t s = site.win_lo, e = site.win_hi;
  if (ByteBefore(s) == kSlash || (e < n_ && d[e] == kSlash)) return false;
  const size_t host = host_.size();
  if (s < host || d[s - 1] != static_cast<std::uint8_t>(host_.back()) ||
      std::memcmp(d + s - host, host_.data(), host) != 0)
    return true;
  for (size_t k = site.winner + 1; k < forms_.size(); ++k) {
    const Form& f = forms_[k];
    const size_t head = f.bytes.size() - 1;
    if (f.ends_with_host && s >= head && std::memcmp(d + s - head, f.bytes.data(), head) == 0)
      return false;
  }
  return true;
}

// Applies the forms one after the other to the zone's bytes, each every occurrence, left to
// right, without overlap. A zone gives what the whole content would there when no replacement
// comes within the longest form of an edge (plus the byte a link start looks at): then no match
// of any pass can hold both a byte the zone changed and a byte outside it. An edge at the
// start of the buffer or the end of the content has nothing beyond it.
bool LinkScan::ApplyInZone(size_t lo, size_t hi, bool last, Bytes& result, bool& widen_left,
                           bool& widen_right) const {
  const size_t keep_clear = longest_ + 2;
  const bool left_free = lo == 0;
  const bool right_free = last && hi == n_;
  const int before = ByteBefore(lo);
  result.assign(d_ + lo, d_ + hi);
  Bytes next;
  for (const Form& f : forms_) {
    const size_t length = f.bytes.size();
    const std::uint8_t* t = result.data();
    size_t i = 0, copied = 0;
    bool replaced = false;
    while (i + length <= result.size()) {
      const void* hit = memmem(t + i, result.size() - i, f.bytes.data(), length);
      if (hit == nullptr) break;
      const size_t at = static_cast<const std::uint8_t*>(hit) - t;
      // Near an edge, whatever lies beyond it may take part: the zone must grow.
      if (!left_free && at < keep_clear) widen_left = true;
      if (!right_free && result.size() - (at + length) < keep_clear) widen_right = true;
      if (widen_left || widen_right) return false;
      if (f.at_link_start && !StartsLink(at > 0 ? t[at - 1] : before)) {
        i = at + 1;
        continue;
      }
      if (!replaced) next.clear();
      replaced = true;
      next.insert(next.end(), t + copied, t + at);
      next.push_back(kSlash);
      i = copied = at + length;
    }
    if (!replaced) continue;
    next.insert(next.end(), t + copied, t + result.size());
    result.swap(next);
  }
  return true;
}

bool LinkScan::ResolveZone(size_t first, size_t& next, bool last) {
  const size_t n = n_;
  const Site* begin = sites_.data() + first;
  size_t lo = begin->lo, hi = begin->hi;
  for (next = first + 1; next < sites_.size() && sites_[next].lo <= hi; ++next) {
    lo = std::min(lo, sites_[next].lo);
    hi = std::max(hi, sites_[next].hi);
  }
  // The zone keeps clear of its neighbours' candidates; it takes them in only when it grows.
  size_t zlo = std::max(Below(lo, margin_), regions_.empty() ? 0 : regions_.back().claim_hi);
  size_t zhi = std::min(n, hi + margin_);
  if (next < sites_.size()) zhi = std::min(zhi, sites_[next].lo);
  Bytes result;
  while (true) {
    bool open = false;
    for (size_t k = first; k < next; ++k) open = open || sites_[k].open;
    // Content still to come may hold candidates that reach into the zone.
    if (!last && (open || (next == sites_.size() && zhi + reach_left_ + 2 > n))) {
      undecided_from_ = zlo;
      return false;
    }
    bool widen_left = false, widen_right = false;
    if (ApplyInZone(zlo, zhi, last, result, widen_left, widen_right)) break;
    if (widen_left) {
      zlo = Below(zlo, margin_);
      while (!regions_.empty() && regions_.back().claim_hi > zlo) {
        zlo = std::min(zlo, regions_.back().claim_lo);
        regions_.pop_back();
      }
      zlo = std::max(zlo, regions_.empty() ? 0 : regions_.back().claim_hi);
    }
    if (widen_right) {
      zhi = std::min(n, zhi + margin_);
      while (next < sites_.size() && sites_[next].lo < zhi) {
        zhi = std::max(zhi, sites_[next].hi);
        ++next;
      }
      if (next < sites_.size()) zhi = std::min(zhi, sites_[next].lo);
    }
  }
  Region region;
  region.claim_lo = region.lo = zlo;
  region.claim_hi = region.hi = zhi;
  region.out_at = zone_out_.size();
  region.out_size = result.size();
  zone_out_.insert(zone_out_.end(), result.begin(), result.end());
  regions_.push_back(region);
  return true;
}

// Where this round stops emitting: `hold_back_` before the undecided content, so that a zone
// there may still grow into it, and outside every region, far enough from the regions around
// it that the next round sees them whole, with their surroundings as they were.
size_t LinkScan::EmitPoint(size_t undecided) const {
  size_t x = Below(undecided, hold_back_);
  const size_t keep_clear = longest_ + 2;
  for (size_t r = regions_.size(); r-- > 0;) {
    const Region& region = regions_[r];
    if (region.claim_hi + keep_clear <= x) break;
    if (region.claim_lo >= x + margin_) continue;
    x = Below(region.claim_lo, margin_);
  }
  return x;
}

size_t LinkScan::Round(std::span<const std::uint8_t> content, bool last, Bytes& out) {
  d_ = content.data();
  n_ = content.size();
  FindSites(last);
  regions_.clear();
  zone_out_.clear();
  const size_t n = n_;
  undecided_from_ = n;
  for (size_t i = 0; i < sites_.size();) {
    const Site& site = sites_[i];
    // A site near the end may yet meet one in the next piece.
    if (!last && (site.open || site.hi + reach_left_ + 2 > n)) {
      undecided_from_ = site.lo;
      break;
    }
    if (site.alone) {
      regions_.push_back({site.lo, site.hi, site.win_lo, site.win_hi, 0, kSlashOnly});
      ++i;
      continue;
    }
    size_t next = i;
    if (!ResolveZone(i, next, last)) break;
    i = next;
  }
  const size_t x = last ? n : EmitPoint(undecided_from_);
  const std::uint8_t* d = d_;
  size_t copied = 0;
  for (const Region& region : regions_) {
    if (region.hi > x) break;
    out.insert(out.end(), d + copied, d + region.lo);
    if (region.out_size == kSlashOnly) {
      out.push_back(kSlash);
    } else {
      auto from = zone_out_.begin() + region.out_at;
      out.insert(out.end(), from, from + region.out_size);
    }
    copied = region.hi;
  }
  out.insert(out.end(), d + copied, d + x);
  if (x > 0) before_pending_ = d[x - 1];
  return x;
}

}  // namespace lanzhou
