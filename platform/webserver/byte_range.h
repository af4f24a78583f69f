// The Range header of a request for part of a file: "bytes=first-last", "bytes=first-" or
// "bytes=-suffix_length". Of several ranges only the first is answered.
#ifndef PLATFORM_WEBSERVER_BYTE_RANGE_H_
#define PLATFORM_WEBSERVER_BYTE_RANGE_H_

#include <sys/types.h>

#include <string_view>

namespace lanzhou::webserver {

struct ByteRange {
  enum Kind {
    kWhole,          // no usable range: the whole file is answered (200)
    kPart,           // bytes [first, last] (206)
    kUnsatisfiable,  // a valid range that lies wholly beyond the file's end (416)
  } kind = kWhole;
  off_t first = 0;
  off_t last = 0;
};

// The part of a file of `size` bytes that `header` asks for.
ByteRange ParseByteRange(std::string_view header, off_t size);

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_BYTE_RANGE_H_
