#include "platform/urlcache/index_listing.h"

#include "platform/urlcache/file_time.h"

namespace lanzhou {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// Copies a field, writing control bytes and bytes of 128 and above as blanks.
void AppendField(std::string_view field, std::string* out) {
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
    out->append("\t\t\t\t");
  }
  out->append(kCrLf);
}

bool AppendListing(std::string_view shown_path, std::span<const uint8_t> data, std::string* out) {
  const size_t start = out->size();
  AppendHead(shown_path, out);
  out->append(kListingHeaderLine);
  out->append(kCrLf);
  IndexHeader header;
  const bool ok =
      ReadIndex(data, &header, [out](const IndexRecord& r) { AppendRecordLine(r, out); });
  if (!ok) {
    out->resize(start);
    AppendCannotOpenListing(shown_path, out);
  }
  return ok;
}

void AppendCannotOpenListing(std::string_view shown_path, std::string* out) {
  AppendHead(shown_path, out);
  out->append(kListingCannotOpen);
  out->append(kCrLf);
}

}  // namespace lanzhou
