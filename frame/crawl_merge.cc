#include "frame/crawl_merge.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "capture/address_map.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;

bool IsRealFolder(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

bool IsRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// A fresh file at `to` with the bytes of `from`: a hard link where allowed, else a copy.
bool PlaceFile(const fs::path& from, const fs::path& to, bool may_link) {
  std::error_code ec;
  if (may_link && link(from.c_str(), to.c_str()) == 0) return true;
  return fs::copy_file(from, to, fs::copy_options::none, ec) && !ec;
}

// The regular files and real folders below `root`, relative, folders before what they hold;
// links, devices and FIFOs are passed over and never followed.
struct Tree {
  std::vector<fs::path> folders;
  std::vector<fs::path> files;
};
bool ListTree(const fs::path& root, Tree& tree) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::file_type type = it->symlink_status(ec).type();
    if (type == fs::file_type::directory) {
      tree.folders.push_back(it->path().lexically_relative(root));
    } else if (type == fs::file_type::regular) {
      tree.files.push_back(it->path().lexically_relative(root));
    }
  }
  return !ec;
}

// The earlier copy, linked or copied into the new tree `merged` (made here).
bool CopyEarlier(const fs::path& site, const fs::path& merged, std::string& error) {
  std::error_code ec;
  if (!fs::create_directory(merged, ec)) {
    error = "cannot make " + merged.string();
    return false;
  }
  if (!IsRealFolder(site)) return true;
  Tree tree;
  if (!ListTree(site, tree)) {
    error = "cannot read the copy " + site.string();
    return false;
  }
  for (const fs::path& folder : tree.folders) fs::create_directory(merged / folder, ec);
  const auto failed = std::find_if(tree.files.begin(), tree.files.end(), [&](const fs::path& file) {
    return !PlaceFile(site / file, merged / file, true);
  });
  if (failed == tree.files.end()) return true;
  error = "cannot copy " + (site / *failed).string();
  return false;
}

// Whether `relative` can be reached in `root` through real folders only.
bool ThroughFolders(const fs::path& root, const fs::path& relative) {
  fs::path at = root;
  for (const fs::path& part : relative.parent_path()) {
    at /= part;
    if (!IsRealFolder(at)) return false;
  }
  return true;
}

// The new capture over the earlier copy in `merged`.
bool AddNew(const fs::path& new_site, const fs::path& merged, MergeResult& result,
            std::string& error) {
  Tree tree;
  if (!ListTree(new_site, tree)) {
    error = "cannot read the new capture " + new_site.string();
    return false;
  }
  std::error_code ec;
  for (const fs::path& folder : tree.folders) {
    const fs::path target = merged / folder;
    if (!ThroughFolders(merged, folder) ||
        (fs::exists(fs::symlink_status(target, ec)) && !IsRealFolder(target))) {
      result.kept.push_back(folder.generic_string());
      continue;
    }
    fs::create_directory(target, ec);
  }
  for (const fs::path& file : tree.files) {
    const fs::path target = merged / file;
    if (!ThroughFolders(merged, file)) continue;  // its folder met a file: noted above
    const fs::file_type type = fs::symlink_status(target, ec).type();
    if (type == fs::file_type::directory) {
      result.kept.push_back(file.generic_string());
      continue;
    }
    // Removed first: the earlier file may be a hard link into WWW, never written through.
    const bool existed = type != fs::file_type::not_found;
    if (existed && !fs::remove(target, ec)) {
      error = "cannot replace " + target.string();
      return false;
    }
    if (!PlaceFile(new_site / file, target, false)) {
      error = "cannot write " + target.string();
      return false;
    }
    ++(existed ? result.replaced : result.added);
  }
  return true;
}

// The map lines of a file: its host line and its address lines; false when it is no map.
bool ReadMap(const fs::path& path, std::string& host, std::vector<std::string>& lines) {
  if (!IsRegularFile(path)) return false;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != kAddressMapHeader) return false;
  if (!std::getline(in, line) || line.rfind("host\t", 0) != 0) return false;
  host = line.substr(5);
  while (std::getline(in, line)) {
    if (line.find('\t') != std::string::npos) lines.push_back(line);
  }
  return true;
}

