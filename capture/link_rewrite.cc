#include "capture/link_rewrite.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "runtime/system_texts.h"

// The fourteen replacements are applied as a chain of streaming stages over blocks of the
// content, rather than as fourteen passes over the whole file: each block passes through every
// stage while it is still in the processor's cache. A stage gives exactly what a whole-file
// ReplaceBytes would, because it holds back only the tail of a block that may still begin an
// occurrence, and the next block is appended to that tail.
//
// Every scheme form holds a ":" and the replacement "/" holds none, so such a stage only looks
// where its input has a ":", and the colons of a block are found once, then carried from stage
// to stage with their positions adjusted; occurrences consume colons but never make new ones.
// The protocol-relative forms come last and are searched for byte by byte; an occurrence
// counts only where a link can begin (see StartsLink).

namespace lanzhou {
namespace {

constexpr size_t kBlockSize = 64 * 1024;
constexpr std::uint8_t kSlash = '/';

using ByteSpan = std::span<const std::uint8_t>;

void FindColons(ByteSpan data, size_t offset, std::vector<size_t>& colons) {
  const std::uint8_t* begin = data.data();
  const std::uint8_t* end = begin + data.size();
  for (const std::uint8_t* p = begin;
       (p = static_cast<const std::uint8_t*>(std::memchr(p, ':', end - p))) != nullptr; ++p)
    colons.push_back(offset + (p - begin));
}

// The stages of protocol-relative forms.
enum class Anchor { kColon, kLinkStart };

// Whether a protocol-relative link may begin after `before` (-1: the start of the content):
// at the start, or after a blank, a quote, "=", "(", "," or ">". So "hTTp://host/",
// "/other//host/" and a "//" inside a path are left alone.
bool StartsLink(int before) {
  return before < 0 || std::string_view(" \t\r\n\f\"'`=(,>").find(static_cast<char>(before)) !=
                           std::string_view::npos;
}

// One replacement of the chain, fed block by block.
class Stage {
 public:
  Stage(const Text& form, Anchor anchor)
      : form_(form), colon_(anchor == Anchor::kColon ? form.find(':') : Text::npos) {}

  // Takes the next piece of this stage's input with the positions of its colons and gives the
  // piece of output that is decided, with its colons. `last` marks the end of the input. The
  // output stays valid until the next call.
  ByteSpan Run(ByteSpan input, const std::vector<size_t>& input_colons, bool last,
               std::vector<size_t>& output_colons) {
    ByteSpan text = Join(input, input_colons);
    const std::vector<size_t>& colons = carry_.empty() ? input_colons : joined_colons_;
    FindOccurrences(text, colons);
    size_t decided = last ? text.size() : DecidedEnd(text);
    ByteSpan result = Emit(text, colons, decided, output_colons);
    if (!result.empty()) last_emitted_ = result.back();
    carry_.assign(text.begin() + decided, text.end());
    return result;
  }

 private:
  // The held-back tail followed by the new input; the input itself when nothing was held.
  ByteSpan Join(ByteSpan input, const std::vector<size_t>& input_colons) {
    if (carry_.empty()) return input;
    joined_.assign(carry_.begin(), carry_.end());
    joined_.insert(joined_.end(), input.begin(), input.end());
    joined_colons_.clear();
    FindColons(carry_, 0, joined_colons_);
    for (size_t c : input_colons) joined_colons_.push_back(c + carry_.size());
    return joined_;
  }

  // The starts of the occurrences that lie wholly inside `text`, leftmost first, without
  // overlap. Every occurrence has its form's first ":" at start + colon_.
  void FindOccurrences(ByteSpan text, const std::vector<size_t>& colons) {
    starts_.clear();
    if (colon_ == Text::npos) return FindLinkStarts(text);
    size_t free_from = 0;
    for (size_t c : colons) {
      if (c < colon_ || c - colon_ < free_from) continue;
      size_t start = c - colon_;
      if (start + form_.size() > text.size()) break;
      if (std::memcmp(text.data() + start, form_.data(), form_.size()) == 0) {
        starts_.push_back(start);
        free_from = start + form_.size();
      }
    }
  }

