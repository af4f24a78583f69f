// The cache writer: sub-folders, names, appending, replacing, locking and the size limit.
#include "platform/urlcache/url_cache_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "platform/urlcache/cache_lock.h"
#include "platform/urlcache/cache_names.h"
#include "platform/urlcache/index_format.h"
#include "platform/urlcache/index_reader.h"
#include "platform/urlcache/url_hash.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace f = index_format;
namespace fs = std::filesystem;

// Reads the whole file in binary mode so bytes arrive untranslated; a file that cannot be opened
// yields an empty vector.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// One index record as text: the signature, which may carry trailing space padding, then the
// address, the stored file's name and its sub-folder.
struct Listed {
  std::string type, location, file_name, folder;
};

// Parses the index with ReadIndex and collects each record, in file order, through the callback. A
// parse failure fails the test, but whatever records the callback received are still returned; the
// header is discarded.
std::vector<Listed> ListIndex(const fs::path& index) {
  const std::vector<uint8_t> bytes = ReadBytes(index);
  std::vector<Listed> out;
  IndexHeader header;
  EXPECT_TRUE(ReadIndex(bytes, &header, [&](const IndexRecord& r) {
    out.push_back({std::string(r.signature), std::string(r.location), std::string(r.file_name),
                   std::string(r.directory)});
  }));
  return out;
}

// Names come from the last path segment, split at / or a backslash, with query and fragment
// dropped; the counter goes before the last extension, so b.c.d gives b.c[1].d. An empty segment
// becomes index.htm. A name with no usable extension (none, a leading dot, or one too long) gets
// the counter at the end. Each unsafe or non-ASCII byte becomes one underscore, while percent
// escapes stay as they are.
TEST(CacheNames, LastPathSegmentMadeSafe) {
  const struct {
    const char* address;
    const char* name;  // with copy counter 1
  } cases[] = {
      {"http://site/a/page.htm", "page[1].htm"},
      {"http://site/a/b.c.d?x=1.htm#f.gif", "b.c[1].d"},
      {"http://site/a/", "index[1].htm"},
      {"http://site", "index[1].htm"},
      {"http://site?x=/y.htm", "index[1].htm"},
      {"http://site/a/README", "README[1]"},
      {"http://site/a/.htaccess", ".htaccess[1]"},
      {"http://site/a/%E4%B8%AD.htm", "%E4%B8%AD[1].htm"},
      {"http://site/a/na\"m*e<>|:.htm", "na_m_e____[1].htm"},
      {"http://site/a\\b\\c.txt", "c[1].txt"},
      {"http://site/a/\xd6\xd0\t.htm", "___[1].htm"},
      {"http://site/a/x.averyveryverylongext", "x.averyveryverylongext[1]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountedCacheName(CacheNameFor(c.address), 1), c.name) << c.address;
  }
  // A 300-character segment is cut to 64 characters before the counter and extension are added,
  // and a two-digit counter appears in full as [12].
  const std::string long_name = "http://s/" + std::string(300, 'n') + ".htm";
  EXPECT_EQ(CountedCacheName(CacheNameFor(long_name), 12), std::string(64, 'n') + "[12].htm");
}

// Each test constructs its own fixture and sandbox, and the cache lives in a Content.IE5 folder
// inside it.
class WriterTest : public ::testing::Test {
 protected:
  fs::path Cache() const { return fs::path(box_.path()) / "Content.IE5"; }
  // Opens the cache and reports the status message when Open fails; the caller then receives a
  // null writer.
  std::unique_ptr<UrlCacheWriter> OpenWriter() {
    CacheStatus status;
    auto writer = UrlCacheWriter::Open(Cache(), &status);
    EXPECT_TRUE(writer) << status.message;
    return writer;
  }
  // Adds a response that has only a body; stored, when given, receives where the entry went.
  static CacheStatus Add(UrlCacheWriter& w, std::string_view address, std::string_view body,
                         StoredEntry* stored = nullptr) {
    CachedResponse response;
    response.body = body;
    return w.AddUrl(address, response, stored);
  }

  testing::Sandbox box_;
};

// A fresh cache gets four sub-folders, each created on disk with an eight-character name of
// upper-case letters or digits. It also gets a 0x8000-byte index whose size field matches the
// file, whose capacity field reads 128, and which lists no records.
TEST_F(WriterTest, NewCacheHasFourSubFoldersAndASoundIndex) {
  auto writer = OpenWriter();
  const auto folders = writer->SubFolders();
  ASSERT_EQ(folders.size(), 4u);
  for (const std::string& name : folders) {
    EXPECT_TRUE(std::regex_match(name, std::regex("[A-Z0-9]{8}"))) << name;
    EXPECT_TRUE(fs::is_directory(Cache() / name)) << name;
  }
  const auto bytes = ReadBytes(writer->index_path());
  ASSERT_EQ(bytes.size(), 0x8000u);
  EXPECT_EQ(f::Load32(&bytes[f::kFileSizeOffset]), 0x8000u);
  EXPECT_EQ(f::Load32(&bytes[f::kCapacityOffset]), 128u);
  EXPECT_EQ(f::Load32(&bytes[f::kAllocatedOffset]), 32u);  // the hash table
  EXPECT_TRUE(ListIndex(writer->index_path()).empty());
}

// Eight one-byte bodies spread evenly, two per folder. Each folder's count is the first 32-bit
// field of its directory-table entry, and the usage field ends at 8.
TEST_F(WriterTest, SpreadsFilesOverTheSubFoldersAndCountsThem) {
  auto writer = OpenWriter();
  std::vector<std::string> used;
  for (int i = 0; i < 8; ++i) {
    StoredEntry stored;
    ASSERT_TRUE(Add(*writer, "http://s/f" + std::to_string(i), "x", &stored).ok());
    used.push_back(stored.folder);
    EXPECT_EQ(writer->SubFolders()[stored.folder_index], stored.folder);
  }
  const auto folders = writer->SubFolders();
  for (const std::string& name : folders) {
    EXPECT_EQ(std::count(used.begin(), used.end(), name), 2) << name;
  }
  const auto bytes = ReadBytes(writer->index_path());
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(f::Load32(&bytes[f::kDirectoryTableOffset + i * f::kDirectoryEntrySize]), 2u);
  }
  EXPECT_EQ(f::Load64(&bytes[f::kUsageOffset]), 8u);
}

