// What the run wrote for one address, for the address map and the variants' links.
#ifndef CAPTURE_PLACED_FILE_H_
#define CAPTURE_PLACED_FILE_H_

#include "runtime/text.h"

namespace lanzhou {

struct PlacedFile {
  // The record's address, with every "\" turned into "/".
  Text address;
  // The file's path relative to the capture folder (and so to the site folder), "\"
  // separated.
  Text local;
  // Written with its links rewritten.
  bool rewritten = false;
  // Kept under a name of its own, as a page whose address differs from an earlier one's only
  // in its query.
  bool query_variant = false;
};

}  // namespace lanzhou

#endif  // CAPTURE_PLACED_FILE_H_
