/*
 * Set records each variable's previous value, or its absence, before changing it, and the
 * destructor replays those records newest first, so a variable set twice ends with the value it
 * had before the first Set.
 */
#include "tests/support/scoped_env.h"

#include <stdlib.h>

namespace lanzhou::testing {
namespace {

void Put(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

}  // namespace

void ScopedEnv::Set(const char* name, const char* value) {
  const char* old = getenv(name);
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  Put(name, value ? std::optional<std::string>(value) : std::nullopt);
}

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Put(it->first, it->second);
}

}  // namespace lanzhou::testing
