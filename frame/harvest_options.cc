/*
 * Parses lanzhou-harvest's command line into HarvestOptions. ParseHarvestOptions walks the
 * arguments once, sharing the index `i` with its helpers: TakeOptionValue consumes the following
 * argument as a value, and TakeCaptureOption handles the capture options, returning false for
 * anything it does not know so the caller reports it as unknown. Only after the whole walk does
 * CheckComplete judge the combination. An option given twice keeps its last value.
 */
#include "frame/harvest_options.h"

namespace lanzhou {

namespace {

// Whether `address` begins with `scheme` followed by at least one character of a host.
bool BeginsWithHost(const std::string& address, const std::string& scheme) {
  return address.rfind(scheme, 0) == 0 && address.size() > scheme.size() &&
         address[scheme.size()] != '/';
}

bool CheckComplete(const HarvestOptions& o, std::string& error) {
  if (!o.from.empty() && !o.cache.empty()) {
    error = "--cache and --from cannot be given together";
    return false;
  }
  // Two modes: --from needs --address and --out, --cache needs both as well.
  if (!o.from.empty() && (o.address.empty() || o.out.empty())) {
    error = "--from, --address and --out are required";
    return false;
  }
  if (o.from.empty() && (o.cache.empty() || o.address.empty() || o.out.empty())) {
    error = "--cache, --address and --out are required";
    return false;
  }
  // The run takes the host from just after the scheme, so the address must carry one exactly
  // as the main window's Start handler leaves it.
  if (!BeginsWithHost(o.address, "http://") && !BeginsWithHost(o.address, "https://")) {
    error = "the address must begin with http:// or https:// followed by a host";
    return false;
  }
  return true;
}

}  // namespace

bool TakeOptionValue(const std::vector<std::string>& args, size_t& i, std::string& value,
                     std::string& error) {
  // Example: args {"--out"} with i = 0 gives 1 >= 1, so the value is missing and the error names
  // the option.
  if (i + 1 >= args.size()) {
    error = "option " + args[i] + " needs a value";
    return false;
  }
  // Advancing `i` here makes the caller's loop increment step past the value, not read it as an
  // option.
  value = args[++i];
  return true;
}

bool TakeCaptureOption(const std::vector<std::string>& args, size_t& i, HarvestOptions& o, bool& ok,
                       std::string& error) {
  const std::string& a = args[i];
  if (a == "--address") {
    ok = TakeOptionValue(args, i, o.address, error);
  } else if (a == "--out") {
    ok = TakeOptionValue(args, i, o.out, error);
  } else if (a == "--suffix") {
    ok = TakeOptionValue(args, i, o.suffix, error);
    // has_suffix lets an explicitly given empty suffix reach the suffix box, where absence leaves
    // the box as it is.
    o.has_suffix = true;
  } else if (a == "--site-host") {
    o.site_host = true;
  } else if (a == "--no-rewrite") {
    o.rewrite = false;
  } else {
    // Not a capture option; `ok` is left for the caller to set.
    return false;
  }
  return true;
}

bool ParseHarvestOptions(const std::vector<std::string>& args, HarvestOptions& options,
                         std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool ok = true;
    if (a == "--cache") {
      ok = TakeOptionValue(args, i, options.cache, error);
    } else if (a == "--warc") {
      ok = TakeOptionValue(args, i, options.warc, error);
    } else if (a == "--from") {
      ok = TakeOptionValue(args, i, options.from, error);
    } else if (a == "--wacz") {
      ok = TakeOptionValue(args, i, options.wacz, error);
    } else if (a == "--replay-check") {
      options.replay_check = true;
    } else if (!TakeCaptureOption(args, i, options, ok, error)) {
      error = "unknown argument: " + a;
      ok = false;
    }
    if (!ok) return false;
  }
  // Completeness is judged only after every argument parsed, so a malformed or unknown argument is
  // reported before a missing one.
  return CheckComplete(options, error);
}

std::string HarvestUsage() {
  return "usage: lanzhou-harvest --cache DIR|--from ARCHIVE --address URL --out DIR [--site-host] "
         "[--no-rewrite] [--suffix S] [--warc FILE.warc.gz] [--wacz FILE.wacz] [--replay-check]\n"
         "  --cache DIR    browser cache content folder holding index.dat\n"
         "  --from FILE    a web archive (.warc.gz, .warc or .wacz) to capture instead\n"
         "  --address URL  site address, http://host/... or https://host/...\n"
         "  --out DIR      output folder; the site lands in DIR/WWW\n"
         "  --site-host    keep only the site's own records (default: save all hosts)\n"
         "  --no-rewrite   copy text files as they are (default: rewrite absolute links)\n"
         "  --suffix S     default suffix of index file names (default: htm)\n"
         "  --warc FILE    also write the cache as a WARC file, its CDXJ index beside it\n"
         "  --wacz FILE    also write the cache as a WACZ package\n"
         "  --replay-check also open every page of the copy in a hidden browser (on $DISPLAY,\n"
         "                 else on an X server of its own) and report what its requests lack\n";
}

}  // namespace lanzhou
