/*
 * Assembles a WACZ zip. The WARC is hashed from disk, while the index and pages lists are built
 * and hashed in memory. Those three digests and sizes go into datapackage.json, whose own digest
 * goes into datapackage-digest.json. Zip writes uncompressed entries to a temporary file beside
 * the target and renames it over the target only after zip_close succeeded. Otherwise its
 * destructor discards the zip and removes the file. Each in-memory entry is hashed from the same
 * string that is later added; the WARC is read from disk once for its hash and again when the zip
 * is closed.
 */
#include "archive/wacz_package.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "archive/cdxj.h"
#include "archive/record_id.h"
#include "archive/sha256_digest.h"
#include "archive/warc_time.h"

namespace lanzhou {
namespace {

// One entry as it is listed in datapackage.json.
struct Resource {
  std::string path;  // inside the package
  std::string hash;  // sha256:...
  uint64_t bytes = 0;
};

// Reads in 1 MiB pieces, retrying reads a signal interrupted; any other read error returns false
// and leaves `resource` unchanged.
bool DigestFile(const std::string& path, Resource* resource) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  Sha256 sha;
  std::string buffer(1 << 20, '\0');
  uint64_t total = 0;
  ssize_t n;
  while ((n = read(fd, buffer.data(), buffer.size())) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    sha.Update(std::string_view(buffer.data(), static_cast<size_t>(n)));
    total += static_cast<uint64_t>(n);
  }
  close(fd);
  // n holds the last read result: 0 at end of file, negative after a failure.
  if (n < 0) return false;
  resource->hash = std::string(kDigestLabel) + sha.HexDigest();
  resource->bytes = total;
  return true;
}

std::string DataPackage(const WaczContents& c, const std::vector<Resource>& resources) {
  // created and modified are both the time of writing.
  const std::string created = WarcDate(std::time(nullptr));
  std::string json = "{\n  \"profile\": \"data-package\",\n  \"wacz_version\": \"1.1.1\",\n";
  json += "  \"title\": " + JsonString(c.title) + ",\n";
  if (!c.pages.empty()) json += "  \"mainPageURL\": " + JsonString(c.pages.front().url) + ",\n";
  json += "  \"created\": \"" + created + "\",\n  \"modified\": \"" + created + "\",\n";
  json += "  \"software\": " + JsonString(c.software) + ",\n  \"resources\": [";
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    // name is the part after the last slash, so "indexes/index.cdx" gives "index.cdx"; without a
    // slash, npos + 1 wraps to 0 and the whole path is the name.
    const size_t slash = r.path.rfind('/');
    // A comma goes before every entry but the first.
    json += std::string(i ? "," : "") + "\n    {\"name\": " + JsonString(r.path.substr(slash + 1)) +
            ", \"path\": " + JsonString(r.path) + ", \"hash\": \"" + r.hash +
            "\", \"bytes\": " + std::to_string(r.bytes) + "}";
  }
  return json + "\n  ]\n}\n";
}

