// Names for the pages of one address that differ only in their query ("list.asp?id=1",
// "list.asp?id=2", "/" and "/?p=2"). The address mapping gives them all one local name; the
// first keeps it, and each later one is kept beside it under a name of its own.
#ifndef CAPTURE_QUERY_VARIANT_H_
#define CAPTURE_QUERY_VARIANT_H_

#include "runtime/text.h"

namespace lanzhou {

// The longest readable part of a query in a variant's name, and the longest name.
inline constexpr int kReadableQueryLimit = 64;
inline constexpr int kVariantNameLimit = 200;

// The address with its query (from the first "?") and fragment (from the first "#") cut off.
Text WithoutQuery(const Text& address);

// The query of the address: the text after its first "?" up to a "#"; empty without one.
Text QueryOf(const Text& address);

// True when the two addresses differ and differ only in their queries.
bool DifferOnlyInQuery(const Text& a, const Text& b);

// The name a variant of the file `name` is kept under for `query`: the stem of the name, "@",
// the readable part of the query, and the extension of the name ("list.asp" and "id=2" give
// "list@id=2.asp", "index.htm" and "p=2" give "index@p=2.htm"). The readable part keeps ASCII
// letters, digits and "-_.=,~" and turns every other byte into "_"; when it changed a byte or
// had to be cut at kReadableQueryLimit, "~" and eight hexadecimal digits of a hash of the whole
// query follow, so different queries keep different names. The same name and query always
// give the same result. The result holds no separator, is neither "." nor "..", and is at most
// kVariantNameLimit bytes long (the stem is cut, at a character boundary, to fit).
Text QueryVariantName(const Text& name, const Text& query);

}  // namespace lanzhou

#endif  // CAPTURE_QUERY_VARIANT_H_
