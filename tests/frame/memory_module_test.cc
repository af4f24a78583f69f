/*
 * Tests MemoryModule, which loads a shared library from a byte buffer instead of a file path. Two
 * builds of the probe library, found through PROBE_MODULE_A and PROBE_MODULE_B, are told apart by
 * their exported answer: 42 for the first and 7 for the second. The object holds at most one
 * module: the same bytes give back the same handle, other bytes give null until Unload. The module
 * is mapped from an anonymous memory file, which the tests confirm in /proc/self/maps.
 */
#include "frame/memory_module.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "data/program_blocks.h"
#include "runtime/system_texts.h"

namespace lanzhou {
namespace {

// A missing or unreadable file yields empty Bytes; the ASSERT_FALSE on emptiness in
// LoadsFromBytesAndFindsExportsByName catches that.
Bytes ReadModule(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using ProbeFunction = int (*)();

int CallProbe(const MemoryModule& module) {
  // The export address is cast to a no-argument function returning int; -1 stands for "not found"
  // and cannot be confused with either build's answer.
  auto probe = reinterpret_cast<ProbeFunction>(module.FindExport("ProbeAnswer"));
  return probe ? probe() : -1;
}

// The process's mappings whose line mentions `text`.
std::string MappingsWith(const std::string& text) {
  // On Linux each line of this file describes one mapping and ends with the path or name that
  // backs it.
  std::ifstream maps("/proc/self/maps");
  std::string line, found;
  while (std::getline(maps, line)) {
    if (line.find(text) != std::string::npos) found += line + "\n";
  }
  return found;
}

class MemoryModuleTest : public ::testing::Test {
 protected:
  Bytes first_ = ReadModule(PROBE_MODULE_A);
  Bytes second_ = ReadModule(PROBE_MODULE_B);
};

TEST_F(MemoryModuleTest, LoadsFromBytesAndFindsExportsByName) {
  ASSERT_FALSE(first_.empty());
  MemoryModule module;
  EXPECT_EQ(module.FindExport("ProbeAnswer"), nullptr) << "nothing loaded yet";
  ASSERT_NE(module.LoadFromMemory(first_), nullptr);
  EXPECT_EQ(CallProbe(module), 42);
  EXPECT_EQ(module.FindExport(""), nullptr);
  EXPECT_EQ(module.FindExport("NoSuchExport"), nullptr);
}

TEST_F(MemoryModuleTest, OneModuleAtATime) {
  MemoryModule module;
  EXPECT_EQ(module.LoadFromMemory({}), nullptr);
  MemoryModule::Handle handle = module.LoadFromMemory(first_);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(module.LoadFromMemory(first_), handle) << "the same bytes give the same module";
  EXPECT_EQ(module.LoadFromMemory(second_), nullptr) << "other bytes load no second module";
  EXPECT_EQ(CallProbe(module), 42);
  module.Unload();
  EXPECT_EQ(module.handle(), nullptr);
  EXPECT_EQ(module.FindExport("ProbeAnswer"), nullptr);
  ASSERT_NE(module.LoadFromMemory(second_), nullptr) << "after Unload another module loads";
  EXPECT_EQ(CallProbe(module), 7);
}

TEST_F(MemoryModuleTest, BytesThatAreNoLibraryGiveNoModule) {
  MemoryModule module;
  // A page filled with one repeated byte value cannot be parsed as a library, so the load must
  // fail and leave the object free for a later load.
  Bytes junk(4096, 0x5A);
  EXPECT_EQ(module.LoadFromMemory(junk), nullptr);
  EXPECT_NE(module.LoadFromMemory(first_), nullptr) << "a failed load leaves the object empty";
}

TEST_F(MemoryModuleTest, TheModuleIsMappedFromAnAnonymousMemoryFileOnly) {
  MemoryModule module;
  ASSERT_NE(module.LoadFromMemory(first_), nullptr);
  std::string mapped = MappingsWith("lanzhou-module");
  // A memory file created under the name "lanzhou-module" appears in the mappings as
  // "/memfd:lanzhou-module".
  EXPECT_NE(mapped.find("/memfd:lanzhou-module"), std::string::npos) << mapped;
  EXPECT_EQ(MappingsWith("probe_module").find(".so"), std::string::npos)
      << "the library file of the build is not what is mapped";
  module.Unload();
  EXPECT_EQ(MappingsWith("lanzhou-module"), "") << "Unload releases the mapping";
}

TEST(SkinLibraryBlockTest, ExportsTheSkinEntryPoint) {
  MemoryModule module;
  // The skin library carried in the program's blocks must load the same way and expose the skin
  // export.
  ASSERT_NE(module.LoadFromMemory(ProgramBlock(blocks::kSkinLibrary)), nullptr);
  EXPECT_NE(module.FindExport(texts::kSkinExport), nullptr);
}

}  // namespace
}  // namespace lanzhou
