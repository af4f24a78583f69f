// The surroundings a front end gives a capture run (see CaptureSurroundings).
#ifndef FRAME_CAPTURE_SURROUNDINGS_H_
#define FRAME_CAPTURE_SURROUNDINGS_H_

#include <string>

#include "capture/capture_context.h"

namespace lanzhou {

// The program's own: the run directory, the browser cache beside the user's temporary folder
// (SpecialFolder 11), and the run directory again for the dumper and its listing. The run
// directory is empty when the program's folder cannot serve as one (ExecutableFolderIsUsable),
// which the run refuses.
CaptureSurroundings ProgramSurroundings();

// A cache folder of any place, harvested into `out`: `cache` is the content folder that holds
// index.dat, `out` becomes the run directory and the folder where the dumper runs. Both are
// native absolute paths whose names convert to GBK without loss.
CaptureSurroundings CacheFolderSurroundings(const std::string& cache, const std::string& out);

}  // namespace lanzhou

#endif  // FRAME_CAPTURE_SURROUNDINGS_H_
