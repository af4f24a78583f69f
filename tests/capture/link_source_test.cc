#include "capture/link_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

// `size` bytes that differ from place to place, so that a piece out of order shows.
std::string Content(size_t size) {
  std::string content(size, '\0');
  for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
  return content;
}

struct Reading {
  std::string bytes;
  int restarts = 0;
  bool whole = false;
};

// Reads the source whole; `after_piece` is called with the count of bytes taken so far.
Reading ReadWhole(LinkSource& source, size_t piece_size,
                  const std::function<void(size_t)>& after_piece = {}) {
  Reading reading;
  reading.whole = source.ReadAll(
      [&](std::span<const std::uint8_t> piece) {
        reading.bytes.append(piece.begin(), piece.end());
        if (after_piece) after_piece(reading.bytes.size());
        return true;
      },
      [&] {
        reading.bytes.clear();
        ++reading.restarts;
        return true;
      },
      piece_size);
  return reading;
}

TEST(LinkSourceTest, GivesTheWholeContentInOrder) {
  // Read files, and mapped ones (from the threshold on), in pieces of several sizes.
  const size_t sizes[] = {0, 1, 4096, 65537, kLinkSourceMapAtLeast, kLinkSourceMapAtLeast + 12345};
  const size_t pieces[] = {1 << 20, 4093};
  testing::Sandbox box;
  for (size_t size : sizes) {
    const std::string content = Content(size);
    box.Write("f", content);
    for (size_t piece : pieces) {
      LinkSource source(box.Platform() + "\\f");
      ASSERT_TRUE(source.ok());
      Reading reading = ReadWhole(source, piece);
      EXPECT_TRUE(reading.whole) << size << " " << piece;
      EXPECT_EQ(reading.restarts, 0) << size << " " << piece;
      EXPECT_TRUE(reading.bytes == content) << size << " " << piece;
    }
  }
}

TEST(LinkSourceTest, OnlyARegularFileAtThePathItselfIsOpened) {
  testing::Sandbox box;
  box.Write("real", Content(kLinkSourceMapAtLeast));
  ASSERT_EQ(symlink(box.Native("real").c_str(), box.Native("link").c_str()), 0);
  ASSERT_EQ(mkfifo(box.Native("fifo").c_str(), 0600), 0);
  std::filesystem::create_directories(box.Native("folder"));
  for (const char* name : {"link", "fifo", "folder", "missing"}) {
    LinkSource source(box.Platform() + "\\" + name);
    EXPECT_FALSE(source.ok()) << name;
    EXPECT_FALSE(ReadWhole(source, 1 << 20).whole) << name;
  }
}

// A mapped file that another program cuts while it is read: the pages past the new end are
// gone (touching them would raise SIGBUS), or the cut lies in the last page. The reading
// starts over and gives the file as it is after the cut.
TEST(LinkSourceTest, AFileCutWhileMappedIsReadAgainWhole) {
  const size_t size = 3 * kLinkSourceMapAtLeast;
  const size_t cuts[] = {0, size / 4, size - 100};
  testing::Sandbox box;
  const std::string content = Content(size);
  for (size_t cut : cuts) {
    box.Write("f", content);
    LinkSource source(box.Platform() + "\\f");
    ASSERT_TRUE(source.ok());
    bool cut_done = false;
    Reading reading = ReadWhole(source, 1 << 18, [&](size_t) {
      if (cut_done) return;
      cut_done = true;
      ASSERT_EQ(truncate(box.Native("f").c_str(), static_cast<off_t>(cut)), 0);
    });
    EXPECT_TRUE(reading.whole) << cut;
    EXPECT_EQ(reading.restarts, 1) << cut;
    EXPECT_TRUE(reading.bytes == content.substr(0, cut)) << cut;
  }
}

// A file that grows while it is mapped is read again too, with what it holds then.
TEST(LinkSourceTest, AFileThatGrowsWhileMappedIsReadAgainWhole) {
  testing::Sandbox box;
  const std::string content = Content(kLinkSourceMapAtLeast);
  box.Write("f", content);
  LinkSource source(box.Platform() + "\\f");
  ASSERT_TRUE(source.ok());
  bool grown = false;
  Reading reading = ReadWhole(source, 1 << 18, [&](size_t) {
    if (grown) return;
    grown = true;
    ASSERT_EQ(truncate(box.Native("f").c_str(), static_cast<off_t>(content.size() + 10)), 0);
  });
  EXPECT_TRUE(reading.whole);
  EXPECT_EQ(reading.restarts, 1);
  EXPECT_TRUE(reading.bytes == content + std::string(10, '\0'));
}

}  // namespace
}  // namespace lanzhou
