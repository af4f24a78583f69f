// A scratch folder made for one test and removed after it.
#ifndef TESTS_SUPPORT_SANDBOX_H_
#define TESTS_SUPPORT_SANDBOX_H_

#include <string>

#include "runtime/text.h"

namespace lanzhou::testing {

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // The folder as a native path (UTF-8, "/" separators, no trailing "/").
  const std::string& path() const { return path_; }
  // A native path inside the folder.
  std::string Native(const std::string& relative) const { return path_ + "/" + relative; }
  // The folder in platform form ("\" separators, no trailing "\"), as GBK text.
  Text Platform() const;

  // Writes a file (folders created as needed) and reads one back; native relative paths.
  void Write(const std::string& relative, const std::string& content) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

 private:
  std::string path_;
};

}  // namespace lanzhou::testing

#endif  // TESTS_SUPPORT_SANDBOX_H_