// The first writer is destroyed at the end of this scope, which frees the lock for the second
// Open. Since page.htm from another path already holds counter 1, the reopened writer continues at
// page[2].htm, and its record follows the two earlier ones.
TEST_F(WriterTest, SecondRunAppendsAndKeepsCountingNames) {
  {
    auto writer = OpenWriter();
    ASSERT_TRUE(Add(*writer, "http://s/a/page.htm", "one").ok());
    ASSERT_TRUE(writer->AddRedirect("http://s/r").ok());
  }
  auto writer = OpenWriter();
  StoredEntry stored;
  ASSERT_TRUE(Add(*writer, "http://s/b/page.htm", "two", &stored).ok());
  EXPECT_EQ(stored.file_name, "page[2].htm");
  const auto listed = ListIndex(writer->index_path());
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].file_name, "page[1].htm");
  EXPECT_EQ(listed[1].type, "REDR");
  EXPECT_EQ(listed[2].file_name, "page[2].htm");
}

// Adding an address that is already indexed deletes the earlier file and record, leaving one
// record that names the new file.
TEST_F(WriterTest, SameAddressReplacesTheOldRecordAndFile) {
  auto writer = OpenWriter();
  StoredEntry first, second;
  ASSERT_TRUE(Add(*writer, "http://s/p.htm", "old", &first).ok());
  ASSERT_TRUE(Add(*writer, "http://s/p.htm", "new", &second).ok());
  EXPECT_FALSE(fs::exists(first.path));
  EXPECT_TRUE(fs::exists(second.path));
  const auto listed = ListIndex(writer->index_path());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].file_name, second.file_name);
  // A redirect for the same address takes the place of the URL record too.
  ASSERT_TRUE(writer->AddRedirect("http://s/p.htm").ok());
  EXPECT_FALSE(fs::exists(second.path));
  ASSERT_EQ(ListIndex(writer->index_path()).size(), 1u);
  EXPECT_EQ(ListIndex(writer->index_path())[0].type, "REDR");
}

