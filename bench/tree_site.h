// The generated site that the crawl's benchmarks copy: `pages` pages in a binary tree (page i
// links to its two children and to the next page, so a breadth-first crawl finds every page,
// some by more than one link), each with the site's style sheet (and the image it names), a
// shared logo and an image of its own. With `scripted`, each page also runs a script that
// fetches a JSON file and adds the image it names.
#ifndef BENCH_TREE_SITE_H_
#define BENCH_TREE_SITE_H_

#include <filesystem>

namespace lanzhou::bench {

// Writes the site's files under `root`; its front page is index.htm.
void WriteTreeSite(const std::filesystem::path& root, int pages, bool scripted);

}  // namespace lanzhou::bench

#endif  // BENCH_TREE_SITE_H_
