// SHA-256 over bytes given in pieces (OpenSSL), and the labelled form the archive writes in
// its digest fields: "sha256:" followed by the digest in lower-case hexadecimal.
#ifndef ARCHIVE_SHA256_DIGEST_H_
#define ARCHIVE_SHA256_DIGEST_H_

#include <memory>
#include <string>
#include <string_view>

namespace lanzhou {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::string_view bytes);
  // The digest of everything given so far, in lower-case hexadecimal (64 characters). The
  // object is reset afterwards.
  std::string HexDigest();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// "sha256:" + the hexadecimal digest of `bytes`.
std::string LabelledSha256(std::string_view bytes);

// The label the archive writes before every digest.
inline constexpr std::string_view kDigestLabel = "sha256:";

}  // namespace lanzhou

#endif  // ARCHIVE_SHA256_DIGEST_H_
