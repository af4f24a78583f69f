#include "capture/link_rewrite.h"

#include <algorithm>
#include <span>

#include "capture/link_scan.h"
#include "runtime/system_texts.h"

// The sixteen replacements are found in one scan of the content (link_scan.h), which gives
// what applying them one whole pass after the other gives.

namespace lanzhou {

namespace {

std::vector<LinkForm> FormsOf(const Text& host) {
  std::vector<LinkForm> forms;
  for (Text& form : RewriteForms(host)) forms.push_back({std::move(form), false});
  for (Text& form : ProtocolRelativeForms(host)) forms.push_back({std::move(form), true});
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
