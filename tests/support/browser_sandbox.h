// What the browser suites share: a browser whose temporary folder and engine home folders all
// lie inside the test's sandbox, and a count of the records that reached the browser cache.
#ifndef TESTS_SUPPORT_BROWSER_SANDBOX_H_
#define TESTS_SUPPORT_BROWSER_SANDBOX_H_

#include <cstddef>
#include <filesystem>
#include <string>

#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace lanzhou::testing {

// Points TMP at <box>/Temp and HOME, XDG_DATA_HOME and XDG_CACHE_HOME into <box>/home (made
// here), so that neither the engine's folder beside the cache nor the engine's defaults in
// the home folder land outside the sandbox.
void KeepBrowserInSandbox(ScopedEnv& env, const Sandbox& box);

// How many records of the index file in `cache` are for `address`.
size_t RecordsOf(const std::filesystem::path& cache, const std::string& address);

}  // namespace lanzhou::testing

#endif  // TESTS_SUPPORT_BROWSER_SANDBOX_H_
