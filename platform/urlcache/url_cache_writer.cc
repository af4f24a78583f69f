/*
 * Keeps an in-memory image of index.dat in step with the file while adding cache entries. Open and
 * Resume go through Take, which takes the lock, reads the whole file, and either keeps the image
 * when the file still equals it or parses it anew in TakeOver. AddUrl and AddRedirect change the
 * image and the content sub-folders, then Commit writes the image's changed ranges. The image,
 * size_on_disk_, the taken names and copy counters are shared by these steps, and broken_ stops
 * further adds once a write has failed.
 */
#include "platform/urlcache/url_cache_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>

#include "platform/urlcache/index_format.h"
#include "platform/urlcache/index_reader.h"
#include "platform/urlcache/record_builder.h"
#include "platform/urlcache/url_hash.h"
#include "runtime/text.h"

namespace lanzhou {
namespace {

namespace f = index_format;
namespace fs = std::filesystem;

// PrepareFolders draws random names until this many distinct ones exist, and does so only when the
// directory table is empty.
constexpr int kInitialSubFolders = 4;

CacheStatus Fail(CacheError error, std::string message) { return {error, std::move(message)}; }

// Reads errno at once, so it must directly follow the failing system call.
CacheStatus IoFail(const std::string& what) {
  return Fail(CacheError::kIo, what + ": " + std::strerror(errno));
}

// Names come from the file and become path parts under folder_; allowing letters and digits only
// means no slash or dot, so each name is a direct child of folder_.
bool ValidFolderName(std::string_view name) {
  return name.size() == f::kDirectoryNameSize && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

std::string RandomFolderName(std::mt19937& random) {
  static constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uniform_int_distribution<size_t> pick(0, kChars.size() - 1);
  std::string name;
  for (uint32_t i = 0; i < f::kDirectoryNameSize; ++i) name.push_back(kChars[pick(random)]);
  return name;
}

// Header text cannot hold line breaks or NUL bytes of its own.
void AppendHeaderText(std::string_view text, std::string* out) {
  // A value holding CR LF keeps them as two spaces, so it can neither start a header line of its
  // own nor end the stored data early at a NUL.
  std::transform(text.begin(), text.end(), std::back_inserter(*out),
                 [](char c) { return c == '\r' || c == '\n' || c == '\0' ? ' ' : c; });
}

// The stored headers: they describe the stored (decoded) body of `body_size` bytes.
std::string StoredHeaders(const CachedResponse& response, uint64_t body_size) {
  std::string text;
  // An empty status line, Content-Type: text/html, Content-Encoding: gzip and a 120-byte body give
  // the default status line, the Content-Type line, "Content-Length: 120" and a blank line.
  AppendHeaderText(response.status_line.empty() ? "HTTP/1.1 200 OK" : response.status_line, &text);
  text += "\r\n";
  for (const auto& [name, value] : response.headers) {
    if (TextEqualsIgnoringCase(name, "Content-Length") ||
        TextEqualsIgnoringCase(name, "Content-Encoding") ||
        TextEqualsIgnoringCase(name, "Transfer-Encoding")) {
      continue;
    }
    AppendHeaderText(name, &text);
    text += ": ";
    AppendHeaderText(value, &text);
    text += "\r\n";
  }
  text += "Content-Length: " + std::to_string(body_size) + "\r\n\r\n";
  return text;
}

CacheStatus CheckAddress(std::string_view address) {
  if (address.empty() || address.find('\0') != std::string_view::npos) {
    return Fail(CacheError::kBadArgument, "an address must be non-empty text without NUL bytes");
  }
  return {};
}

bool ReadWhole(int fd, std::vector<uint8_t>* bytes) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  // A file far beyond the format's limit is not read whole; Load refuses it.
  const auto size = static_cast<size_t>(std::min<off_t>(st.st_size, f::kMaxFileSize + 1));
  bytes->resize(size);
  // pread works from the running offset, so a short read resumes where it stopped; a return of 0
  // means the file shrank and counts as failure.
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, bytes->data() + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAt(int fd, const uint8_t* data, size_t length, uint64_t offset) {
  while (length > 0) {
    const ssize_t n = pwrite(fd, data, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool WriteNewFile(const fs::path& path, std::string_view body) {
  // O_EXCL makes the open fail on an existing file, so a body never overwrites one; the descriptor
  // is closed even when the write fails.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = WriteAt(fd, reinterpret_cast<const uint8_t*>(body.data()), body.size(), 0);
  return close(fd) == 0 && ok;
}

}  // namespace

UrlCacheWriter::UrlCacheWriter(fs::path folder)
    : folder_(std::move(folder)), image_(std::vector<std::string>{}) {}

UrlCacheWriter::~UrlCacheWriter() { Release(); }

std::unique_ptr<UrlCacheWriter> UrlCacheWriter::Open(const fs::path& folder, CacheStatus* status) {
  std::unique_ptr<UrlCacheWriter> writer(new UrlCacheWriter(folder));
  *status = writer->Take(/*may_keep=*/false);
  if (!status->ok()) return nullptr;
  return writer;
}

void UrlCacheWriter::Release() {
  // Only the lock and descriptor go; the image, names, counters, loaded_ and broken_ stay for
  // Resume. A second call does nothing more, since fd_ is reset.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  lock_.reset();
}

CacheStatus UrlCacheWriter::Resume() {
  if (lock_) return {};
  // The image may be kept only when it came from a successful take-over and no write has failed
  // since.
  return Take(/*may_keep=*/loaded_ && !broken_);
}

// Takes the lock and reads index.dat whole. The state kept from before goes on only when the
// file is what this writer left: anyone who wrote the cache meanwhile changed the index.
CacheStatus UrlCacheWriter::Take(bool may_keep) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return Fail(CacheError::kIo, "cannot create " + folder_.string() + ": " + ec.message());
  std::string reason;
  auto lock = CacheLock::Acquire(folder_, &reason);
  if (!lock) return Fail(CacheError::kLocked, reason);
  const fs::path index = index_path();
  const int fd = open(index.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  std::vector<uint8_t> bytes;
  if (fd < 0 || !ReadWhole(fd, &bytes)) {
    const CacheStatus status = IoFail("cannot read " + index.string());
    if (fd >= 0) close(fd);
    return status;
  }
  // The lock and descriptor are stored only once the file is read; on an early return the local
  // lock goes out of scope and the cache stays free.
  lock_ = std::move(lock);
  fd_ = fd;
  // A kept image skips TakeOver but still runs PrepareFolders, which remakes any sub-folder
  // deleted meanwhile.
  const CacheStatus status =
      may_keep && bytes == image_.bytes() ? PrepareFolders() : TakeOver(std::move(bytes));
  if (!status.ok()) Release();
  return status;
}

// Starts from the index on disk, as a writer that never held the cache before.
CacheStatus UrlCacheWriter::TakeOver(std::vector<uint8_t> bytes) {
  // Cleared first, so after a failure the next Resume parses again. image_ is replaced only after
  // Load succeeds, so a damaged file leaves the old image in place.
  loaded_ = false;
  const uint64_t size_on_disk = bytes.size();
  IndexImage image(std::vector<std::string>{});
  std::string reason;
  // An empty file is what a writer leaves when it stops before its first write.
  if (!bytes.empty() && !IndexImage::Load(std::move(bytes), &image, &reason)) {
    return Fail(CacheError::kDamaged, index_path().string() + ": " + reason);
  }
  image_ = std::move(image);
  // A size of 0 makes Commit write the whole image rather than its changed ranges.
  size_on_disk_ = size_on_disk;
  broken_ = false;
  taken_names_.clear();
  next_counter_.clear();
  CacheStatus status = PrepareFolders();
  if (status.ok()) {
    NoteExistingNames();
    status = Commit();
  }
  loaded_ = status.ok();
  return status;
}

CacheStatus UrlCacheWriter::PrepareFolders() {
  if (image_.Directories().empty()) {
    // A std::set keeps the names distinct and yields them sorted, so the table holds them in that
    // order.
    std::mt19937 random(std::random_device{}());
    std::set<std::string> names;
    while (names.size() < kInitialSubFolders) names.insert(RandomFolderName(random));
    for (const std::string& name : names) image_.AddDirectory(name);
  }
  for (const std::string& name : image_.Directories()) {
    if (!ValidFolderName(name)) {
      return Fail(CacheError::kDamaged, index_path().string() + ": bad sub-folder name");
    }
    std::error_code ec;
    fs::create_directory(folder_ / name, ec);
    if (ec) return Fail(CacheError::kIo, "cannot create " + name + ": " + ec.message());
  }
  return {};
}

void UrlCacheWriter::NoteExistingNames() {
  IndexHeader header;
  // The result of ReadIndex is ignored: a file it rejects adds no names. Names from every folder
  // are gathered, since FreeName must avoid them all.
  ReadIndex(image_.bytes(), &header, [this](const IndexRecord& r) {
    if (!r.file_name.empty()) taken_names_.emplace(r.file_name);
  });
}

uint32_t UrlCacheWriter::PickFolder() const {
  const auto count = static_cast<uint32_t>(image_.Directories().size());
  uint32_t best = 0;
  // The fewest files wins, and ties go to the lower index: counts 3, 1, 1, 2 pick index 1.
  for (uint32_t i = 1; i < count; ++i) {
    if (image_.DirectoryFileCount(i) < image_.DirectoryFileCount(best)) best = i;
  }
  return best;
}

std::string UrlCacheWriter::FreeName(const CacheNameParts& parts) {
  // The NUL keeps stem "ab" with extension "c" apart from stem "a" with "bc".
  const std::string key = parts.stem + '\0' + parts.extension;
  const std::vector<std::string> folders = image_.Directories();
  // Counting starts at the remembered value, at least 1. A name is skipped when a record holds it
  // or any sub-folder has the file; a failed exists check counts as absent. The counter advances
  // even if AddUrl later fails.
  unsigned n = std::max(1u, next_counter_[key]);
  for (;; ++n) {
    std::string name = CountedCacheName(parts, n);
    if (taken_names_.count(name)) continue;
    std::error_code ec;
    const bool on_disk = std::any_of(folders.begin(), folders.end(), [&](const std::string& dir) {
      return fs::exists(folder_ / dir / name, ec);
    });
    if (on_disk) continue;
    next_counter_[key] = n + 1;
    return name;
  }
}

CacheStatus UrlCacheWriter::Store(std::string_view location, const std::vector<uint8_t>& record,
                                  uint32_t slot_type, FoundRecord* added) {
  if (image_.AddRecord(record, location, slot_type, added)) return {};
  Commit();  // keeps the file equal to the image, which may hold an extra hash table
  return Fail(CacheError::kIndexFull, "the cache index has reached its size limit; a record of " +
                                          std::to_string(record.size()) + " bytes does not fit");
}

void UrlCacheWriter::RemoveOld(const FoundRecord& old) {
  IndexHeader header;
  IndexRecord record;
  // The old record is read from the image before image_.Remove drops it. Only URL records give
  // back a body file, a folder count and usage; a failed file removal is ignored.
  if (ReadIndexHeader(image_.bytes(), &header) &&
      ReadRecordAt(image_.bytes(), header, old.offset, &record) &&
      record.type == IndexRecordType::kUrl) {
    if (!record.directory.empty() && !record.file_name.empty()) {
      std::error_code ec;
      fs::remove(folder_ / std::string(record.directory) / std::string(record.file_name), ec);
    }
    image_.AdjustDirectoryFileCount(record.directory_index, -1);
    image_.AdjustUsage(-static_cast<int64_t>(record.file_size));
  }
  image_.Remove(old);
}

CacheStatus UrlCacheWriter::CheckWritable(std::string_view address) const {
  if (!lock_) return Fail(CacheError::kIo, "the cache was let go and not taken again");
  if (broken_) return Fail(CacheError::kIo, "an earlier write to the cache index failed");
  return CheckAddress(address);
}

CacheStatus UrlCacheWriter::AddUrl(std::string_view address, const CachedResponse& response,
                                   StoredEntry* stored) {
  if (CacheStatus s = CheckWritable(address); !s.ok()) return s;
  FoundRecord old;
  // Looked up before adding; the old record goes only after Store succeeds, so a refused record
  // leaves the old entry whole.
  const bool replaces = image_.Find(address, &old);
  // FreeName skips the old record's name too, so removing the old file never hits the new body.
  const std::string name = FreeName(CacheNameFor(address));
  const uint32_t dir = PickFolder();
  const std::string folder_name = image_.Directories()[dir];
  const fs::path path = folder_ / folder_name / name;
  uint64_t body_size = response.body.size();
  if (!response.body_file.empty()) {
    std::error_code ec;
    body_size = fs::file_size(response.body_file, ec);
    // rename would replace an existing file, so an existing target fails the call instead.
    if (ec || fs::exists(path, ec) || rename(response.body_file.c_str(), path.c_str()) != 0) {
      return IoFail("cannot move " + response.body_file.string() + " to " + path.string());
    }
  } else if (!WriteNewFile(path, response.body)) {
    return IoFail("cannot write " + path.string());
  }

  const std::string headers = StoredHeaders(response, body_size);
  UrlRecordFields fields;
  fields.location = address;
  fields.file_name = name;
  fields.headers = headers;
  if (response.page) fields.extra = kPageMark;
  fields.directory_index = static_cast<uint8_t>(dir);
  fields.modified = response.last_modified ? FileTimeFromTimePoint(*response.last_modified) : 0;
  fields.accessed = FileTimeFromTimePoint(response.accessed);
  fields.expires = response.expires ? FatTimeFromTimePoint(*response.expires) : 0;
  fields.checked = FatTimeFromTimePoint(response.accessed);
  fields.file_size = body_size;
  FoundRecord added;
  // If the index refuses the record, the body just written is removed, so no file is left without
  // a record.
  if (CacheStatus s = Store(address, BuildUrlRecord(fields), f::kSlotUrl, &added); !s.ok()) {
    std::error_code ec;
    fs::remove(path, ec);
    return s;
  }
  // Names, counts and usage change only once the record is in the image; one Commit writes the new
  // record and the old one's removal together.
  taken_names_.insert(name);
  image_.AdjustDirectoryFileCount(dir, +1);
  image_.AdjustUsage(static_cast<int64_t>(body_size));
  if (replaces) RemoveOld(old);
  if (CacheStatus s = Commit(); !s.ok()) return s;
  if (stored) *stored = {name, folder_name, static_cast<int>(dir), path};
  return {};
}

CacheStatus UrlCacheWriter::AddRedirect(std::string_view address, std::string_view target) {
  if (CacheStatus s = CheckWritable(address); !s.ok()) return s;
  FoundRecord old;
  const bool replaces = image_.Find(address, &old);
  FoundRecord to;
  uint32_t target_slot = 0;
  uint32_t target_key = 0;
  // Only a given, cached target fills slot and key; otherwise both stay 0.
  if (!target.empty() && image_.Find(target, &to)) {
    target_slot = to.slot;
    target_key = UrlHash(target) & ~f::kSlotTypeMask;
  }
  FoundRecord added;
  const auto record = BuildRedirectRecord(address, target_slot, target_key);
  if (CacheStatus s = Store(address, record, f::kSlotRedirect, &added); !s.ok()) return s;
  if (replaces) RemoveOld(old);
  return Commit();
}

CacheStatus UrlCacheWriter::Commit() {
  std::vector<IndexImage::Range> changes = image_.TakeChanges();
  const std::vector<uint8_t>& bytes = image_.bytes();
  const fs::path index = index_path();
  if (size_on_disk_ == 0) {
    // A new file is written whole.
    changes = {{0, image_.file_size()}};
  } else if (size_on_disk_ != bytes.size()) {
    // Grown (zero-filled) first, so that the header never names blocks the file lacks.
    if (ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0) {
      broken_ = true;
      return IoFail("cannot grow " + index.string());
    }
  }
  // Records and slots first, the header (the last range) last.
  std::sort(changes.begin(), changes.end() - 1,
            [](const auto& a, const auto& b) { return a.offset < b.offset; });
  size_t i = 0;
  while (i < changes.size()) {
    uint64_t begin = changes[i].offset;
    uint64_t end = begin + changes[i].length;
    // Adjacent or overlapping ranges go out in one write (never merging the header).
    while (i + 1 < changes.size() - 1 && changes[i + 1].offset <= end) {
      ++i;
      end = std::max<uint64_t>(end, changes[i].offset + uint64_t(changes[i].length));
    }
    ++i;
    if (!WriteAt(fd_, bytes.data() + begin, end - begin, begin)) {
      // broken_ stops later adds, and size_on_disk_ keeps its old value.
      broken_ = true;
      return IoFail("cannot write " + index.string());
    }
  }
  // Set only after every write has succeeded, so the next Commit resizes the file only when the
  // image's size differs from it.
  size_on_disk_ = bytes.size();
  return {};
}

}  // namespace lanzhou
