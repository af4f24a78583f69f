// Archives of other writers read into a browser cache: crafted here by hand as such tools
// write them (WARC/1.0 and 1.1, plain, gzip per record or whole, chunked and compressed
// payloads, resources, revisits), and damaged ones.
#include "archive/archive_import.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <map>

#include "archive/cache_entries.h"
#include "tests/support/file_tree.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

// Makes one gzip member: window bits 31 asks zlib for the gzip wrapper, and an output of
// deflateBound plus 64 bytes is large enough that the single Z_FINISH call ends the stream, so
// total_out is the member's whole length.
std::string Gzip(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Gives the digest as "sha256:" followed by lower-case hex, the form the WARC-Block-Digest and
// WARC-Payload-Digest fields carry in these tests.
std::string Sha256Hex(const std::string& data) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
  static const char* kHex = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : d) hex += std::string{kHex[c >> 4], kHex[c & 15]};
  return "sha256:" + hex;
}

// One record as a writer of another tool gives it.
std::string Record(const std::string& version, const std::string& fields,
                   const std::string& block) {
  // Content-Length counts the block alone, and two CRLFs follow it to end the record: a 5-byte
  // block is declared as Content-Length: 5 though 9 bytes follow the head.
  return version + "\r\n" + fields + "Content-Length: " + std::to_string(block.size()) +
         "\r\n\r\n" + block + "\r\n\r\n";
}

std::string Response(const std::string& uri, const std::string& http, const std::string& extra = "",
                     const std::string& version = "WARC/1.1") {
  // The record id is taken from the address's last character: an address ending in b gets an id
  // starting urn:uuid:b0000000.
  return Record(version,
                "WARC-Type: response\r\nWARC-Record-ID: <urn:uuid:" + uri.substr(uri.size() - 1) +
                    "0000000-0000-4000-8000-000000000000>\r\nWARC-Date: 2024-05-06T07:08:09Z\r\n"
                    "WARC-Target-URI: " +
                    uri + "\r\nContent-Type: application/http; msgtype=response\r\n" + extra,
                http);
}

// Each test gets a fresh sandbox; Import fills report and error, which Bodies leaves as they are.
class ArchiveImportTest : public ::testing::Test {
 protected:
  // Imports `bytes` written to a file; the cache's bodies by address.
  bool Import(const std::string& bytes, ArchiveImportLimits limits = {}) {
    // Each call overwrites the same archive file but adds to the same cache directory, so a test
    // that imports several times clears the cache itself.
    sandbox.Write("archive", bytes);
    return ImportArchive(sandbox.Native("archive"), sandbox.Native("cache"), &report, &error,
                         limits);
  }

  std::map<std::string, std::string> Bodies() {
    CacheEntries entries;
    std::string e;
    EXPECT_TRUE(ReadCacheEntries(sandbox.Native("cache"), &entries, &e)) << e;
    std::map<std::string, std::string> bodies;
    for (const CacheEntry& entry : entries.entries) {
      // A redirect has no body file, so it appears as "-> " and its target; any other entry
      // appears as the contents of its body file.
      bodies[entry.address] = entry.kind == CacheEntry::Kind::kRedirect
                                  ? "-> " + entry.target
                                  : testing::ReadFile(entry.body_path);
    }
    return bodies;
  }

  Sandbox sandbox;
  ArchiveImportReport report;
  std::string error;
};

// The import keeps only what follows the blank line, <p>hello</p>, as the stored body.
const std::string kHtml = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<p>hello</p>";