  // The same for a protocol-relative form: every occurrence where a link may begin. The byte
  // before an occurrence is the same in this stage's input and output (a replaced occurrence
  // ends in "/" as its replacement does), so the byte before `text` is the last one emitted.
  void FindLinkStarts(ByteSpan text) {
    const std::uint8_t* begin = text.data();
    const std::uint8_t* end = begin + text.size();
    const std::uint8_t* p = begin;
    while (form_.size() <= static_cast<size_t>(end - p)) {
      const void* hit = memmem(p, end - p, form_.data(), form_.size());
      if (hit == nullptr) break;
      size_t start = static_cast<const std::uint8_t*>(hit) - begin;
      if (StartsLink(start > 0 ? text[start - 1] : last_emitted_)) {
        starts_.push_back(start);
        p = begin + start + form_.size();
      } else {
        p = begin + start + 1;
      }
    }
  }

  // Where the output must stop: before the earliest place after the last occurrence from
  // which the rest of `text` is a beginning of the form, as the next block may complete it.
  size_t DecidedEnd(ByteSpan text) const {
    size_t free_from = starts_.empty() ? 0 : starts_.back() + form_.size();
    size_t n = text.size();
    size_t from = std::max(free_from, n >= form_.size() ? n - form_.size() + 1 : 0);
    for (size_t i = from; i < n; ++i) {
      if (std::memcmp(text.data() + i, form_.data(), n - i) == 0) return i;
    }
    return n;
  }

  ByteSpan Emit(ByteSpan text, const std::vector<size_t>& colons, size_t decided,
                std::vector<size_t>& output_colons) {
    output_colons.clear();
    size_t next = 0;  // the first occurrence not passed yet
    for (size_t c : colons) {
      if (c >= decided) break;
      while (next < starts_.size() && starts_[next] + form_.size() <= c) ++next;
      if (next < starts_.size() && starts_[next] <= c) continue;  // consumed
      output_colons.push_back(c - next * (form_.size() - 1));
    }
    if (starts_.empty()) return text.first(decided);
    output_.clear();
    size_t copied = 0;
    for (size_t start : starts_) {
      output_.insert(output_.end(), text.begin() + copied, text.begin() + start);
      output_.push_back(kSlash);
      copied = start + form_.size();
    }
    output_.insert(output_.end(), text.begin() + copied, text.begin() + decided);
    return output_;
  }

  const Text form_;
  const size_t colon_;
  int last_emitted_ = -1;
  Bytes carry_;
  Bytes joined_;
  std::vector<size_t> joined_colons_;
  std::vector<size_t> starts_;
  Bytes output_;
};

}  // namespace

// The stages of the chain and the colon lists that pass between them, kept from block to
// block.
struct LinkRewriter::Chain {
  std::vector<Stage> stages;
  std::vector<size_t> colons, next_colons;

  // Runs one block (empty and `last` at the end) through every stage, appending the result.
  void Run(ByteSpan block, bool last, Bytes& out) {
    colons.clear();
    FindColons(block, 0, colons);
    for (Stage& stage : stages) {
      block = stage.Run(block, colons, last, next_colons);
      colons.swap(next_colons);
    }
    out.insert(out.end(), block.begin(), block.end());
  }
};

LinkRewriter::LinkRewriter(const Text& host) : chain_(std::make_unique<Chain>()) {
  for (const Text& form : RewriteForms(host)) chain_->stages.emplace_back(form, Anchor::kColon);
  for (const Text& form : ProtocolRelativeForms(host))
    chain_->stages.emplace_back(form, Anchor::kLinkStart);
}

LinkRewriter::~LinkRewriter() = default;

void LinkRewriter::Feed(std::span<const std::uint8_t> piece, Bytes& out) {
  while (!piece.empty()) {
    size_t n = std::min(kBlockSize, piece.size());
    chain_->Run(piece.first(n), false, out);
    piece = piece.subspan(n);
  }
}

void LinkRewriter::Finish(Bytes& out) { chain_->Run({}, true, out); }

namespace {

// The forms with the site's host in place of "%H".
std::vector<Text> WithHost(std::span<const Text> forms, const Text& host) {
  std::vector<Text> out(forms.size());
  std::transform(forms.begin(), forms.end(), out.begin(),
                 [&](const Text& form) { return ReplaceText(form, "%H", host); });
  return out;
}

}  // namespace

std::vector<Text> RewriteForms(const Text& host) { return WithHost(texts::kRewriteForms, host); }

std::vector<Text> ProtocolRelativeForms(const Text& host) {
  return WithHost(texts::kProtocolRelativeForms, host);
}

Bytes RewriteLinks(const Bytes& content, const Text& host) {
  LinkRewriter rewriter(host);
  Bytes result;
  result.reserve(content.size());  // a replacement never lengthens the content
  rewriter.Feed(content, result);
  rewriter.Finish(result);
  return result;
}

}  // namespace lanzhou
