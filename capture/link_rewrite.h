// Turning the absolute links of a captured text file into root-relative ones.
#ifndef CAPTURE_LINK_REWRITE_H_
#define CAPTURE_LINK_REWRITE_H_

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "runtime/text.h"

namespace lanzhou {

class LinkScan;

// The fourteen absolute forms that become "/", in the order they are replaced, with the target
// host in place of "%H": first the forms that name the target host (with and without "www."),
// then the bare schemes.
std::vector<Text> RewriteForms(const Text& host);

// The protocol-relative forms of the target host that become "/" after the fourteen:
// "//" + host + "/" and "//www." + host + "/". Only the target host's: "//" alone also begins
// a script comment, and another host's protocol-relative link stays as it is (live). They are
// replaced only where a link can begin: at the start of the content or after a blank, a
// quote, "=", "(", "," or ">"; never after a scheme's ":" or inside a path.
std::vector<Text> ProtocolRelativeForms(const Text& host);

// Replaces every form of RewriteForms(host), then of ProtocolRelativeForms(host), by "/", one
// form after the other, each as ReplaceBytes does (every occurrence, left to right, without
// overlap, exact comparison; the protocol-relative ones only where a link can begin); text that one
// form's replacement brings together is seen by the forms after it. The content is plain bytes in
// any encoding; nothing is parsed. A link into the target site becomes "/" + its path, any other
// absolute link "/" + its host + its path.
Bytes RewriteLinks(const Bytes& content, const Text& host);

// RewriteLinks for content that arrives in pieces: Feed the pieces in order, then Finish.
// Each call appends to `out` the part of the result that is decided so far; all the appended
// parts together equal RewriteLinks of the whole content. It holds back little more than the
// longest form times a small factor, except inside a run of links that touch one another
// (no byte between them), which is held whole until it ends. One instance per content; not
// shared between threads.
class LinkRewriter {
 public:
  explicit LinkRewriter(const Text& host);
  ~LinkRewriter();
  LinkRewriter(const LinkRewriter&) = delete;
  LinkRewriter& operator=(const LinkRewriter&) = delete;

  void Feed(std::span<const std::uint8_t> piece, Bytes& out);
  void Finish(Bytes& out);

 private:
  std::unique_ptr<LinkScan> scan_;
};

}  // namespace lanzhou

#endif  // CAPTURE_LINK_REWRITE_H_
