// pasco.exe: its command line, hostile and unreadable index files, and its runtime library.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/urlcache/url_cache_writer.h"
#include "runtime/gbk.h"
#include "tests/platform/child_process.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;

TEST(Pasco, ReadsPlatformPathsAndExplainsFailures) {
  testing::Sandbox box;
  CacheStatus status;
  // A folder name whose GBK form holds the byte 0x5C ("\\") inside a character.
  const std::string folder = "C\xe7\xbc\x93\xe5\xad\x98\xe4\xb9\x97";  // C缓存乗
  ASSERT_EQ(GbkFromUtf8("\xe4\xb9\x97").substr(1), "\\");
  auto writer = UrlCacheWriter::Open(fs::path(box.path()) / folder, &status);
  ASSERT_TRUE(writer) << status.message;
  ASSERT_TRUE(writer->AddRedirect("http://s/r").ok());
  box.Write("not-an-index.dat", std::string(0x5000, 'x'));

  // The path as the capture passes it: GBK, "\\" separators, a doubled one.
  Text platform = GbkFromUtf8(box.path() + "/");
  for (char& c : platform) c = c == '/' ? '\\' : c;
  platform += "\\" + GbkFromUtf8(folder) + "\\index.dat";
  auto run = testing::RunProgram({LANZHOU_PASCO_EXE, platform});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find("\r\n")), "History File: " + platform);
  EXPECT_NE(run.out.find("\r\nREDR\thttp://s/r\t\t\t\t\t\r\n"), std::string::npos) << run.out;

  for (const std::string& bad :
       {box.Native("not-an-index.dat"), box.Native("missing"), box.path()}) {
    run = testing::RunProgram({LANZHOU_PASCO_EXE, bad});
    EXPECT_EQ(run.exit_code, 1) << bad;
    EXPECT_EQ(run.out.rfind("History File: " + bad +
                                "\r\n\r\nERROR - The index.dat file cannot be opened!\r\nUsage: ",
                            0),
              0u)
        << run.out;
  }
  run = testing::RunProgram({LANZHOU_PASCO_EXE});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out.rfind("Usage: ", 0), 0u) << run.out;
}

// Writes C/index.dat in `box` with one redirect record for "http://s/r", its header claiming
// a file size of 4 GiB.
void WriteIndexClaimingFourGiB(const testing::Sandbox& box) {
  CacheStatus status;
  auto writer = UrlCacheWriter::Open(fs::path(box.path()) / "C", &status);
  ASSERT_TRUE(writer) << status.message;
  ASSERT_TRUE(writer->AddRedirect("http://s/r").ok());
  writer.reset();
  std::string bytes = box.Read("C/index.dat");
  bytes.replace(0x1C, 4, "\xff\xff\xff\xff");  // the header's file size
  box.Write("C/index.dat", bytes);
}

TEST(Pasco, AHostileSizeFieldDoesNotMakeItReserveGigabytes) {
  testing::Sandbox box;
  ASSERT_NO_FATAL_FAILURE(WriteIndexClaimingFourGiB(box));
  const auto run = testing::RunProgram({LANZHOU_PASCO_EXE, box.Native("C/index.dat")}, 256 << 20);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("REDR\thttp://s/r"), std::string::npos) << run.out;
}

// A sparse index file whose header claims, and whose size really is, almost 4 GiB: the dumper
// maps it and touches only what it reads, so its memory stays far below the file's size.
TEST(Pasco, ASparseIndexOfGigabytesCostsMemoryOnlyForWhatIsRead) {
  testing::Sandbox box;
  ASSERT_NO_FATAL_FAILURE(WriteIndexClaimingFourGiB(box));
  std::error_code ec;
  fs::resize_file(box.Native("C/index.dat"), 0xFFFFFFFFu, ec);
  if (ec) GTEST_SKIP() << "no sparse file of 4 GiB here: " << ec.message();
  const auto run = testing::RunProgram({LANZHOU_PASCO_EXE, box.Native("C/index.dat")});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("REDR\thttp://s/r"), std::string::npos) << run.out;
  EXPECT_LT(run.max_resident_kib, 64 * 1024);
}

TEST(Pasco, AFifoInPlaceOfTheIndexDoesNotMakeItWait) {
  testing::Sandbox box;
  const std::string fifo = box.Native("index.dat");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto run = testing::RunProgram({"/usr/bin/timeout", "10", LANZHOU_PASCO_EXE, fifo});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("ERROR - The index.dat file cannot be opened!"), std::string::npos)
      << run.out;
}

TEST(Pasco, FailsWithoutItsRuntimeLibrary) {
  testing::Sandbox box;
  const fs::path alone = fs::path(box.path()) / "pasco.exe";
  fs::copy_file(LANZHOU_PASCO_EXE, alone);
  const auto run = testing::RunProgram({alone.string(), "index.dat"});
  EXPECT_NE(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("cygwin1.dll"), std::string::npos) << run.err;
  // With the library copied beside it, the same program lists.
  fs::copy_file(LANZHOU_CYGWIN1_DLL, fs::path(box.path()) / "cygwin1.dll");
  EXPECT_EQ(testing::RunProgram({alone.string(), "index.dat"}).exit_code, 1);
}

}  // namespace
}  // namespace lanzhou
