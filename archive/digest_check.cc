/*
 * Checks bytes against a labelled digest field using OpenSSL's EVP interface. The constructor
 * picks SHA-256 or SHA-1 from the label, decodes the expected value and installs the context last,
 * so any setup failure leaves nothing to check. Update feeds pieces into the digest, and Matches
 * finishes it and compares the result.
 */
#include "archive/digest_check.h"

#include <openssl/evp.h>

#include <cctype>

#include "runtime/text.h"

namespace lanzhou {
namespace {

// The bytes of a hexadecimal or base32 (RFC 4648, padding optional) digest of `size` bytes;
// empty when it is neither.
std::string DecodeDigest(std::string_view value, size_t size) {
  std::string out;
  // Hexadecimal needs exactly twice the digest size: 64 characters for SHA-256, 40 for SHA-1.
  if (value.size() == size * 2) {
    for (size_t i = 0; i < value.size(); i += 2) {
      const std::string pair(value.substr(i, 2));
      if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
          !std::isxdigit(static_cast<unsigned char>(pair[1]))) {
        // A non-hex pair abandons the hex reading and falls through to base32.
        out.clear();
        break;
      }
      out.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
    }
    if (out.size() == size) return out;
  }
  out.clear();
  // Base32 packs 5 bits per character: SHA-1's 20 bytes take 32 characters, and SHA-256's 32 bytes
  // take 52, whose final 4 bits are discarded.
  static constexpr std::string_view kBase32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  uint32_t bits = 0;
  int count = 0;
  for (char c : value) {
    // Padding ends the value; anything after the first '=' is ignored.
    if (c == '=') break;
    const size_t v = kBase32.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (v == std::string_view::npos) return {};
    // Only the low count+5 bits are ever read, so bits shifted out of the 32-bit word lose
    // nothing.
    bits = (bits << 5) | static_cast<uint32_t>(v);
    count += 5;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out.size() == size ? out : std::string();
}

}  // namespace

struct DigestCheck::Context {
  EVP_MD_CTX* md = nullptr;
  ~Context() { EVP_MD_CTX_free(md); }
};

DigestCheck::DigestCheck(std::string_view field) {
  const size_t colon = field.find(':');
  if (colon == std::string_view::npos) return;
  const std::string algorithm = ToLower(field.substr(0, colon));
  const EVP_MD* md = algorithm == "sha256" || algorithm == "sha-256" ? EVP_sha256()
                     : algorithm == "sha1" || algorithm == "sha-1"   ? EVP_sha1()
                                                                     : nullptr;
  if (md == nullptr) return;
  auto context = std::make_unique<Context>();
  context->md = EVP_MD_CTX_new();
  // On failure the Context destructor frees md and context_ stays null, so the field counts as
  // uncheckable.
  if (context->md == nullptr || EVP_DigestInit_ex(context->md, md, nullptr) != 1) return;
  // An undecodable value leaves expected_ empty, and Matches is then false, since any finished
  // digest has bytes.
  expected_ = DecodeDigest(field.substr(colon + 1), static_cast<size_t>(EVP_MD_get_size(md)));
  context_ = std::move(context);
}

DigestCheck::~DigestCheck() = default;

void DigestCheck::Update(std::string_view bytes) {
  if (context_ && !bytes.empty()) EVP_DigestUpdate(context_->md, bytes.data(), bytes.size());
}

bool DigestCheck::Matches() {
  // With nothing to check, the bytes are accepted.
  if (!context_) return true;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->md, digest, &length);
  return expected_ == std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace lanzhou
