#include "capture/record_selection.h"

#include <algorithm>
#include <vector>

#include "capture/address_map.h"
#include "capture/cached_file_search.h"
#include "capture/path_guard.h"
#include "capture/placement.h"
#include "capture/url_mapping.h"
#include "runtime/files.h"
#include "runtime/http.h"
#include "runtime/system_texts.h"
#include "runtime/text_list.h"

namespace lanzhou {

namespace {

// Field numbers of a record line.
constexpr int kAddressField = 2;
constexpr int kFileNameField = 5;
constexpr int kFolderField = 6;
constexpr int kHeadersField = 7;

// The fields of one record line, with the address field open to the in-place
// changes of the mapping operations. The run's current record is replaced by
// the split line at once and again when the line is done, so the end of the run
// quotes the address as the mapping left it ("\" turned into "/").
class Record {
 public:
  Record(CaptureContext& context, const Text& line) : context_(context) {
    TextList list = SplitText(line, CharFromCode(9));
    for (int i = 1; i <= list.Count(); ++i) fields_.push_back(list.Member(i));
    context_.current_record = std::move(list);
  }
  ~Record() { context_.current_record = TextList(fields_); }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  int Count() const { return static_cast<int>(fields_.size()); }
  Text& Field(int number) { return fields_[number - 1]; }

