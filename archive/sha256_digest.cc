/*
 * Wraps an OpenSSL digest context for SHA-256 fed in pieces. The constructor creates and starts
 * the context, throwing when OpenSSL cannot, so Update and HexDigest work on a started context.
 */
#include "archive/sha256_digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace lanzhou {

struct Sha256::Context {
  EVP_MD_CTX* md = nullptr;
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  context_->md = EVP_MD_CTX_new();
  if (context_->md == nullptr || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("OpenSSL cannot start a SHA-256 digest");
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_->md); }

void Sha256::Update(std::string_view bytes) {
  // Empty pieces never reach OpenSSL.
  if (!bytes.empty()) EVP_DigestUpdate(context_->md, bytes.data(), bytes.size());
}

std::string Sha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->md, digest, &length);
  // Restarts the digest so the same object can hash new data; for SHA-256 the length is 32, giving
  // 64 hex characters.
  EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

std::string LabelledSha256(std::string_view bytes) {
  Sha256 sha;
  sha.Update(bytes);
  return std::string(kDigestLabel) + sha.HexDigest();
}

}  // namespace lanzhou
