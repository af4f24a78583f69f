// Checks a labelled digest from a record ("sha256:" or "sha1:", then the digest in base32 or
// hexadecimal, as WARC writers give them) against the bytes it names, fed in pieces.
#ifndef ARCHIVE_DIGEST_CHECK_H_
#define ARCHIVE_DIGEST_CHECK_H_

#include <memory>
#include <string>
#include <string_view>

namespace lanzhou {

class DigestCheck {
 public:
  // `field` may be empty or name an algorithm this check does not know: then there is
  // nothing to check (checkable() is false) and Matches() is true.
  explicit DigestCheck(std::string_view field);
  ~DigestCheck();
  DigestCheck(const DigestCheck&) = delete;
  DigestCheck& operator=(const DigestCheck&) = delete;

  bool checkable() const { return context_ != nullptr; }
  void Update(std::string_view bytes);
  // Whether the bytes given so far have the digest the field names.
  bool Matches();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  std::string expected_;  // raw digest bytes; empty when the value could not be read
};

}  // namespace lanzhou

#endif  // ARCHIVE_DIGEST_CHECK_H_
