// Our reader against msiecfexport (libmsiecf's tool): on the real index.dat samples, and on
// caches our writer made, both must list the same records with the same fields.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/urlcache/index_format.h"
#include "platform/urlcache/index_reader.h"
#include "platform/urlcache/url_cache_writer.h"
#include "platform/urlcache/url_hash.h"
#include "tests/platform/child_process.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace f = index_format;
namespace fs = std::filesystem;

// SetUp skips every test when this path is absent.
constexpr const char* kMsiecfexport = "/usr/bin/msiecfexport";

// The fields both tools show for one record.
struct Item {
  std::string type;
  std::string offsets;  // "start - end (size)"
  std::string location;
  std::string primary_time;    // "Aug 25, 2015 11:05:20", empty when not shown
  std::string secondary_time;  // likewise
  std::string file_name;
  std::string directory;  // "0 (0x00)(NAME)" as msiecfexport writes it, or "" when none
  // The defaulted equality compares all seven fields, so a mismatch in any one fails that record.
  bool operator==(const Item&) const = default;
};

// Lets gtest print both Items when EXPECT_EQ fails.
std::ostream& operator<<(std::ostream& os, const Item& i) {
  return os << "{" << i.type << " | " << i.offsets << " | " << i.location << " | " << i.primary_time
            << " | " << i.secondary_time << " | " << i.file_name << " | " << i.directory << "}";
}

// "Aug 25, 2015 11:05:20" for a FILETIME; empty for 0.
std::string ToolTime(uint64_t file_time) {
  // Zero means not set; ToolItems clears the tool's "Not set (0)" so both sides are empty.
  if (file_time == 0) return "";
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Whole seconds are taken from each term before subtracting, so sub-second ticks are dropped, as
  // the tool's time is cut at '.'; kFileTimeUnixEpoch gives t = 0, "Jan 01, 1970 00:00:00".
  const time_t t = static_cast<time_t>(file_time / f::kFileTimeTicksPerSecond) -
                   static_cast<time_t>(f::kFileTimeUnixEpoch / f::kFileTimeTicksPerSecond);
  tm u{};
  gmtime_r(&t, &u);
  char text[64];
  snprintf(text, sizeof text, "%s %02d, %04d %02d:%02d:%02d", kMonths[u.tm_mon], u.tm_mday,
           u.tm_year + 1900, u.tm_hour, u.tm_min, u.tm_sec);
  return text;
}