TEST_F(ArchiveImportTest, ReadsTheFormsOtherWritersGive) {
  const std::string chunked_gzip =
      "HTTP/1.1 200 OK\r\nContent-Type: text/css\r\nTransfer-Encoding: chunked\r\n"
      "Content-Encoding: gzip\r\n\r\n";
  // The gzip body in two chunks, the first with an extension, then a trailer.
  const std::string css = Gzip("body { color: red }");
  char size[16];
  // The second chunk's size in lower-case hex: everything after the first five bytes of the gzip
  // data.
  snprintf(size, sizeof(size), "%zx", css.size() - 5);
  // The first chunk carries an extension the reader must pass over, and the zero-size chunk is
  // followed by a trailer field before the closing blank line.
  const std::string body = "5;ext=1\r\n" + css.substr(0, 5) + "\r\n" + size + "\r\n" +
                           css.substr(5) + "\r\n0\r\nX-Trailer: t\r\n\r\n";
  const std::string records[] = {
      Record("WARC/1.0", "WARC-Type: warcinfo\r\nWARC-Record-ID: <urn:uuid:1>\r\n", "x: y\r\n"),
      // WARC/1.0 with the address in angle brackets.
      Response("<http://old.test/a>", kHtml, "", "WARC/1.0"),
      Response("http://new.test/b", chunked_gzip + body),
      Record("WARC/1.1",
             "WARC-Type: resource\r\nWARC-Record-ID: <urn:uuid:r>\r\nWARC-Date: "
             "2024-01-01T00:00:00Z\r\n"
             "WARC-Target-URI: http://new.test/c.txt\r\nContent-Type: text/plain\r\n",
             "plain resource"),
      Record("WARC/1.1",
             "WARC-Type: revisit\r\nWARC-Record-ID: <urn:uuid:v>\r\nWARC-Date: "
             "2024-01-02T00:00:00Z\r\n"
             "WARC-Target-URI: http://new.test/again\r\n"
             "WARC-Profile: http://netpreserve.org/warc/1.0/revisit/identical-payload-digest\r\n"
             "WARC-Refers-To-Target-URI: http://new.test/b\r\n",
             ""),
      Response("http://new.test/moved", "HTTP/1.1 301 Moved\r\nLocation: /c.txt\r\n\r\n"),
      Record("WARC/1.1",
             "WARC-Type: request\r\nWARC-Record-ID: <urn:uuid:q>\r\nWARC-Target-URI: "
             "http://new.test/b\r\n",
             "GET /b HTTP/1.1\r\n\r\n"),
  };
  std::string plain;
  std::string per_record;
  for (const std::string& r : records) {
    plain += r;
    per_record += Gzip(r);
  }
  const std::map<std::string, std::string> expected = {
      {"http://old.test/a", "<p>hello</p>"},
      {"http://new.test/b", "body { color: red }"},
      {"http://new.test/c.txt", "plain resource"},
      {"http://new.test/again", "body { color: red }"},
      {"http://new.test/moved", "-> http://new.test/c.txt"},
  };
  // The same records as one plain file, as one gzip member per record and as one gzip member for
  // the whole; the cache and report are reset first, so each form is checked from empty.
  for (const std::string& bytes : {plain, per_record, Gzip(plain)}) {
    fs::remove_all(sandbox.Native("cache"));
    report = {};
    ASSERT_TRUE(Import(bytes)) << error;
    EXPECT_EQ(Bodies(), expected);
    // Seven records are read. Four bodies are stored (a, b, c.txt, and the revisit, which takes
    // b's decoded body), plus one redirect. The warcinfo and request records are not listed as
    // unused.
    EXPECT_EQ(report.records, 7u);
    EXPECT_EQ(report.stored, 4u);
    EXPECT_EQ(report.redirects, 1u);
    EXPECT_TRUE(report.unused.empty()) << ::testing::PrintToString(report.unused);
  }
}

