// The shared state of one capture run, kept in one place: where the run writes, what it
// harvests, and the record it is working on. Owned by the run; the capture operations take it
// by reference on the capture thread.
#ifndef CAPTURE_CAPTURE_CONTEXT_H_
#define CAPTURE_CAPTURE_CONTEXT_H_

#include "capture/capture_controls.h"
#include "runtime/text.h"
#include "runtime/text_list.h"

namespace lanzhou {

// Where a run works, in platform form. The front end fills it before the run starts: the
// program passes its run directory, the cache beside its temporary folder and the current
// directory; a front end for a cache folder of any place passes that folder and one of its own.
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
  // The part of the address between "http://" and the next "/".
  Text target_host;
  // The fields of the last record line split during the run.
  TextList current_record;
  // Files the run meant to write that could not be written (a full disk, no permission, a
  // source that could not be read), counted as the run goes.
  int unwritten_files = 0;
};

}  // namespace lanzhou

#endif  // CAPTURE_CAPTURE_CONTEXT_H_
