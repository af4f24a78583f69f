/*
 * Turns an index into the text listing. WriteListing checks the header, writes the head and the
 * column line, then has ReadIndex call back for each record. It appends one line per record and
 * hands the text to the sink in pieces of about 256 KiB, or the cannot-open text for data that is
 * not an index. AppendListing is WriteListing with a sink that appends everything to one string.
 */
#include "platform/urlcache/index_listing.h"

#include "platform/urlcache/file_time.h"

namespace lanzhou {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// Copies a field, writing control bytes and bytes of 128 and above as blanks.
void AppendField(std::string_view field, std::string* out) {
  // Only the bytes just appended are scanned. For example, "a\tb" becomes "a b".
  const size_t start = out->size();
  out->append(field);
  for (size_t i = start; i < out->size(); ++i) {
    const auto c = static_cast<unsigned char>((*out)[i]);
    if (c < 32 || c >= 128) (*out)[i] = ' ';
  }
}

void AppendHead(std::string_view shown_path, std::string* out) {
  out->append(kListingHistoryFilePrefix);
  out->append(shown_path);
  out->append(kCrLf);
  out->append(kCrLf);
}

}  // namespace

void AppendRecordLine(const IndexRecord& record, std::string* out) {
  AppendField(record.signature, out);
  out->push_back('\t');
  AppendField(record.location, out);
  out->push_back('\t');
  if (record.type != IndexRecordType::kRedirect) {
    AppendListingTime(record.modified, out);
    out->push_back('\t');
    AppendListingTime(record.accessed, out);
    out->push_back('\t');
    AppendField(record.file_name, out);
    out->push_back('\t');
    AppendField(record.directory, out);
    out->push_back('\t');
    AppendField(record.headers, out);
  } else {
    // Four TABs after the address, which with the two above make the seven fields of every line.
    out->append("\t\t\t\t");
  }
  out->append(kCrLf);
}

bool WriteListing(std::string_view shown_path, std::span<const uint8_t> data,
                  const std::function<bool(std::string_view)>& sink, bool* is_index) {
  constexpr size_t kChunk = 256 * 1024;
  std::string chunk;
  // The extra 64 KiB leaves room for the line that pushes the chunk past the flush size.
  chunk.reserve(kChunk + 64 * 1024);
  IndexHeader header;
  *is_index = ReadIndexHeader(data, &header);
  if (!*is_index) {
    AppendCannotOpenListing(shown_path, &chunk);
    sink(chunk);
    return false;
  }
  AppendHead(shown_path, &chunk);
  chunk.append(kListingHeaderLine);
  chunk.append(kCrLf);
  bool ok = true;
  ReadIndex(data, &header, [&](const IndexRecord& r) {
    // Once the sink has refused, the remaining records are skipped; ReadIndex keeps walking
    // regardless.
    if (!ok) return;
    AppendRecordLine(r, &chunk);
    if (chunk.size() >= kChunk) {
      ok = sink(chunk);
      chunk.clear();
    }
  });
  // The last, possibly empty, piece is always offered.
  return ok && sink(chunk);
}

bool AppendListing(std::string_view shown_path, std::span<const uint8_t> data, std::string* out) {
  bool is_index = false;
  WriteListing(
      shown_path, data,
      [out](std::string_view piece) {
        out->append(piece);
        return true;
      },
      &is_index);
  // The result is is_index, not WriteListing's value, because this sink never refuses.
  return is_index;
}

void AppendCannotOpenListing(std::string_view shown_path, std::string* out) {
  AppendHead(shown_path, out);
  out->append(kListingCannotOpen);
  out->append(kCrLf);
}

}  // namespace lanzhou
