// The shared state of one capture run, kept in one place: where the run writes, what it
// harvests, and the record it is working on. Owned by the run; the capture operations take it
// by reference on the capture thread.
#ifndef CAPTURE_CAPTURE_CONTEXT_H_
#define CAPTURE_CAPTURE_CONTEXT_H_

#include "capture/capture_controls.h"
#include "runtime/text.h"
#include "runtime/text_list.h"

namespace lanzhou {

struct CaptureContext {
  explicit CaptureContext(CaptureControls& c) : controls(c) {}

  CaptureControls& controls;
  // The program's folder, without a trailing "\"; the capture folder lies inside it.
  Text run_directory;
  // The part of the address between "http://" and the next "/".
  Text target_host;
  // The browser cache's content folder, ending in "\".
  Text cache_root;
  // The fields of the last record line split during the run.
  TextList current_record;
  // Files the run meant to write that could not be written (a full disk, no permission, a
  // source that could not be read), counted as the run goes.
  int unwritten_files = 0;
};

}  // namespace lanzhou

#endif  // CAPTURE_CAPTURE_CONTEXT_H_
