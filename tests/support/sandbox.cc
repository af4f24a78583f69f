/*
 * Makes a unique folder under the system temporary folder for one test, writes and reads files
 * relative to it, and removes it with everything in it when the object goes.
 */
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/gbk.h"

namespace fs = std::filesystem;

namespace lanzhou::testing {

Sandbox::Sandbox() {
  std::string pattern = (fs::temp_directory_path() / "lanzhou-test-XXXXXX").string();
  // mkdtemp fills in the Xs inside pattern's own buffer, so path_ gets the real name; on failure
  // the test is marked failed and path_ keeps the template.
  char* made = mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr);
  path_ = pattern;
}

Sandbox::~Sandbox() {
  // The error_code overloads keep the destructor from throwing.
  std::error_code ec;
  // Restore write bits so that read-only fixtures can be removed too.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

Text Sandbox::Platform() const {
  std::string p = path_;
  // "/tmp/lanzhou-test-ab12cd" becomes "\tmp\lanzhou-test-ab12cd" before the GBK conversion.
  for (char& c : p)
    if (c == '/') c = '\\';
  return GbkFromUtf8(p);
}

void Sandbox::Write(const std::string& relative, const std::string& content) const {
  fs::path p = fs::path(path_) / relative;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string Sandbox::Read(const std::string& relative) const {
  std::ifstream in(fs::path(path_) / relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Sandbox::Exists(const std::string& relative) const {
  return fs::exists(fs::path(path_) / relative);
}

}  // namespace lanzhou::testing