std::vector<Item> OurItems(const fs::path& index) {
  std::ifstream in(index, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<Item> items;
  IndexHeader header;
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value; a
  // refused file gives an empty list that then fails the size check.
  EXPECT_TRUE(ReadIndex(bytes, &header, [&](const IndexRecord& r) {
    Item item;
    item.type = std::string(r.signature);
    // Our signature has a trailing blank; the tool writes the type without it.
    if (item.type == "URL ") item.type = "URL";
    // Offsets are in bytes: the end is the start plus blocks * kBlockSize, and the size is that
    // difference.
    const uint32_t size = r.blocks * f::kBlockSize;
    item.offsets = std::to_string(r.offset) + " - " + std::to_string(r.offset + size) + " (" +
                   std::to_string(size) + ")";
    item.location = std::string(r.location);
    // Redirects show only type, offsets and location, so their other fields stay empty on both
    // sides.
    if (r.type != IndexRecordType::kRedirect) {
      // The access time is compared with the tool's primary time and the modification time with
      // its secondary time.
      item.primary_time = ToolTime(r.accessed);
      item.secondary_time = ToolTime(r.modified);
      item.file_name = std::string(r.file_name);
      char index[32];
      // Indices 0xFE and 0xFF are printed signed: 0xFF gives "-1 (0xff)", while 1 gives "1
      // (0x01)".
      snprintf(index, sizeof index, "%d (0x%02x)",
               r.directory_index >= 0xFE ? int(r.directory_index) - 256 : int(r.directory_index),
               r.directory_index);
      item.directory = index;
      // The folder name follows with no blank, e.g. "1 (0x01)(WXYZ0000)".
      if (!r.directory.empty()) item.directory += "(" + std::string(r.directory) + ")";
    }
    items.push_back(item);
  }));
  return items;
}

// Runs msiecfexport on the allocated items and collects what it shows of each.
std::vector<Item> ToolItems(const fs::path& index, std::string* errors) {
  const auto run = testing::RunProgram({kMsiecfexport, "-m", "items", index.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  *errors = run.err;
  std::vector<Item> items;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    // A line is read as a key up to the first tab and a value after the first ": "; lines lacking
    // either are skipped.
    const size_t tab = line.find('\t');
    const size_t colon = line.find(": ");
    if (tab == std::string::npos || colon == std::string::npos) continue;
    const std::string key = line.substr(0, tab);
    const std::string value = line.substr(colon + 2);
    // Each "Record type" line starts a new item; keys seen before the first one are ignored.
    if (key == "Record type") {
      items.emplace_back();
      items.back().type = value;
    } else if (items.empty()) {
      continue;
    } else if (key == "Offset range") {
      items.back().offsets = value;
    } else if (key == "Location") {
      items.back().location = value;
    } else if (key == "Primary time" || key == "Secondary time") {
      std::string& time =
          key == "Primary time" ? items.back().primary_time : items.back().secondary_time;
      // Drops the fraction after '.' so that the times match ToolTime's whole seconds.
      time = value.substr(0, value.find('.'));
      if (time == "Not set (0)") time.clear();
    } else if (key == "Filename") {
      items.back().file_name = value;
    } else if (key == "Cache directory index") {
      items.back().directory = value;
    }
  }
  return items;
}

void ExpectSameItems(const fs::path& index) {
  std::string errors;
  const std::vector<Item> theirs = ToolItems(index, &errors);
  const std::vector<Item> ours = OurItems(index);
  EXPECT_EQ(errors.find("Unable"), std::string::npos) << errors;
  // ASSERT stops before the loop can index past the shorter list; both lists are in file order and
  // are compared by position.
  ASSERT_EQ(ours.size(), theirs.size()) << index;
  for (size_t i = 0; i < ours.size(); ++i) {
    Item mine = ours[i];
    Item tool = theirs[i];
    if (mine.type == "LEAK") {
      // The tool shows neither the location nor the times of a LEAK record, and puts a
      // blank before the folder name.
      mine.location = mine.primary_time = mine.secondary_time = "";
      // The search looks for " (" after the first ')', that is, between the index and the folder
      // name, and removes only the blank: "1 (0x01) (NAME)" becomes "1 (0x01)(NAME)".
      const size_t blank = tool.directory.find(" (", tool.directory.find(')'));
      if (blank != std::string::npos) tool.directory.erase(blank, 1);
    }
    EXPECT_EQ(mine, tool) << index << " #" << i;
  }
}

class CrossCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips the test body too.
    if (!fs::exists(kMsiecfexport)) GTEST_SKIP() << "msiecfexport is not installed";
  }
  // Each test gets its own sandbox folder for the caches it writes.
  testing::Sandbox box_;
};

TEST_F(CrossCheck, RealSamples) {
  const fs::path samples = LANZHOU_INDEX_SAMPLES;
  ASSERT_TRUE(fs::is_directory(samples)) << "the samples belong to the repository: " << samples;
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(samples)) {
    if (entry.path().extension() != ".dat") continue;
    ExpectSameItems(entry.path());
    ++checked;
  }
  // The count is exact, so a sample added or lost fails the test.
  EXPECT_EQ(checked, 4);
}

// Every page has the same headers and modification time; the body is the address, so each stored
// file differs.
CacheStatus AddPage(UrlCacheWriter& writer, const std::string& address) {
  CachedResponse response;
  response.headers = {{"Content-Type", "text/html"}};
  response.body = address;
  response.last_modified = CacheClock::time_point(std::chrono::seconds(1400000000));
  return writer.AddUrl(address, response, nullptr);
}