// The merged map: the new capture's lines, then the earlier lines of addresses it lacks.
std::string MergedMap(const std::string& host, const std::vector<std::string>& added,
                      const std::vector<std::string>& earlier) {
  std::string map = std::string(kAddressMapHeader) + "\nhost\t" + host + "\n";
  std::set<std::string> addresses;
  for (const std::string& line : added) {
    addresses.insert(line.substr(0, line.find('\t')));
    map += line + "\n";
  }
  for (const std::string& line : earlier) {
    if (addresses.count(line.substr(0, line.find('\t'))) == 0) map += line + "\n";
  }
  return map;
}

// Writes `content` to `path` whole: under a name of its own, then renamed over it.
bool ReplaceFile(const fs::path& path, const std::string& content) {
  const fs::path temporary = path.string() + "~lanzhou-" + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) fs::remove(temporary, ec);
  return !ec;
}

// Puts `merged` at `site`; the earlier copy goes. False with `site` as it was.
bool SwapIn(const fs::path& merged, const fs::path& site) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(site, ec))) {
    return renameat2(AT_FDCWD, merged.c_str(), AT_FDCWD, site.c_str(), RENAME_NOREPLACE) == 0;
  }
  if (renameat2(AT_FDCWD, merged.c_str(), AT_FDCWD, site.c_str(), RENAME_EXCHANGE) == 0) {
    fs::remove_all(merged, ec);  // the earlier copy, under the merged tree's name now
    return true;
  }
  // No exchange here: the earlier copy steps aside, and is put back when the new one fails.
  const fs::path aside = site.string() + "~lanzhou-old-" + std::to_string(getpid());
  if (rename(site.c_str(), aside.c_str()) != 0) return false;
  if (rename(merged.c_str(), site.c_str()) != 0) {
    rename(aside.c_str(), site.c_str());
    return false;
  }
  fs::remove_all(aside, ec);
  return true;
}

MergeResult Refused(std::string error) {
  MergeResult result;
  result.error = std::move(error);
  return result;
}

}  // namespace

MergeResult MergeIntoSite(const std::string& out, const std::string& new_site,
                          const std::atomic<bool>* stop) {
  const fs::path site = fs::path(out) / "WWW";
  std::error_code ec;
  if (fs::exists(fs::symlink_status(site, ec)) && !IsRealFolder(site)) {
    return Refused(site.string() + " is no real folder (a link or a file); it is left alone");
  }
  std::string host;
  std::vector<std::string> added, earlier;
  if (!ReadMap(new_site + ".map", host, added)) {
    return Refused("the new capture left no address map");
  }
  std::string earlier_host;
  if (ReadMap(site.string() + ".map", earlier_host, earlier) && earlier_host != host) {
    return Refused("the copy in " + site.string() + " is of " + earlier_host + ", not of " + host);
  }
  const fs::path merged = site.string() + "~lanzhou-new-" + std::to_string(getpid());
  if (fs::exists(fs::symlink_status(merged, ec))) {
    if (!IsRealFolder(merged)) return Refused(merged.string() + " is in the way");
    fs::remove_all(merged, ec);
  }
  MergeResult result;
  std::string error;
  const bool built = CopyEarlier(site, merged, error) && AddNew(new_site, merged, result, error);
  if (!built || (stop != nullptr && stop->load())) {
    fs::remove_all(merged, ec);
    return Refused(built ? "stopped before the merged copy took its place" : error);
  }
  if (!SwapIn(merged, site)) {
    fs::remove_all(merged, ec);
    return Refused("the merged copy could not take the place of " + site.string());
  }
  result.placed = true;
  if (!ReplaceFile(site.string() + ".map", MergedMap(host, added, earlier))) {
    result.error = "the address map " + site.string() + ".map could not be written";
  }
  return result;
}

}  // namespace lanzhou
