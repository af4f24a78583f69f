#include "capture/link_rewrite.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "capture/link_scan.h"
#include "runtime/system_texts.h"

// The sixteen replacements are found in one scan of the content (link_scan.h), which gives
// what applying them one whole pass after the other gives.

namespace lanzhou {

namespace {

// The fourteen forms, then the protocol-relative ones that count only where a link begins.
std::vector<LinkForm> FormsOf(const Text& host) {
  std::vector<LinkForm> forms;
  auto add = [&](const std::vector<Text>& texts, bool at_link_start) {
    std::transform(texts.begin(), texts.end(), std::back_inserter(forms), [&](const Text& form) {
      return LinkForm{form, at_link_start};
    });
  };
  add(RewriteForms(host), false);
  add(ProtocolRelativeForms(host), true);
  return forms;
}

}  // namespace

LinkRewriter::LinkRewriter(const Text& host)
    : scan_(std::make_unique<LinkScan>(FormsOf(host), host)) {}

LinkRewriter::~LinkRewriter() = default;

void LinkRewriter::Feed(std::span<const std::uint8_t> piece, Bytes& out) {
  scan_->Feed(piece, out);
}

void LinkRewriter::Finish(Bytes& out) { scan_->Finish(out); }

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
