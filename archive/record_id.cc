/*
 * Builds random version-4 UUIDs as lower-case text, and record identifiers that wrap one in
 * "<urn:uuid:" and ">".
 */
#include "archive/record_id.h"

#include <openssl/rand.h>

#include <algorithm>
#include <iterator>
#include <random>

namespace lanzhou {

std::string RandomUuid() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof(b)) != 1) {
    // OpenSSL's generator failed to seed: the identifiers need only be unique, not secret.
    std::random_device device;
    std::generate(std::begin(b), std::end(b), [&] { return static_cast<unsigned char>(device()); });
  }
  // Byte 6 gets 4 as its top nibble for the version, and byte 8 gets 10 as its top two bits, so
  // that hex digit is 8, 9, a or b.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 hex digits, 36 characters in
    // all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[b[i] >> 4]);
    text.push_back(kHex[b[i] & 15]);
  }
  return text;
}

std::string NewRecordId() { return "<urn:uuid:" + RandomUuid() + ">"; }

}  // namespace lanzhou
