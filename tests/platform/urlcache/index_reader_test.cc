// The index reader and the listing on well-formed, hand-damaged and hostile files.
#include "platform/urlcache/index_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/urlcache/file_time.h"
#include "platform/urlcache/index_format.h"
#include "platform/urlcache/index_image.h"
#include "platform/urlcache/index_listing.h"
#include "platform/urlcache/record_builder.h"
#include "platform/urlcache/url_hash.h"
#include "runtime/system_texts.h"

namespace lanzhou {
namespace {

namespace f = index_format;
namespace fs = std::filesystem;

// The two skype locations differ only by a final slash and must hash to the same value; the
// expected values are taken as given.
TEST(UrlHash, MatchesTheSlotsOfRealFiles) {
  const struct {
    const char* location;
    uint32_t hash;
  } cases[] = {
      {"http://www.bing.com/favicon.ico", 0x0C86201E},
      {"https://apps.skype.com/home/", 0x95A625E4},
      {"https://apps.skype.com/home", 0x95A625E4},  // a final "/" does not count
      {"Visited: testing@http://www.google.com", 0x5FD37449},
  };
  // Each location is streamed into the failure message, so a mismatch names the input that failed.
  for (const auto& c : cases) EXPECT_EQ(UrlHash(c.location), c.hash) << c.location;
}

// The dumper writes the lines that the capture looks for.
TEST(ListingTexts, MatchTheTextsTheCaptureReads) {
  // The listing module and runtime/system_texts.h each hold these texts; if either changes alone,
  // the capture no longer recognises the dumper's lines.
  EXPECT_EQ(kListingHistoryFilePrefix, texts::kListingHistoryFile);
  EXPECT_EQ(kListingHeaderLine, texts::kListingHeader);
  EXPECT_EQ(kListingCannotOpen, texts::kListingOpenError);
}

// The cases cover zero as an empty field, the epoch, dropped sub-second ticks, the smallest
// nonzero tick, a leap day (951782400 seconds times 10,000,000 ticks a second past the Unix
// epoch), and the two largest values, whose five-digit years must be printed in full.
TEST(ListingTime, FormatsFileTimesInUtc) {
  const struct {
    uint64_t file_time;
    const char* text;
  } cases[] = {
      {0, ""},                                         // not set
      {f::kFileTimeUnixEpoch, "01/01/1970 00:00:00"},  //
      {130849743202620000ULL, "08/25/2015 11:05:20"},  // fractions are dropped
      {1, "01/01/1601 00:00:00"},                      //
      {f::kFileTimeUnixEpoch + 951782400ULL * 10000000, "02/29/2000 00:00:00"},
      {INT64_MAX, "09/14/30828 02:48:05"},
      {UINT64_MAX, "05/28/60056 05:36:10"},
  };
  for (const auto& c : cases) {
    std::string text;
    // AppendListingTime appends rather than replaces, so each case starts from a fresh empty
    // string.
    AppendListingTime(c.file_time, &text);
    EXPECT_EQ(text, c.text) << c.file_time;
  }
}

// Every view of a record lies inside the file, and the record inside the stated file size.
void ExpectInside(std::span<const uint8_t> bytes, const IndexRecord& r) {
  // Views are checked as raw addresses against the buffer, so any string_view reaching outside
  // [begin, end) fails the test.
  const auto* begin = reinterpret_cast<const char*>(bytes.data());
  const auto* end = begin + bytes.size();
  for (std::string_view v : {r.signature, r.location, r.file_name, r.directory, r.headers}) {
    // An empty view may carry any pointer, so only non-empty ones are checked.
    if (v.empty()) continue;
    EXPECT_TRUE(v.data() >= begin && v.data() + v.size() <= end) << r.offset;
  }
  // With blocks counted from 1, offset + (blocks - 1) * kBlockSize is the start of the record's
  // last block, which must not lie past the end of the buffer.
  EXPECT_GE(r.blocks, 1u);
  EXPECT_LE(r.offset + uint64_t(r.blocks - 1) * f::kBlockSize, bytes.size());
}

// A small index made by the writer's image: two URL records and a REDR record.
class CraftedIndex : public ::testing::Test {
 protected:
  // The image is built with two directory names, so directory_index 1 below selects "WXYZ0000",
  // which the listing test expects in the DIRECTORY column.
  CraftedIndex() : image_({"ABCD1234", "WXYZ0000"}) {
    UrlRecordFields url;
    url.location = "http://site/a.htm";
    url.file_name = "a[1].htm";
    url.headers = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n";
    url.directory_index = 1;
    url.accessed = f::kFileTimeUnixEpoch;
    // Add keeps the offset chosen by the image, so offsets_[0] is the URL record and offsets_[1]
    // the redirect; the tests patch bytes at these offsets.
    Add(BuildUrlRecord(url), url.location, f::kSlotUrl);
    Add(BuildRedirectRecord("http://site/r", 0, 0), "http://site/r", f::kSlotRedirect);
    // bytes_ is taken once, after both records are added; the tests then edit bytes_ and never the
    // image.
    bytes_ = image_.bytes();
  }

