// Links to the pages kept under names of their own (query_variant.h): once the run has placed
// every file, the links in its rewritten pages that lead to such a variant are turned into
// links to its file, so the copy also works on a plain static server, which ignores queries.
#ifndef CAPTURE_VARIANT_LINKS_H_
#define CAPTURE_VARIANT_LINKS_H_

#include <map>
#include <vector>

#include "capture/capture_context.h"
#include "capture/placed_file.h"
#include "runtime/text.h"

namespace lanzhou {

// The variants by the path a request to the copy writes for them (AddressMapKey without the
// query), then by query: the name each is kept under.
using VariantNames = std::map<Text, std::map<Text, Text>>;

VariantNames VariantNamesOf(const std::vector<PlacedFile>& placed, const Text& host);

// `content`, a page whose own path (AddressMapKey without its query) is `page_path`, with every
// link to a variant turned into a link to its file. A link is the text from after a quote, a
// blank, "=", "(", ")", ",", "<" or ">" up to the same marks or "#"; its query may write "&"
// as "&amp;". A link with a scheme or a host ("//") is left alone; a root-relative or
// relative one is resolved against the page. The path of the link keeps its folders; its last
// piece (or nothing, for a link that ends in "/" or is only a query) gives way to the
// variant's name, and the query goes: "/a/list.asp?id=2" -> "/a/list@id=2.asp",
// "/?p=2" -> "/index@p=2.htm", "?id=2" -> "list@id=2.asp".
Bytes RewriteVariantLinks(const Bytes& content, const Text& page_path, const VariantNames& names);

// Applies RewriteVariantLinks to every page the run wrote with its links rewritten, when the
// run kept any variant. A page that cannot be read or written again stays as it is.
void RewriteLinksToQueryVariants(CaptureContext& context);

}  // namespace lanzhou

#endif  // CAPTURE_VARIANT_LINKS_H_