TEST_F(ArchiveImportTest, NamesTheRecordsItCannotUse) {
  const std::string page = "HTTP/1.1 200 OK\r\n\r\nfine";
  // Only the first record is usable: its block digest is of its own block, while the next two
  // carry digests of other text.
  const std::string archive =
      Response("http://a.test/good", page, "WARC-Block-Digest: " + Sha256Hex(page) + "\r\n") +
      Response("http://a.test/1", page, "WARC-Block-Digest: " + Sha256Hex("other") + "\r\n") +
      Response("http://a.test/2", page, "WARC-Payload-Digest: " + Sha256Hex("othe") + "\r\n") +
      Response("http://a.test/3", "HTTP/1.1 404 Not Found\r\n\r\nmissing") +
      Response("http://a.test/4", "HTTP/1.1 200 OK\r\nContent-Encoding: br\r\n\r\nxx") +
      Response("http://a.test/5", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") +
      Response("http://a.test/6", "no head at all") +
      Record("WARC/1.1",
             "WARC-Type: revisit\r\nWARC-Target-URI: http://a.test/7\r\n"
             "WARC-Refers-To: <urn:uuid:nowhere>\r\n",
             "") +
      Record("WARC/1.1", "WARC-Type: conversion\r\nWARC-Target-URI: http://a.test/8\r\n", "x") +
      Response("dns:a.test", page);
  ASSERT_TRUE(Import(archive)) << error;
  EXPECT_EQ(Bodies(), (std::map<std::string, std::string>{{"http://a.test/good", "fine"}}));
  // Unused records are named in archive order, each as its address with the reason in parentheses.
  EXPECT_EQ(report.unused, (std::vector<std::string>{
                               "http://a.test/1 (block digest does not match)",
                               "http://a.test/2 (payload digest does not match)",
                               "http://a.test/3 (status 404)",
                               "http://a.test/4 (the content coding br is not supported)",
                               "http://a.test/5 (a chunk size is not a hexadecimal number)",
                               "http://a.test/6 (no HTTP response head)",
                               "http://a.test/7 (a revisit of a record the archive does not hold)",
                               "http://a.test/8 (a conversion record)",
                               "dns:a.test (no http or https address)",
                           }));
}

TEST_F(ArchiveImportTest, ABodyPastTheLimitIsNotStored) {
  // A mebibyte of one repeated byte compresses to a small member, so only the decoded size goes
  // past the body limit of 1000.
  const std::string bomb = Gzip(std::string(1 << 20, 'a'));
  ASSERT_TRUE(Import(
      Response("http://a.test/x", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + bomb),
      {.body = 1000}))
      << error;
  EXPECT_EQ(report.unused,
            std::vector<std::string>{"http://a.test/x (the body is larger than 1000 bytes)"});
  EXPECT_TRUE(Bodies().empty());
}

TEST_F(ArchiveImportTest, DamagedArchivesAreRefusedWithAClearError) {
  const std::string good = Response("http://a.test/x", kHtml);
  const std::string gz = Gzip(good);
  // Each case pairs damaged bytes with a phrase the error must hold. Dropping a gzip member's last
  // 8 bytes removes its trailer (CRC-32 and size). Overwriting bytes 20 to 59 with x spoils the
  // deflate data. A 20-digit length does not fit in 64 bits, and 70000 header bytes pass 64 KiB
  // (65536).
  const struct {
    std::string bytes;
    std::string error;
  } cases[] = {
      {"", "holds no WARC record"},
      {"<html>not an archive</html>\r\n", "record 1 does not start with WARC/1.0 or WARC/1.1"},
      {good.substr(0, good.size() - 10), "the archive is cut short inside record 1"},
      {good.substr(0, 40), "the archive is cut short inside a WARC header"},
      {gz.substr(0, gz.size() - 8), "the archive is cut short inside a gzip member"},
      {gz + "garbage", "the archive holds data that is not gzip after a gzip member"},
      {gz.substr(0, 20) + std::string(40, 'x') + gz.substr(60),
       "the archive's gzip data is corrupt"},
      // A record that claims 4 GiB in a file of a few bytes: read as far as it goes.
      {"WARC/1.1\r\nWARC-Type: resource\r\nWARC-Target-URI: http://a.test/big\r\n"
       "Content-Length: 4294967296\r\n\r\nshort",
       "the archive is cut short inside record 1"},
      {"WARC/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", "has no valid Content-Length"},
      {"WARC/1.1\r\n" + std::string(70000, 'h') + "\r\n\r\n", "longer than 64 KiB"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so a message left from an earlier case cannot satisfy the search.
    error.clear();
    EXPECT_FALSE(Import(c.bytes)) << c.error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(ArchiveImportTest, OnlyRegularFilesAreRead) {
  // A named pipe is no regular file and is refused with the error below; the sandbox directory
  // itself is refused too.
  ASSERT_EQ(mkfifo(sandbox.Native("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(ImportArchive(sandbox.Native("fifo"), sandbox.Native("cache"), &report, &error));
  EXPECT_EQ(error, "the archive " + sandbox.Native("fifo") + " cannot be opened or is no file");
  EXPECT_FALSE(ImportArchive(sandbox.path(), sandbox.Native("cache"), &report, &error));
}

}  // namespace
}  // namespace lanzhou