  uint32_t Add(const std::vector<uint8_t>& record, std::string_view location, uint32_t type) {
    FoundRecord added;
    EXPECT_TRUE(image_.AddRecord(record, location, type, &added));
    offsets_.push_back(added.offset);
    return added.offset;
  }

  std::string Listing() const {
    std::string out;
    // The fixed name "x" makes the first listing line "History File: x".
    AppendListing("x", bytes_, &out);
    return out;
  }
  std::vector<IndexRecord> Records() const {
    std::vector<IndexRecord> records;
    IndexHeader header;
    // Every record is bounds-checked before it is kept, so any test calling Records also checks
    // views; the returned views point into bytes_ and are only valid until bytes_ changes.
    ReadIndex(bytes_, &header, [&](const IndexRecord& r) {
      ExpectInside(bytes_, r);
      records.push_back(r);
    });
    return records;
  }
  // Overwrites one 32-bit field at a byte offset of bytes_ through the format's own store helper.
  void Put32(uint32_t off, uint32_t v) { f::Store32(&bytes_[off], v); }

  IndexImage image_;
  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> offsets_;
};

TEST_F(CraftedIndex, ListsEveryRecordWithItsFields) {
  // CR and LF in the headers show as blanks, so each "\r\n" becomes two spaces; the unset modified
  // time is an empty field, and the REDR line has empty fields after its location.
  EXPECT_EQ(Listing(),
            "History File: x\r\n\r\n"
            "TYPE\tURL\tMODIFIED TIME\tACCESS TIME\tFILENAME\tDIRECTORY\tHTTP HEADERS\r\n"
            "URL \thttp://site/a.htm\t\t01/01/1970 00:00:00\ta[1].htm\tWXYZ0000\t"
            "HTTP/1.1 200 OK  Content-Length: 3    \r\n"
            "REDR\thttp://site/r\t\t\t\t\t\r\n");
}

TEST_F(CraftedIndex, LeakRecordsAreListedAndTheirLocationIsChecked) {
  // Only the four signature bytes change, so the record keeps the URL record's body but is read as
  // a LEAK record.
  std::memcpy(&bytes_[offsets_[0]], "LEAK", 4);
  auto records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].type, IndexRecordType::kLeak);
  EXPECT_EQ(records[0].location, "http://site/a.htm");
  EXPECT_EQ(records[0].file_name, "a[1].htm");
  // A LEAK record may hold fill where the location offset would be.
  Put32(offsets_[0] + f::kUrlLocationOffset, f::kFillDeadBeef);
  records = Records();
  EXPECT_EQ(records[0].location, "");
  EXPECT_EQ(records[0].file_name, "a[1].htm");
}

TEST_F(CraftedIndex, DeletedRecordsAreNotListed) {
  // Clear the bitmap bit of the URL record's first block.
  const uint32_t block = (offsets_[0] - f::kBlockAreaOffset) / f::kBlockSize;
  bytes_[f::kBitmapOffset + block / 8] &= uint8_t(~(1u << (block % 8)));
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].type, IndexRecordType::kRedirect);
}

// Each case damages one field; the reader must neither crash nor hang, and must still list
// what it can.
TEST_F(CraftedIndex, DamagedFieldsAreSkippedOrCut) {
  const uint32_t url = offsets_[0];
  const struct {
    const char* name;
    uint32_t offset;
    uint32_t value;
    size_t records;  // records still listed
  } cases[] = {
      {"block count 0", url + 4, 0, 2},
      {"block count huge", url + 4, 0xFFFFFFFF, 1},  // swallows the rest of the file
      {"location far away", url + f::kUrlLocationOffset, 0xFFFFFFF0, 2},
      {"file name far away", url + f::kUrlFileNameOffset, 0x7FFFFFFF, 2},
      {"data far away", url + f::kUrlDataOffset, 0xFFFFFFFF, 2},
      {"data size huge", url + f::kUrlDataSizeOffset, 0xFFFFFFFF, 2},
      {"directory index beyond the table", url + f::kUrlDirectoryIndexOffset, 0x07, 2},
      {"header size past the file", f::kFileSizeOffset, 0xFFFFFFFF, 2},
      {"header size cuts a record", f::kFileSizeOffset, f::kBlockAreaOffset + 4096 + 64, 1},
      {"header size cuts the hash table", f::kFileSizeOffset, f::kBlockAreaOffset + 64, 0},
      {"no bitmap", f::kCapacityOffset, 0, 2},
      {"capacity beyond the bitmap", f::kCapacityOffset, 0xFFFFFFFF, 2},
      {"directory count huge", f::kDirectoryCountOffset, 0xFFFFFFFF, 2},
  };
  // Each case starts from the untouched bytes, so one case's damage never carries into the next.
  const std::vector<uint8_t> pristine = bytes_;
  for (const auto& c : cases) {
    bytes_ = pristine;
    Put32(c.offset, c.value);
    // Records() also runs ExpectInside, so the records that survive must still keep their views
    // inside the file.
    EXPECT_EQ(Records().size(), c.records) << c.name;
    // Even with no records left, the listing keeps its header lines, so it is never empty.
    EXPECT_FALSE(Listing().empty()) << c.name;
  }
}

