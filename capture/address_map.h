// The map the run leaves beside the site folder (never inside it): the target host, and each
// address the run wrote a file for, as a request to the copy writes it, with that file. The
// preview server answers an address found there with its file ("/list.asp?id=2" with the
// variant kept under a name of its own, "/" with the home page although "/?p=2" came first)
// and sends "/host" to "/".
//
// UTF-8 text, lines ended by "\n": kAddressMapHeader; "host" TAB the target host; then one
// line per address: the address TAB the file's path relative to the site folder, "/"
// separated. Addresses and paths that a line cannot carry (a TAB, a line end) or that would
// climb out of the site folder are left out.
#ifndef CAPTURE_ADDRESS_MAP_H_
#define CAPTURE_ADDRESS_MAP_H_

#include <vector>

#include "capture/capture_context.h"
#include "capture/placed_file.h"
#include "runtime/text.h"

namespace lanzhou {

inline constexpr char kAddressMapHeader[] = "lanzhou address map 1";

// What a request to the copy writes for `address` once its links are rewritten: for the
// target host (with or without "www.", any capitals, "http://" or "https://") its path and
// query, "/" when the path is empty; for another host "/" + host + path and query, where
// save-all mode keeps it. The fragment is dropped. Empty for an address without a scheme.
Text AddressMapKey(const Text& address, const Text& host);

// The map's content for the files placed, in UTF-8; the first file of an address wins.
Bytes AddressMapContent(const Text& host, const std::vector<PlacedFile>& placed);

// The path of `local_path` (a platform path) relative to the capture folder, "\" separated;
// empty when it does not lie inside it.
Text RelativeToCaptureFolder(const CaptureContext& context, const Text& local_path);

// Notes that the run wrote `local_path` (a platform path inside the capture folder) for
// `address`, for the map; a path outside the capture folder is not noted.
void NotePlacedFile(CaptureContext& context, const Text& address, const Text& local_path,
                    bool rewritten, bool query_variant = false);

// Writes the map for the run to run directory + "\WWW.map", replacing the file whole. False
// when it could not be written.
bool WriteAddressMap(const CaptureContext& context);

}  // namespace lanzhou

#endif  // CAPTURE_ADDRESS_MAP_H_
