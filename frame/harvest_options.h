// The command line of lanzhou-harvest.
#ifndef FRAME_HARVEST_OPTIONS_H_
#define FRAME_HARVEST_OPTIONS_H_

#include <cstddef>
#include <string>
#include <vector>

namespace lanzhou {

struct HarvestOptions {
  std::string cache;       // the cache's content folder (holds index.dat), native UTF-8
  std::string address;     // the site address, UTF-8, beginning with "http://" or "https://"
  std::string out;         // the output folder: run directory of the capture
  bool site_host = false;  // 单选框1 instead of 单选框2
  bool rewrite = true;     // 选择框1
  std::string suffix = "htm";
  bool has_suffix = false;
  std::string warc;  // a WARC file of the cache to write as well (with its index beside it)
  std::string wacz;  // a WACZ package of the cache to write as well
  std::string from;  // a WARC file or WACZ package to capture instead of a cache folder
  // The copy is checked and its report written beside WWW; off for a capture that is only a
  // part of the copy the user gets (lanzhou-crawl checks the copy once it is whole).
  bool check_copy = true;
  // The copy is checked in a browser engine too (lanzhou-harvest starts one when it can).
  bool replay_check = false;
  // Not an option: the cache is a private one that --from made for this run alone.
  bool private_cache = false;
};

// Parses the arguments (without the program name). On failure gives false and sets `error`
// to a one-line reason.
bool ParseHarvestOptions(const std::vector<std::string>& args, HarvestOptions& options,
                         std::string& error);

// For the parsers of lanzhou-harvest and lanzhou-crawl, with args[i] an option's name:
// takes the value that follows into `value` and moves i onto it; false, with `error` set,
// when there is none.
bool TakeOptionValue(const std::vector<std::string>& args, size_t& i, std::string& value,
                     std::string& error);
// Takes args[i] when it is one of the options that both programs have (--address, --out,
// --suffix, --site-host, --no-rewrite), setting `ok` to whether it was complete; false when it
// is none of them.
bool TakeCaptureOption(const std::vector<std::string>& args, size_t& i, HarvestOptions& o, bool& ok,
                       std::string& error);

// The usage text, several lines, ending with a line end.
std::string HarvestUsage();

}  // namespace lanzhou

#endif  // FRAME_HARVEST_OPTIONS_H_
