/*
 * Writes the web archives a harvest asks for, and runs a harvest from an archive through a
 * throwaway browser cache. HarvestFromArchive makes a PrivateFolder, imports the archive into its
 * "cache" subfolder, then calls Harvest with a copy of the options whose --from is cleared and
 * whose cache names that subfolder. Harvest checks that cache, captures it and, after a successful
 * run, calls WriteRequestedArchives on it. When HarvestFromArchive returns, by any path,
 * PrivateFolder's destructor removes the scratch tree.
 */
#include "frame/harvest_archive.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "archive/archive_import.h"
#include "archive/cache_archives.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;

// A folder of the run's own in the temporary folder, removed with what it holds.
struct PrivateFolder {
  std::string path;
  ~PrivateFolder() {
    std::error_code ec;
    // An empty path means Make never succeeded, so there is nothing to remove.
    if (!path.empty()) fs::remove_all(path, ec);
  }
  bool Make() {
    std::error_code ec;
    std::string name = (fs::temp_directory_path(ec) / "lanzhou-from-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the string's own buffer with a unique name and
    // creates that folder; path is set only on success.
    if (ec || mkdtemp(name.data()) == nullptr) return false;
    path = name;
    return true;
  }
};

}  // namespace

HarvestStatus WriteRequestedArchives(const HarvestOptions& options, const HarvestFolders& folders,
                                     const std::string& program) {
  // Neither --warc nor --wacz given: success with no message and nothing written.
  if (options.warc.empty() && options.wacz.empty()) return {};
  std::error_code ec;
  const auto absolute = [&](const std::string& p) {
    return p.empty() ? p : fs::absolute(p, ec).string();
  };
  const CacheArchiveRequest request{folders.cache, options.address, program + " 2.0",
                                    absolute(options.warc), absolute(options.wacz)};
  CacheArchiveReport report;
  std::string error;
  const bool written = WriteCacheArchives(request, &report, &error);
  // Skipped records are reported even when writing then fails.
  for (const std::string& skipped : report.skipped) {
    std::fprintf(stderr, "%s: left out of the archive: %s\n", program.c_str(), skipped.c_str());
  }
  if (!written) return {1, "the archive could not be written: " + error};
  return {};
}

HarvestStatus HarvestFromArchive(const HarvestOptions& options, const StopSignals& signals) {
  PrivateFolder scratch;
  if (!scratch.Make()) return {1, "cannot make a private cache in the temporary folder"};
  const std::string cache = scratch.path + "/cache";
  ArchiveImportReport report;
  std::string error;
  if (!ImportArchive(options.from, cache, &report, &error)) {
    return {1, "the archive cannot be read: " + error + "; " + options.out + "/WWW is as it was"};
  }
  for (const std::string& unused : report.unused) {
    std::fprintf(stderr, "lanzhou-harvest: not used from the archive: %s\n", unused.c_str());
  }
  if (!report.unused.empty()) {
    std::fprintf(stderr, "lanzhou-harvest: %zu of %zu records of the archive not used\n",
                 report.unused.size(), report.records);
  }
  HarvestOptions from_cache = options;
  // Without clearing it, Harvest would call HarvestFromArchive again and recurse without end.
  from_cache.from.clear();
  from_cache.cache = cache;
  // The capture may move the private cache's files into place, unless its archives, written
  // from that cache after the capture, still need them.
  from_cache.private_cache = options.warc.empty() && options.wacz.empty();
  return Harvest(from_cache, signals);
}

}  // namespace lanzhou