// A zip being written to a new file beside the target; discarded unless Finish succeeds.
class Zip {
 public:
  bool Open(const std::string& target, std::string* error) {
    target_ = target;
    temporary_ = target + ".XXXXXX";
    // mkostemp replaces the XXXXXX with unique characters and creates the file, so two writers
    // never share it. It is closed at once because libzip opens it again by name.
    const int fd = mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd < 0) return Fail("cannot write " + target + ": " + std::strerror(errno), error);
    // Readable by all, as the WARC file beside it: a web archive is made to be shared or
    // served (the temporary file is made for the owner alone, and libzip keeps its mode).
    fchmod(fd, 0644);
    close(fd);
    int code = 0;
    // ZIP_TRUNCATE makes libzip treat the empty file as a new archive.
    zip_ = zip_open(temporary_.c_str(), ZIP_TRUNCATE, &code);
    if (zip_ == nullptr) return Fail("cannot write " + target, error);
    return true;
  }
  ~Zip() {
    if (zip_ != nullptr) zip_discard(zip_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
  }
  bool AddBytes(const std::string& name, const std::string& bytes, std::string* error) {
    // libzip reads the bytes at zip_close; they are kept until then.
    kept_.push_back(std::make_unique<std::string>(bytes));
    // The final 0 tells libzip not to free the buffer; kept_ owns it.
    zip_source_t* source = zip_source_buffer(zip_, kept_.back()->data(), bytes.size(), 0);
    return Add(name, source, error);
  }
  bool AddFile(const std::string& name, const std::string& path, std::string* error) {
    // Start 0 and length -1 take the whole file, which is read at zip_close, so it must stay in
    // place until Finish.
    return Add(name, zip_source_file(zip_, path.c_str(), 0, -1), error);
  }
  bool Finish(std::string* error) {
    // On failure zip_ stays set, so the destructor discards the archive.
    const int closed = zip_close(zip_);
    if (closed != 0) return Fail("cannot write " + target_ + ": " + zip_strerror(zip_), error);
    zip_ = nullptr;
    // The temporary file sits in the target's directory, so the rename replaces the target in one
    // step.
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
      return Fail("cannot write " + target_ + ": " + std::strerror(errno), error);
    }
    // Cleared so the destructor does not unlink a name that now holds nothing of ours.
    temporary_.clear();
    return true;
  }

 private:
  // libzip takes the source only when zip_file_add succeeds, so on failure it is freed here.
  bool Add(const std::string& name, zip_source_t* source, std::string* error) {
    if (source == nullptr) return Fail("cannot add " + name + " to " + target_, error);
    const zip_int64_t index = zip_file_add(zip_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return Fail("cannot add " + name + " to " + target_, error);
    }
    // Stored entries keep their bytes unchanged inside the zip.
    zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    return true;
  }
  static bool Fail(const std::string& message, std::string* error) {
    *error = message;
    return false;
  }

  std::string target_;
  std::string temporary_;
  zip_t* zip_ = nullptr;
  std::vector<std::unique_ptr<std::string>> kept_;
};

Resource BytesResource(const std::string& path, const std::string& bytes) {
  return {path, LabelledSha256(bytes), bytes.size()};
}

}  // namespace

std::string PagesJsonl(const std::vector<ArchivedPage>& pages) {
  std::string text =
      "{\"format\": \"json-pages-1.0\", \"id\": \"pages\", \"title\": \"All Pages\"}\n";
  for (const ArchivedPage& page : pages) {
    text += "{\"id\": \"" + RandomUuid() + "\", \"url\": " + JsonString(page.url) + ", \"ts\": \"" +
            page.date + "\"}\n";
  }
  return text;
}

bool WriteWacz(const WaczContents& contents, const std::string& path, std::string* error) {
  std::string index;
  for (const std::string& line : contents.index) index += line;
  const std::string pages = PagesJsonl(contents.pages);
  // The order is fixed: entries 0, 1 and 2 are the WARC, the index and the pages, as the zip steps
  // below use them.
  std::vector<Resource> resources(1);
  resources[0].path = "archive/" + std::string(kWaczWarcName);
  if (!DigestFile(contents.warc_path, &resources[0])) {
    *error = "cannot read " + contents.warc_path;
    return false;
  }
  resources.push_back(BytesResource("indexes/index.cdx", index));
  resources.push_back(BytesResource("pages/pages.jsonl", pages));
  const std::string package = DataPackage(contents, resources);
  // Hashes exactly the package string that is added to the zip below.
  const std::string digest =
      "{\n  \"path\": \"datapackage.json\",\n  \"hash\": \"" + LabelledSha256(package) + "\"\n}\n";
  Zip zip;
  // The chain stops at the first failing step, which has set `error`; the Zip destructor then
  // removes the temporary file.
  return zip.Open(path, error) && zip.AddFile(resources[0].path, contents.warc_path, error) &&
         zip.AddBytes(resources[1].path, index, error) &&
         zip.AddBytes(resources[2].path, pages, error) &&
         zip.AddBytes("datapackage.json", package, error) &&
         zip.AddBytes("datapackage-digest.json", digest, error) && zip.Finish(error);
}

}  // namespace lanzhou
