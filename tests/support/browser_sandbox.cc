/*
 * Sandbox setup for browser tests through ScopedEnv, and a record count read with the URL cache
 * index reader.
 */
#include "tests/support/browser_sandbox.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/urlcache/index_reader.h"

namespace lanzhou::testing {

void KeepBrowserInSandbox(ScopedEnv& env, const Sandbox& box) {
  env.Set("TMP", box.Native("Temp").c_str());
  env.Set("HOME", box.Native("home").c_str());
  env.Set("XDG_DATA_HOME", box.Native("home/.local/share").c_str());
  env.Set("XDG_CACHE_HOME", box.Native("home/.cache").c_str());
  // Making home/.cache also makes home; home/.local/share is not made here.
  std::filesystem::create_directories(box.Native("Temp"));
  std::filesystem::create_directories(box.Native("home/.cache"));
}

size_t RecordsOf(const std::filesystem::path& cache, const std::string& address) {
  std::ifstream in(cache / "index.dat", std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
  size_t count = 0;
  IndexHeader header;
  // A record adds 1 (the bool becomes 0 or 1) only when its location equals `address` exactly;
  // ReadIndex's own result is ignored.
  ReadIndex(data, &header, [&](const IndexRecord& r) { count += r.location == address; });
  return count;
}

}  // namespace lanzhou::testing
