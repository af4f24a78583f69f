// Adding a capture of a few addresses to an earlier copy: the copy in OUT/WWW stays whole at
// every moment. The merged tree is made beside it (the earlier copy's files hard-linked where
// the file system allows, else copied; then the new capture's files, each a file of its own,
// never written through a link into the earlier copy), and takes WWW's name in one exchange.
// A file of the new capture replaces the earlier copy's file of the same path; the earlier
// copy's other files all stay, and where one holds a file and the other a folder of the same
// name, the earlier copy's entry stays. The address maps beside the two copies are merged,
// the new capture's lines first.
#ifndef FRAME_CRAWL_MERGE_H_
#define FRAME_CRAWL_MERGE_H_

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace lanzhou {

struct MergeResult {
  bool placed = false;            // WWW is the merged copy; else WWW is as it was
  std::string error;              // why not, for a message
  std::size_t added = 0;          // files the earlier copy lacked
  std::size_t replaced = 0;       // files of the earlier copy replaced by the new capture's
  std::vector<std::string> kept;  // paths where a file and a folder met: the earlier one stays
};

// Merges the capture in the native folder `new_site` (with its map `new_site` + ".map") into
// `out`/WWW (made when there is none). `stop`, when set before the exchange, leaves WWW as it
// was. The folder `new_site` is used up.
MergeResult MergeIntoSite(const std::string& out, const std::string& new_site,
                          const std::atomic<bool>* stop);

}  // namespace lanzhou

#endif  // FRAME_CRAWL_MERGE_H_
