// Unpacking the packed data blocks the program carries.
#ifndef RUNTIME_UNPACK_H_
#define RUNTIME_UNPACK_H_

#include "runtime/text.h"

namespace lanzhou {

// A packed block is the signature 0D 0F 3E 03, the unpacked length as a little-endian
// unsigned 32-bit number, then one zlib stream. Gives the inflated bytes, as many as the stream
// produced, or empty Bytes when the block is shorter than 8 bytes, has another signature, a
// stored length of 0 or one whose double exceeds the signed 32-bit range, or a stream that
// does not end, checksum included, within twice the stored length.
Bytes UnpackData(const Bytes& block);

}  // namespace lanzhou

#endif  // RUNTIME_UNPACK_H_
