// The shared state of one capture run, kept in one place: where the run writes, what it
// harvests, and the record it is working on. Owned by the run; the capture operations take it
// by reference on the capture thread.
#ifndef CAPTURE_CAPTURE_CONTEXT_H_
#define CAPTURE_CAPTURE_CONTEXT_H_

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "capture/capture_controls.h"
#include "capture/placed_file.h"
#include "runtime/http.h"
#include "runtime/text.h"
#include "runtime/text_list.h"

namespace lanzhou {

// Where a run works, in platform form. The front end fills it before the run starts: the
// program passes its run directory, the cache beside its temporary folder and the run directory
// again for the listing; a front end for a cache folder of any place passes that folder and
// one of its own.
struct CaptureSurroundings {
  // The program's folder, without a trailing "\"; the capture folder and the site folder lie
  // inside it.
  Text run_directory;
  // The browser cache's content folder, ending in "\".
  Text cache_root;
  // The cache index that the dumper lists.
  Text index_file;
  // The folder in which the dumper runs (it finds pasco.exe there) and which receives its
  // listing tem.dat; the empty text is the current directory.
  Text listing_folder;
};

struct CaptureContext {
  explicit CaptureContext(CaptureControls& c, const CaptureSurroundings& s = {})
      : controls(c),
        run_directory(s.run_directory),
        cache_root(s.cache_root),
        index_file(s.index_file),
        listing_folder(s.listing_folder) {}

  CaptureControls& controls;
  // The surroundings of the run (see CaptureSurroundings).
  Text run_directory;
  Text cache_root;
  Text index_file;
  Text listing_folder;
  // The part of the address between "http://" or "https://" and the next "/".
  Text target_host;
  // The fields of the last record line split during the run.
  TextList current_record;
  // When set and true, the run stops at the next record line, leaving the site folder as it
  // is (set from another thread or a signal handler; the run only reads it).
  const std::atomic<bool>* stop_requested = nullptr;
  // The largest body a record fetched over HTTP may have; a longer one is cut there.
  std::int64_t download_limit = std::int64_t{1} << 30;
  // The cache is the run's own (made for this run and removed after it): a cached file may be
  // moved into place instead of copied (owned_cache_move.h). Never set for a user's cache.
  bool cached_files_owned = false;
  // How slow such a fetch may be before it is given up (by default below 1 KiB/s over 30 s, or
  // no byte for 30 s).
  HttpTimeouts download_timeouts;

  // Every file the run wrote for an address of the site folder, in the order written.
  std::vector<PlacedFile> placed_files;
  // The address each of them was written for, by its path relative to the capture folder
  // ("\" separated).
  std::unordered_map<Text, Text> address_of_file;
  // The status line the cache stored with each record of the listing ("HTTP/1.1 404 Not
  // Found"), by the record's address as listed, every host's; of records of one address the
  // last counts, as the copy keeps its file. For the report on the copy.
  std::unordered_map<Text, Text> cached_status;

  // What the run found, for front ends that report an outcome.
  // The run directory was empty (the program's folder cannot serve as one): the run changed
  // nothing and said so in the log.
  bool run_directory_unusable = false;
  // The address's host cannot be a folder of its own, so no record could be placed: the run
  // changed nothing and said so in the log.
  bool host_unusable = false;
  // The dumper gave no listing: the run changed nothing and said so in the log.
  bool listing_failed = false;
  // The capture folder could not be made afresh (a link or a file stood at its path): the run
  // changed nothing and said so in the log.
  bool capture_folder_refused = false;
  // The run stopped because stop_requested was set.
  bool stopped = false;
  // Files the run meant to write that could not be written (a full disk, no permission, a
  // source that could not be read), counted as the run goes, the copy into the site folder
  // included.
  int unwritten_files = 0;
};

}  // namespace lanzhou

#endif  // CAPTURE_CAPTURE_CONTEXT_H_
