/*
 * Parses WARC records from a ByteSource through one 64 KiB buffer, where begin_ and end_ mark the
 * unread bytes. Fill slides them to the front and reads more. Next skips whatever is left of the
 * previous block, reads the version line and header fields, and sets block_left_ from
 * Content-Length. ReadBlock then hands out no more than that many bytes. The first error is kept
 * and makes every later call fail.
 */
#include "archive/warc_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace lanzhou {
namespace {

constexpr size_t kBufferSize = 1 << 16;
constexpr size_t kMaxLine = 1 << 16;
// More header fields than this in one record is an error.
constexpr size_t kMaxFields = 1000;

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// An ASCII comparison that ignores case.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A decimal length of at most 19 digits; false for anything else.
bool ParseLength(std::string_view text, uint64_t* value) {
  // At most 19 digits keeps the value below 10^19, under 2^64, so the sum cannot overflow.
  if (text.empty() || text.size() > 19) return false;
  *value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

std::string WarcRecordHead::Value(std::string_view name) const {
  for (const auto& [n, v] : fields) {
    // The first match wins; an empty result also comes from a field that is present but empty.
    if (SameName(n, name)) return v;
  }
  return {};
}

std::string WarcRecordHead::TargetUri() const {
  std::string uri = Value("WARC-Target-URI");
  if (uri.size() >= 2 && uri.front() == '<' && uri.back() == '>')
    uri = uri.substr(1, uri.size() - 2);
  return uri;
}

WarcReader::WarcReader(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)), buffer_(kBufferSize) {}

bool WarcReader::Fail(const std::string& message) {
  if (error_.empty()) error_ = message;
  return false;
}

bool WarcReader::Fill() {
  // Example: with begin_ 60000 and end_ 65536, the 5536 unread bytes move to the front, leaving
  // 60000 free.
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size() || source_ended_) return false;
  const ssize_t n = source_->Read(buffer_.data() + end_, buffer_.size() - end_);
  if (n < 0) return Fail(source_->error());
  if (n == 0) source_ended_ = true;
  end_ += static_cast<size_t>(n);
  // True only when new bytes came; after an error error_ is set, while at the end of the stream it
  // stays empty.
  return n > 0;
}

// One line without its line end. `at_end`: the stream ended before any byte of it.
bool WarcReader::ReadLine(std::string* line, bool* at_end) {
  // A line longer than the buffer is built up across fills, and the size check on the growing line
  // stops it just past 64 KiB.
  line->clear();
  *at_end = false;
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const void* lf = std::memchr(start, '\n', end_ - begin_);
    if (lf != nullptr) {
      const size_t n = static_cast<const char*>(lf) - start;
      line->append(start, n);
      begin_ += n + 1;
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return line->size() <= kMaxLine || Fail("a WARC header line is longer than 64 KiB");
    }
    line->append(start, end_ - begin_);
    begin_ = end_;
    if (line->size() > kMaxLine) return Fail("a WARC header line is longer than 64 KiB");
    if (!Fill()) {
      if (!error_.empty()) return false;
      // The stream ended cleanly, between records.
      if (line->empty()) {
        *at_end = true;
        return false;
      }
      return Fail("the archive is cut short inside a WARC header");
    }
  }
}

// Drains the rest of the current block so that the next header starts where this block ends.
bool WarcReader::SkipRest() {
  char scratch[8192];
  while (block_left_ > 0) {
    const ssize_t n = ReadBlock(scratch, sizeof(scratch));
    if (n <= 0) return false;
  }
  return true;
}

bool WarcReader::Next(WarcRecordHead* head) {
  if (!error_.empty() || !SkipRest()) return false;
  std::string line;
  bool at_end = false;
  // The blank lines that end the previous record (and any more a writer left).
  do {
    if (!ReadLine(&line, &at_end)) return false;
  } while (line.empty());
  // Accepts "WARC/1." followed by exactly one more character.
  if (line.rfind("WARC/1.", 0) != 0 || line.size() != 8) {
    return Fail("record " + std::to_string(records_ + 1) +
                " does not start with WARC/1.0 or WARC/1.1");
  }
  *head = WarcRecordHead{};
  head->version = line;
  for (;;) {
    if (!ReadLine(&line, &at_end)) {
      // The end of the stream inside a header is an error, not a clean end.
      return at_end ? Fail("the archive is cut short inside a WARC header") : false;
    }
    if (line.empty()) break;
    if (head->fields.size() >= kMaxFields) return Fail("a WARC record has too many header fields");
    const size_t colon = line.find(':');
    // A line without a colon is skipped.
    if (colon == std::string::npos) continue;
    head->fields.emplace_back(std::string(Trimmed(std::string_view(line).substr(0, colon))),
                              std::string(Trimmed(std::string_view(line).substr(colon + 1))));
  }
  // A missing Content-Length reads as empty, which ParseLength rejects.
  if (!ParseLength(head->Value("Content-Length"), &head->content_length)) {
    return Fail("record " + std::to_string(records_ + 1) + " has no valid Content-Length");
  }
  block_left_ = head->content_length;
  ++records_;
  return true;
}

ssize_t WarcReader::ReadBlock(char* out, size_t size) {
  if (!error_.empty()) return -1;
  if (block_left_ == 0 || size == 0) return 0;
  // Refills only when the buffer is empty, so each call copies only bytes already buffered.
  if (begin_ == end_ && !Fill()) {
    if (error_.empty()) Fail("the archive is cut short inside record " + std::to_string(records_));
    return -1;
  }
  // The smallest of the bytes left in the block, the room given, and the bytes buffered.
  const size_t n = static_cast<size_t>(std::min<uint64_t>({block_left_, size, end_ - begin_}));
  std::memcpy(out, buffer_.data() + begin_, n);
  begin_ += n;
  block_left_ -= n;
  return static_cast<ssize_t>(n);
}

}  // namespace lanzhou