TEST_F(CrossCheck, CacheMadeByOurWriter) {
  const fs::path cache = fs::path(box_.path()) / "Content.IE5";
  CacheStatus status;
  auto writer = UrlCacheWriter::Open(cache, &status);
  ASSERT_TRUE(writer) << status.message;
  // Enough records to grow the file, a replaced one (a freed gap and a deleted slot),
  // redirects, and a bucket that overflows into a second hash table.
  for (int i = 0; i < 150; ++i) {
    // i % 7 * 40 gives queries of 0 to 240 'x's in steps of 40, so the records have differing
    // lengths.
    ASSERT_TRUE(AddPage(*writer, "http://site/p/" + std::to_string(i) +
                                     ".htm?q=" + std::string(i % 7 * 40, 'x'))
                    .ok());
  }
  // The same address as i = 0 (an empty query), so this replaces an existing entry instead of
  // adding one.
  ASSERT_TRUE(AddPage(*writer, "http://site/p/0.htm?q=").ok());
  ASSERT_TRUE(writer->AddRedirect("http://site/old", "http://site/p/0.htm?q=").ok());
  int same_bucket = 0;
  // Only addresses whose hash has low six bits equal to 9 are used, until ten are found; even
  // counts add a page and odd counts add a redirect.
  for (int i = 0; same_bucket < 10; ++i) {
    const std::string a = "http://site/b/" + std::to_string(i);
    if ((UrlHash(a) & 63) != 9) continue;
    ASSERT_TRUE((same_bucket % 2 ? writer->AddRedirect(a) : AddPage(*writer, a)).ok());
    ++same_bucket;
  }
  // Destroying the writer closes it before either tool reads the file.
  writer.reset();
  EXPECT_GT(fs::file_size(cache / "index.dat"), 0x8000u);
  ExpectSameItems(cache / "index.dat");
  // 150 pages, one redirect and ten same-bucket entries make 161; the replacing page adds no
  // record.
  EXPECT_EQ(OurItems(cache / "index.dat").size(), 161u);
}

TEST_F(CrossCheck, LeakRecords) {
  const fs::path cache = fs::path(box_.path()) / "Content.IE5";
  CacheStatus status;
  auto writer = UrlCacheWriter::Open(cache, &status);
  ASSERT_TRUE(writer) << status.message;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(AddPage(*writer, "http://s/" + std::to_string(i)).ok());
  writer.reset();
  // The first record (just after the hash table) becomes the head of the LEAK list.
  std::fstream file(cache / "index.dat", std::ios::in | std::ios::out | std::ios::binary);
  // The first record sits right after the hash table's blocks in the block area.
  const uint32_t leak = f::kBlockAreaOffset + f::kHashTableBlocks * f::kBlockSize;
  file.seekp(leak);
  file.write("LEAK", 4);
  uint8_t head[4];
  f::Store32(head, leak);
  file.seekp(0x224);
  file.write(reinterpret_cast<const char*>(head), 4);
  file.close();
  ExpectSameItems(cache / "index.dat");
  const auto items = OurItems(cache / "index.dat");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].type, "LEAK");
  // Our reader still reports the LEAK record's location, which ExpectSameItems blanks before
  // comparing.
  EXPECT_EQ(items[0].location, "http://s/0");
}

TEST_F(CrossCheck, RecordsAppendedToARealCache) {
  const fs::path sample =
      fs::path(LANZHOU_INDEX_SAMPLES) / "greendale-student-pc1-Content.IE5-index.dat";
  ASSERT_TRUE(fs::exists(sample)) << "the samples belong to the repository: " << sample;
  const fs::path cache = fs::path(box_.path()) / "Content.IE5";
  fs::create_directories(cache);
  fs::copy_file(sample, cache / "index.dat");
  // Owner write is added so that the writer can open the copy even if the sample is read-only.
  fs::permissions(cache / "index.dat", fs::perms::owner_write, fs::perm_options::add);
  CacheStatus status;
  auto writer = UrlCacheWriter::Open(cache, &status);
  ASSERT_TRUE(writer) << status.message;
  StoredEntry stored;
  CachedResponse response;
  response.body = "icon";
  ASSERT_TRUE(writer->AddUrl("http://new.example/favicon.ico", response, &stored).ok());
  // The sample names favicon[1].ico and favicon[2].ico already.
  EXPECT_EQ(stored.file_name, "favicon[3].ico");
  ASSERT_TRUE(writer->AddRedirect("http://new.example/r").ok());
  writer.reset();
  ExpectSameItems(cache / "index.dat");
  EXPECT_EQ(OurItems(cache / "index.dat").size(), 37u);
}

}  // namespace
}  // namespace lanzhou
