// Environment variables set for one scope and restored afterwards. Only for tests that read
// the environment on purpose (where the temporary folder lies, a proxy); the test program must
// not run another thread while it sets them.
#ifndef TESTS_SUPPORT_SCOPED_ENV_H_
#define TESTS_SUPPORT_SCOPED_ENV_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lanzhou::testing {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  // Sets one variable at once; a null value unsets it.
  ScopedEnv(const char* name, const char* value) { Set(name, value); }
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // A null value unsets the variable. Each variable gets its old value back, in reverse order.
  void Set(const char* name, const char* value);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace lanzhou::testing

#endif  // TESTS_SUPPORT_SCOPED_ENV_H_
