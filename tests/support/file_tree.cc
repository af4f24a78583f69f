/*
 * Reads test output from disk: one file through a binary stream, a tree as a sorted map.
 */
#include "tests/support/file_tree.h"

#include <fstream>
#include <sstream>

namespace lanzhou::testing {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

FileTree FilesBelow(const fs::path& root) {
  FileTree tree;
  std::error_code ec;
  // With an error code a missing root gives no exception; a link to a folder is not a directory
  // here.
  if (!fs::is_directory(fs::symlink_status(root, ec))) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (fs::is_regular_file(entry.symlink_status()))
      tree[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
  }
  return tree;
}

}  // namespace lanzhou::testing
