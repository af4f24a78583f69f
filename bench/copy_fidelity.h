// How much of the test site a copy keeps, for the fidelity benchmarks: each page of the copy is
// served and loaded in a fresh WebKit view, and a resource is missing when the page's copy
// loads fewer distinct addresses than the live page does for a logged-in user.
#ifndef BENCH_COPY_FIDELITY_H_
#define BENCH_COPY_FIDELITY_H_

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/test_site.h"

namespace lanzhou::bench {

// Per page of the site: how many distinct addresses the live page loads for a member. Needs a
// running GTK main loop's display.
std::map<std::string, int> LiveResources(testing::TestSite& site);

// Resources missing from the copy in folder `copy` (every live one when the folder is absent);
// each page that misses some is named on standard error.
int MissingResources(const std::filesystem::path& copy, const testing::TestSite& site,
                     const std::map<std::string, int>& live);

}  // namespace lanzhou::bench

#endif  // BENCH_COPY_FIDELITY_H_
