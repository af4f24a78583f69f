// Reading what a run left on disk: one file's bytes, or every regular file below a folder.
#ifndef TESTS_SUPPORT_FILE_TREE_H_
#define TESTS_SUPPORT_FILE_TREE_H_

#include <filesystem>
#include <map>
#include <string>

namespace lanzhou::testing {

// Relative path ("a/page.htm") to content.
using FileTree = std::map<std::string, std::string>;

// The bytes of the file at `path`; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Every regular file below `root` with its content, by path relative to `root`. Symbolic
// links are neither followed nor listed; a missing `root` gives an empty tree.
FileTree FilesBelow(const std::filesystem::path& root);

}  // namespace lanzhou::testing

#endif  // TESTS_SUPPORT_FILE_TREE_H_