 private:
  CaptureContext& context_;
  std::vector<Text> fields_;
};

// Whose a record is, as far as the run keeps it.
enum class RecordSite {
  kTargetHost,  // the target host's own: kept under its address's folder part
  kOtherSite,   // another site's, kept because every record is to be saved
  kSkipped,     // another site's, not kept
};

// The folder a record's file goes to, relative to the run directory ("\" + host + "\" +
// folder part), chosen by whose the address is; not set for a record that is skipped. The
// folder mapping may change the address in place, as for every record.
RecordSite RecordFolder(CaptureContext& context, Text& address, Text& relative) {
  if (BelongsToTargetHost(address, context.target_host)) {
    relative = ConcatText({"\\", context.target_host, "\\", UrlFolderPart(address)});
    return RecordSite::kTargetHost;
  }
  if (context.controls.SaveAll()) {
    relative = ConcatText({"\\", context.target_host, "\\", SaveAllFolderPart(address)});
    return RecordSite::kOtherSite;
  }
  return RecordSite::kSkipped;
}

void LogUnsafe(CaptureContext& context, const Text& address) {
  context.controls.AppendLog(ConcatText({texts::kUnsafePathSkip, address, texts::kLineEnd}));
}

// The relative folder ("\" + host + "\" + folder part) and the file name stay
// inside the capture folder; when they do not, the record is logged and yields
// nothing.
bool CheckInside(CaptureContext& context, const Text& relative_folder, const Text& file_name,
                 const Text& address) {
  bool safe = IsUsableCaptureHost(context.target_host) && StaysInside(relative_folder) &&
              StaysInside(file_name) && file_name != "." && file_name != "..";
  if (!safe) LogUnsafe(context, address);
  return safe;
}

// A plain name of one entry: not empty, no separator, not "." or "..".
bool IsPlainName(const Text& name) {
  return !name.empty() && name != "." && name != ".." && FindText(name, "\\") == -1 &&
         FindText(name, "/") == -1;
}

// Whether the listed sub-folder and name give a file of the cache that may be read: a real
// sub-folder directly in the cache root holding a regular file of that name. The sub-folder
// and name come from the index file: a pair that climbs out of the cache, a link (to a private
// file elsewhere), a FIFO (which would make the copy wait for ever) or a device is not read.
bool IsListedCacheFile(const CaptureContext& context, const Text& folder, const Text& name) {
  if (!IsPlainName(folder) || !IsPlainName(name)) return false;
  Text sub_folder = ConcatText({context.cache_root, folder});
  return IsRealFolder(sub_folder) && IsRegularFile(ConcatText({sub_folder, "\\", name}));
}

// Places the record's cached file: from the listed sub-folder when it is there with the
// expected size, else a file of that name found in any sub-folder. Stored headers without
// "Content-Length: " (a chunked reply, headers in lower case) announce no size: the listed
// file is then the record's own whatever its size, and only when it is missing is a file of
// that name of any size searched for, which may be another site's.
void PlaceFromCache(CaptureContext& context, Record& record, const Text& relative_folder) {
  const Text& name = record.Field(kFileNameField);
  const Text& folder = record.Field(kFolderField);
  const Text& headers = record.Field(kHeadersField);
  const bool has_length = FindText(headers, texts::kContentLengthHeader) != -1;
  const std::int64_t expected_size = has_length ? ExpectedSize(headers) : 0;
  Text cached = ConcatText({context.cache_root, folder, "\\", name});
  if (!IsListedCacheFile(context, folder, name) ||
      (has_length && FileSize(cached) != expected_size)) {
    cached = FindCachedFile(context, name, expected_size);
    if (cached.empty()) return;
  }
  Text local = ConcatText(
      {context.run_directory, relative_folder, "\\", ReplaceText(name, texts::kCopyCounter1, "")});
  PlaceCapturedFile(context, cached, local, record.Field(kAddressField));
}

// The first line of stored headers (the dumper shows CR LF as two blanks): the status line.
Text StatusLine(const Text& headers) {
  const size_t end = std::min(headers.find("  "), headers.find("\r\n"));
  return headers.substr(0, end);
}

void HandleCachedRecord(CaptureContext& context, const Text& line) {
  Record record(context, line);
  if (record.Count() < 7) return;
  Text& address = record.Field(kAddressField);
  context.cached_status[address] = StatusLine(record.Field(kHeadersField));
  Text relative;
  if (RecordFolder(context, address, relative) == RecordSite::kSkipped) return;
  // PlaceCapturedFile names the file after the address, so that name is the one
  // to check.
  if (!CheckInside(context, relative, UrlFileName(address, context.controls), address)) return;
  MakeFolderChain(context, relative);
  PlaceFromCache(context, record, relative);
}

// Fetches the address straight into the file `local`, cut at the run's download limit with a
// log line. A file that could not be written in a folder that exists counts as not written; a
// missing folder is the expected outcome for a redirect whose folders no record made. A fetch
// given up as too slow leaves no file; it is logged and counted as not written.
void Download(CaptureContext& context, const Text& address, const Text& local) {
  switch (HttpGetToFile(address, local, context.download_limit, context.stop_requested,
                        context.download_timeouts)) {
    case DownloadResult::kCut:
      context.controls.AppendLog(ConcatText({texts::kDownloadCut, address, texts::kLineEnd}));
      break;
    case DownloadResult::kTooSlow:
      context.controls.AppendLog(ConcatText({texts::kDownloadTooSlow, address, texts::kLineEnd}));
      ++context.unwritten_files;
      return;
    case DownloadResult::kNotWritten:
      if (IsRealFolder(TextLeft(local, FindTextReverse(ReplaceText(local, "\\", "/"), "/"))))
        ++context.unwritten_files;
      return;
    default:
      break;
  }
  NotePlacedFile(context, address, local, false);
}

void HandleFetchedRecord(CaptureContext& context, const Text& line) {
  Record record(context, line);
  if (record.Count() < 2) return;
  Text& address = record.Field(kAddressField);
  context.controls.AppendLog(ConcatText({texts::kDownloading, address, texts::kLineEnd}));
  Text relative;
  const RecordSite site = RecordFolder(context, address, relative);
  if (site == RecordSite::kSkipped) return;
  const bool own_site = site == RecordSite::kTargetHost;
  Text name = UrlFileName(address, context.controls);
  if (!CheckInside(context, relative, name, address)) return;
  Text local;
  if (own_site) {
    // One level only: the folder appears only when an earlier record made its
    // parent.
    Text folder = ConcatText({context.run_directory, relative});
    CreateFolder(folder);
    local = ConcatText({folder, "/", name});
  } else {
    MakeFolderChain(context, relative);
    local = ConcatText({context.run_directory, relative, "\\", name});
  }
  Download(context, address, local);
}

}  // namespace

std::int64_t ExpectedSize(const Text& headers) {
  int start =
      FindText(headers, texts::kContentLengthHeader) + TextLength(texts::kContentLengthHeader);
  int end = FindText(headers, "  ", start);
  return TextToInteger64(TextMid(headers, start, end - start));
}

bool BelongsToTargetHost(const Text& address, const Text& target_host) {
  Text slashed = ReplaceText(address, "\\", "/");
  if (FindText(slashed, ConcatText({"/", target_host}), 1, true) != -1) return true;
  return FindText(slashed, ConcatText({"/", texts::kWwwPrefix, target_host}), 1, true) != -1;
}

void ProcessListingLine(CaptureContext& context, const Text& line) {
  Text prefix = TextLeft(line, 3);
  if (prefix == texts::kRecordUrl) {
    HandleCachedRecord(context, line);
  } else if (prefix == texts::kRecordRedirect || prefix == texts::kRecordLeak) {
    HandleFetchedRecord(context, line);
  }
}

}  // namespace lanzhou
