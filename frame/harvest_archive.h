// lanzhou-harvest's web archives: the archives of the captured cache that --warc and --wacz
// ask for, and a capture of a web archive (--from) through a private browser cache.
#ifndef FRAME_HARVEST_ARCHIVE_H_
#define FRAME_HARVEST_ARCHIVE_H_

#include <string>

#include "frame/harvest.h"
#include "frame/harvest_options.h"
#include "frame/stop_signals.h"

namespace lanzhou {

// Writes the archives the options ask for of the cache in `folders`; the cache records left
// out are named on standard error after "`program`: ", and the archives name `program` as
// their software. Exit code 1 with the reason when one cannot be written.
HarvestStatus WriteRequestedArchives(const HarvestOptions& options, const HarvestFolders& folders,
                                     const std::string& program = "lanzhou-harvest");

// The whole harvest of options.from: the archive is read into a private browser cache in the
// temporary folder (the records it cannot use named on standard error, with their number),
// then captured as a cache folder is (its files moved into place rather than copied, unless
// archives of it are asked for too), then the private cache is removed. An archive that
// cannot be read (not an archive, corrupt, cut short) ends the run with exit code 1 before
// the capture, so the output folder's WWW stays as it was.
HarvestStatus HarvestFromArchive(const HarvestOptions& options, const StopSignals& signals);

}  // namespace lanzhou

#endif  // FRAME_HARVEST_ARCHIVE_H_