TEST_F(CraftedIndex, StringsWithoutTheirNulEndAtTheRecordEnd) {
  const uint32_t url = offsets_[0];
  // The block count sits 4 bytes into the record; multiplied by kBlockSize, it gives the record's
  // length.
  const uint32_t blocks = f::Load32(&bytes_[url + 4]);
  // Every byte after the fixed part becomes 'x', including each string's terminating NUL, so the
  // location has no end inside the record.
  std::memset(&bytes_[url + f::kUrlFixedSize], 'x', blocks * f::kBlockSize - f::kUrlFixedSize);
  const auto records = Records();
  ASSERT_EQ(records.size(), 2u);
  // The location must stop at the record end, so its length is the record size minus the fixed
  // part.
  EXPECT_EQ(records[0].location.size(), blocks * f::kBlockSize - f::kUrlFixedSize);
}

TEST(IndexReader, RefusesWhatIsNotAFormat52Index) {
  // An index with no directories is the base that each case either truncates or re-signs.
  std::vector<uint8_t> good = IndexImage(std::vector<std::string>{}).bytes();
  const struct {
    const char* name;
    size_t size;
    const char* signature;
  } cases[] = {
      {"empty", 0, nullptr},
      {"shorter than the header", f::kBlockAreaOffset - 1, nullptr},
      {"version 4.7", good.size(), "Client UrlCache MMF Ver 4.7"},
      {"other text", good.size(), "Client UrlCache MMF Ver 5.3"},
      {"no NUL after the signature", good.size(), "Client UrlCache MMF Ver 5.2X"},
  };
  for (const auto& c : cases) {
    // The size cases keep only a prefix; the signature cases keep the full file and only overwrite
    // its start.
    std::vector<uint8_t> bytes(good.begin(), good.begin() + c.size);
    // memcpy copies no NUL, so "5.2X" leaves a non-NUL byte where a terminator is expected after
    // the signature.
    if (c.signature) std::memcpy(bytes.data(), c.signature, std::strlen(c.signature));
    std::string out;
    EXPECT_FALSE(AppendListing("p", bytes, &out)) << c.name;
    // A refused file still gives the name line, a blank line and the error line.
    EXPECT_EQ(out, "History File: p\r\n\r\nERROR - The index.dat file cannot be opened!\r\n")
        << c.name;
  }
  std::string out;
  // The unchanged base must be accepted, so the refusals above come only from the edits.
  EXPECT_TRUE(AppendListing("p", good, &out));
}

// Hostile files kept in the tree: damaged fields that hang or mislead other readers, and every
// input on which fuzzing ever found a fault. Each must be read without a fault, every view
// staying inside the file, with one listing line per record.
TEST(IndexReader, HostileFiles) {
  const fs::path folder = LANZHOU_HOSTILE_FILES;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // The whole file is read into memory; the reader gets the bytes with no path.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    IndexHeader header;
    size_t records = 0;
    const bool is_index = ReadIndex(bytes, &header, [&](const IndexRecord& r) {
      ExpectInside(bytes, r);
      ++records;
    });
    std::string out;
    AppendListing("x", bytes, &out);
    // A listing is a name line, a blank line and a column header, then one line per record; a
    // refused file has name, blank and error lines with zero records, so 3 + records holds either
    // way.
    EXPECT_EQ(size_t(std::count(out.begin(), out.end(), '\n')), 3 + records) << entry.path();
    // ReadIndex must accept a file exactly when AppendListing does not print the open error.
    EXPECT_EQ(is_index, out.find("cannot be opened") == std::string::npos) << entry.path();
    ++files;
  }
  // An empty folder would otherwise pass without checking anything.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace lanzhou