// While one writer holds the lock, Open fails with kLocked and a message mentioning concurrent
// use; destroying the first writer frees the lock again.
TEST_F(WriterTest, ASecondWriterIsRefusedWhileTheFirstIsOpen) {
  auto first = OpenWriter();
  CacheStatus status;
  EXPECT_FALSE(UrlCacheWriter::Open(Cache(), &status));
  EXPECT_EQ(status.error, CacheError::kLocked);
  EXPECT_NE(status.message.find("concurrent"), std::string::npos) << status.message;
  first.reset();
  EXPECT_TRUE(UrlCacheWriter::Open(Cache(), &status)) << status.message;
}

// Between Release and Resume others may write the cache: the writer goes on where it was
// when no one did, and from the file when someone did, never over what they wrote.
TEST_F(WriterTest, ResumesWhereItWasOrFromWhatOthersWrote) {
  // Needs the lock free, so it runs only after Release. It adds c/page.htm, then a redirect for
  // a/page.htm that replaces that address's URL record and file.
  const auto another_writer = [this] {
    auto other = OpenWriter();
    ASSERT_TRUE(other);
    ASSERT_TRUE(Add(*other, "http://s/c/page.htm", "three").ok());
    ASSERT_TRUE(other->AddRedirect("http://s/a/page.htm", "http://s/c/page.htm").ok());
  };
  // Everything except the lock file goes, the index and all sub-folders included.
  const auto cleared = [this] {  // as the cache-clearing command empties it
    for (const auto& entry : fs::directory_iterator(Cache())) {
      if (entry.path().filename() != kCacheLockFileName) fs::remove_all(entry.path());
    }
  };
  const struct {
    const char* what;
    std::function<void()> meanwhile;
    std::vector<std::string> listed;  // type and location of each record, in any order
    const char* name;                 // the name the resumed writer's page gets
  } cases[] = {
      {"nobody wrote",
       [] {},
       {"URL http://s/a/page.htm", "URL http://s/b/page.htm"},
       "page[2].htm"},
      {"another writer wrote",
       another_writer,
       {"REDR http://s/a/page.htm", "URL http://s/c/page.htm", "URL http://s/b/page.htm"},
       "page[1].htm"},  // free again: the first page's file went with its record
      {"the cache was cleared", cleared, {"URL http://s/b/page.htm"}, "page[1].htm"},
  };
  // Each case starts from an empty cache, adds a/page.htm as page[1].htm, releases, lets the case
  // act, resumes and adds b/page.htm.
  for (const auto& c : cases) {
    fs::remove_all(Cache());
    auto writer = OpenWriter();
    ASSERT_TRUE(Add(*writer, "http://s/a/page.htm", "one").ok()) << c.what;
    writer->Release();
    EXPECT_FALSE(writer->held()) << c.what;
    c.meanwhile();
    ASSERT_TRUE(writer->Resume().ok()) << c.what;
    StoredEntry stored;
    ASSERT_TRUE(Add(*writer, "http://s/b/page.htm", "two", &stored).ok()) << c.what;
    EXPECT_EQ(stored.file_name, c.name) << c.what;
    // After clearing, this shows the writer recreated the removed sub-folder before writing.
    EXPECT_TRUE(fs::exists(stored.path)) << c.what;
    std::vector<std::string> listed;
    for (const Listed& l : ListIndex(writer->index_path())) {
      // Trims trailing spaces from the signature before joining it to the address, so a padded
      // signature still compares as URL or REDR.
      listed.push_back(l.type.substr(0, l.type.find_last_not_of(' ') + 1) + " " + l.location);
    }
    std::vector<std::string> expected = c.listed;
    // Both lists are sorted because the table gives the records in no fixed order.
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected) << c.what;
  }
}

