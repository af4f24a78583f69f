/*
 * Turns a browser cache's index.dat into CacheEntries. The file is read into memory up to the
 * format's size limit and walked by ReadIndex. Each URL record whose folder and file names pass
 * the checks becomes a stored entry. Each REDR record becomes a redirect whose target is looked up
 * through its hash slot, and other records are dropped. The entries are then put in capture order
 * and told whether the cache marked pages.
 */
#include "archive/cache_entries.h"

#include <algorithm>
#include <fstream>
#include <map>

#include "archive/warc_time.h"
#include "platform/urlcache/index_format.h"
#include "platform/urlcache/index_reader.h"
#include "platform/urlcache/url_cache_writer.h"

namespace lanzhou {
namespace {

namespace f = index_format;

bool ReadIndexFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The format ends at kMaxFileSize; whatever lies beyond is not read.
  bytes->resize(f::kMaxFileSize);
  in.read(reinterpret_cast<char*>(bytes->data()), std::streamsize(bytes->size()));
  bytes->resize(static_cast<size_t>(in.gcount()));
  // Reaching the end of the file early is expected; only a hard read error counts as failure.
  return !in.bad();
}

bool SafeFolderName(std::string_view name) {
  // Only names of exactly kDirectoryNameSize ASCII letters and digits pass, so no '.' or '/' can
  // lead out of the folder.
  return name.size() == f::kDirectoryNameSize && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

bool SafeFileName(std::string_view name) {
  // Rejects names that would be the folder itself, its parent or a deeper path.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The address a REDR record leads to: the URL record its hash slot names, when there is one.
std::string RedirectTarget(std::span<const uint8_t> data, const IndexHeader& header,
                           uint32_t record_offset) {
  // Bounds are the smaller of the header's file size and the bytes actually read, so a header
  // claiming more cannot lead past the buffer.
  const uint64_t end = std::min<uint64_t>(header.file_size, data.size());
  if (uint64_t(record_offset) + f::kRedirectLocationOffset > end) return {};
  const uint32_t slot = f::Load32(data.data() + record_offset + f::kRedirectSlotOffset);
  // The slot must lie in the block area and hold 8 bytes: a key word, then the offset of the
  // record it names.
  if (slot < f::kBlockAreaOffset || uint64_t(slot) + 8 > end) return {};
  const uint32_t key = f::Load32(data.data() + slot);
  const uint32_t type = key & f::kSlotTypeMask;
  // Only URL slots lead to an address; any other slot type gives no target.
  if (type != f::kSlotUrl && type != f::kSlotUrlInGroup) return {};
  IndexRecord target;
  if (!ReadRecordAt(data, header, f::Load32(data.data() + slot + 4), &target) ||
      target.type != IndexRecordType::kUrl) {
    return {};
  }
  return std::string(target.location);
}

void AddRecord(const std::string& folder, std::span<const uint8_t> data, const IndexHeader& header,
               const IndexRecord& record, CacheEntries* out) {
  // Records without an address are left out without being listed.
  if (record.location.empty()) return;
  CacheEntry entry;
  entry.address = std::string(record.location);
  if (record.type == IndexRecordType::kRedirect) {
    entry.kind = CacheEntry::Kind::kRedirect;
    entry.target = RedirectTarget(data, header, record.offset);
    out->entries.push_back(std::move(entry));
    return;
  }
  // Record types other than URL and REDR are left out.
  if (record.type != IndexRecordType::kUrl) return;
  if (!SafeFolderName(record.directory) || !SafeFileName(record.file_name)) {
    out->unusable.push_back(entry.address + " (no stored file)");
    return;
  }
  entry.captured = UnixSecondsOfFileTime(record.accessed);
  entry.page = record.after_headers == kPageMark;
  entry.head = std::string(record.headers);
  entry.body_path =
      folder + "/" + std::string(record.directory) + "/" + std::string(record.file_name);
  out->entries.push_back(std::move(entry));
}

// Redirects take the time of the record they lead to, else the earliest capture time; then
// every entry is put in capture order, file order where times are equal.
void PutInCaptureOrder(std::vector<CacheEntry>& entries) {
  std::map<std::string, int64_t> times;
  // times keeps each address's first stored capture; earliest ends as the smallest non-zero time,
  // so times 0, 50, 30 give 30, since a 0 stands only until another time is seen.
  int64_t earliest = 0;
  for (const CacheEntry& e : entries) {
    if (e.kind != CacheEntry::Kind::kStored) continue;
    times.emplace(e.address, e.captured);
    if (earliest == 0 || (e.captured != 0 && e.captured < earliest)) earliest = e.captured;
  }
  for (CacheEntry& e : entries) {
    if (e.kind != CacheEntry::Kind::kRedirect) continue;
    const auto it = times.find(e.target);
    // A redirect whose target is unknown or not stored sorts with the earliest capture.
    e.captured = it != times.end() ? it->second : earliest;
  }
  // stable_sort keeps index order among equal times.
  std::stable_sort(entries.begin(), entries.end(), [](const CacheEntry& a, const CacheEntry& b) {
    return a.captured < b.captured;
  });
}

}  // namespace

bool ReadCacheEntries(const std::string& given, CacheEntries* out, std::string* error) {
  // Trailing slashes are trimmed next, but "/" itself stays.
  std::string folder = given;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::vector<uint8_t> bytes;
  const std::string index = folder + "/index.dat";
  if (!ReadIndexFile(index, &bytes)) {
    *error = "cannot read " + index;
    return false;
  }
  IndexHeader header;
  const std::span<const uint8_t> data(bytes.data(), bytes.size());
  // Entries are appended to out, which is not cleared first.
  const bool is_index = ReadIndex(data, &header, [&](const IndexRecord& record) {
    AddRecord(folder, data, header, record, out);
  });
  if (!is_index) {
    *error = index + " is not a browser cache index";
    return false;
  }
  PutInCaptureOrder(out->entries);
  // A cache whose recorder marked pages says which records are pages: the others are not.
  const bool marked = std::any_of(out->entries.begin(), out->entries.end(),
                                  [](const CacheEntry& e) { return e.page; });
  // When no record is marked, page_known is false for every entry, so an unmarked record is not
  // taken to be a non-page.
  for (CacheEntry& e : out->entries) e.page_known = marked;
  return true;
}

}  // namespace lanzhou