// A released writer refuses adds and redirects with kIo and leaves the index untouched. Resume
// fails with kLocked while another writer is open, leaving it released. It succeeds once that
// writer is gone, and again when the lock is already held.
TEST_F(WriterTest, AReleasedWriterWritesNothingAndResumesOnceTheCacheIsFree) {
  auto writer = OpenWriter();
  ASSERT_TRUE(Add(*writer, "http://s/a", "x").ok());
  writer->Release();
  const auto before = ReadBytes(writer->index_path());
  EXPECT_EQ(Add(*writer, "http://s/b", "y").error, CacheError::kIo);
  EXPECT_EQ(writer->AddRedirect("http://s/c").error, CacheError::kIo);
  EXPECT_EQ(ReadBytes(writer->index_path()), before);
  {
    auto other = OpenWriter();
    ASSERT_TRUE(other);
    EXPECT_EQ(writer->Resume().error, CacheError::kLocked);
    EXPECT_FALSE(writer->held());
  }
  ASSERT_TRUE(writer->Resume().ok());
  EXPECT_TRUE(writer->Resume().ok());  // held already
  ASSERT_TRUE(Add(*writer, "http://s/b", "y").ok());
  // With the lock held again, a new Open is refused; the index lists only a and b, since the
  // refused calls wrote nothing.
  CacheStatus status;
  EXPECT_FALSE(UrlCacheWriter::Open(Cache(), &status));
  EXPECT_EQ(status.error, CacheError::kLocked);
  EXPECT_EQ(ListIndex(writer->index_path()).size(), 2u);
}

// Both an empty address and one with an embedded NUL are bad arguments; the NUL survives because
// the view is built with its explicit length of 10.
TEST_F(WriterTest, RefusesBadAddressesAndDamagedIndexes) {
  {
    auto writer = OpenWriter();
    EXPECT_EQ(Add(*writer, "", "x").error, CacheError::kBadArgument);
    EXPECT_EQ(writer->AddRedirect(std::string_view("http://a\0b", 10)).error,
              CacheError::kBadArgument);
  }
  std::vector<uint8_t> bytes = ReadBytes(Cache() / "index.dat");
  f::Store32(&bytes[f::kHashOffsetOffset], 0x4080);  // no hash table there
  std::ofstream(Cache() / "index.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  CacheStatus status;
  EXPECT_FALSE(UrlCacheWriter::Open(Cache(), &status));
  EXPECT_EQ(status.error, CacheError::kDamaged);
  EXPECT_EQ(ReadBytes(Cache() / "index.dat"), bytes);  // left as it was
}

// On a hostile index the writer either refuses it as damaged, leaving it untouched, or adds
// records that every reader finds.
TEST_F(WriterTest, HostileIndexesAreRefusedOrStayReadable) {
  for (const auto& entry : fs::directory_iterator(LANZHOU_HOSTILE_FILES)) {
    fs::remove_all(Cache());
    fs::create_directories(Cache());
    fs::copy_file(entry.path(), Cache() / "index.dat");
    const auto before = ReadBytes(Cache() / "index.dat");
    CacheStatus status;
    auto writer = UrlCacheWriter::Open(Cache(), &status);
    if (!writer) {
      EXPECT_EQ(status.error, CacheError::kDamaged) << entry.path() << status.message;
      EXPECT_EQ(ReadBytes(Cache() / "index.dat"), before) << entry.path();
      continue;
    }
    ASSERT_TRUE(Add(*writer, "http://s/p1.htm?q=1", "new").ok()) << entry.path();
    ASSERT_TRUE(writer->AddRedirect("http://s/hostile").ok()) << entry.path();
    const auto listed = ListIndex(writer->index_path());
    const auto count = [&](const std::string& location) {
      return std::count_if(listed.begin(), listed.end(),
                           [&](const Listed& l) { return l.location == location; });
    };
    EXPECT_EQ(count("http://s/p1.htm?q=1"), 1) << entry.path();
    EXPECT_EQ(count("http://s/hostile"), 1) << entry.path();
  }
}

TEST_F(WriterTest, FullBucketsGetAnotherHashTable) {
  // Nine addresses of one hash bucket: seven slots per bucket and table.
  std::vector<std::string> addresses;
  // Keeps the first nine addresses whose hash has 5 in its low six bits, so all nine fall in the
  // same one of 64 buckets and two overflow the first table's seven slots.
  for (int i = 0; addresses.size() < 9; ++i) {
    std::string a = "http://s/" + std::to_string(i);
    if ((UrlHash(a) & 63) == 5) addresses.push_back(a);
  }
  auto writer = OpenWriter();
  for (const std::string& a : addresses) ASSERT_TRUE(Add(*writer, a, "x").ok());
  // Adding them again must replace, which finds each through the second table too.
  for (const std::string& a : addresses) ASSERT_TRUE(Add(*writer, a, "y").ok());
  const auto bytes = ReadBytes(writer->index_path());
  // The first hash table sits at the start of the block area. Its next field holds the offset of
  // the chained table, which must carry the HASH signature and sequence number 1.
  const uint32_t second = f::Load32(&bytes[f::kBlockAreaOffset + f::kHashNextOffset]);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[second]), 4), "HASH");
  EXPECT_EQ(f::Load32(&bytes[second + f::kHashSequenceOffset]), 1u);
  // Nine records rather than eighteen shows that each second add found and replaced its first
  // record.
  EXPECT_EQ(ListIndex(writer->index_path()).size(), addresses.size());
}

// An address as long as the largest allowed index can never fit, so it is refused with kIndexFull
// before any byte changes.
TEST_F(WriterTest, ARecordThatCanNeverFitLeavesTheIndexAsItWas) {
  auto writer = OpenWriter();
  ASSERT_TRUE(Add(*writer, "http://s/a", "x").ok());
  const auto before = ReadBytes(writer->index_path());
  const std::string huge(f::kMaxFileSize, 'u');
  EXPECT_EQ(Add(*writer, "http://s/" + huge, "x").error, CacheError::kIndexFull);
  EXPECT_EQ(ReadBytes(writer->index_path()), before);
  // A record of several growth steps still fits.
  CachedResponse response;
  // A 100000-byte header needs the index to grow several times, yet it stays under the limit and
  // is stored.
  response.headers = {{"X-Big", std::string(100000, 'h')}};
  ASSERT_TRUE(writer->AddUrl("http://s/b", response, nullptr).ok());
  EXPECT_EQ(ListIndex(writer->index_path()).size(), 2u);
}

// Records with a 60000-byte header are added until one is refused; the bound of 1000 stops the
// loop if the limit is never reached.
TEST_F(WriterTest, StopsAtTheSizeLimitAndLeavesAReadableIndex) {
  auto writer = OpenWriter();
  CachedResponse response;
  const std::string big(60000, 'h');  // about 470 blocks per record
  response.headers = {{"X-Big", big}};
  int added = 0;
  CacheStatus status;
  while ((status = writer->AddUrl("http://s/" + std::to_string(added), response, nullptr)).ok()) {
    ++added;
    ASSERT_LT(added, 1000);
  }
  // The refusal is kIndexFull with a message, and more than 250 records got in. The file stays
  // within kMaxFileSize, its size field equals its real length, and every added record is listed.
  EXPECT_EQ(status.error, CacheError::kIndexFull);
  EXPECT_FALSE(status.message.empty());
  EXPECT_GT(added, 250);
  const auto bytes = ReadBytes(writer->index_path());
  EXPECT_LE(bytes.size(), f::kMaxFileSize);
  EXPECT_EQ(bytes.size(), f::Load32(&bytes[f::kFileSizeOffset]));
  EXPECT_EQ(ListIndex(writer->index_path()).size(), size_t(added));
  // The refused record left no file behind; small records still fit in the gaps.
  EXPECT_FALSE(fs::exists(Cache() / writer->SubFolders()[0] / (std::to_string(added) + "[1]")));
  EXPECT_TRUE(Add(*writer, "http://s/small", "x").ok());
  // A record larger than any index can hold is refused at once.
  const std::string huge(f::kMaxFileSize, 'u');
  EXPECT_EQ(Add(*writer, "http://s/" + huge, "x").error, CacheError::kIndexFull);
}

}  // namespace
}  // namespace lanzhou
