#include "platform/webserver/request_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace lanzhou::webserver {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Adds one finished segment; "." and ".." are refused rather than interpreted.
bool AddSegment(std::string& relative, const std::string& segment) {
  if (segment.empty()) return true;
  if (segment == "." || segment == "..") return false;
  if (!relative.empty()) relative += '/';
  relative += segment;
  return true;
}

DecodedPath Refused(int status) {
  DecodedPath result;
  result.status = status;
  return result;
}

bool IsInside(const std::string& real, const std::string& real_root) {
  if (real == real_root) return true;
  if (real_root == "/") return real.starts_with("/");
  return real.size() > real_root.size() && real.starts_with(real_root) &&
         real[real_root.size()] == '/';
}

Located Status(int status) {
  Located result;
  result.status = status;
  return result;
}

// Resolves `path` and checks that it stays inside `real_root` and is a regular file.
Located RegularFileInside(const std::string& path, const std::string& real_root,
                          std::string_view name) {
  std::string real = RealPath(path);
  if (real.empty()) return Status(errno == EACCES ? kForbidden : kNotFound);
  if (!IsInside(real, real_root)) return Status(kForbidden);
  struct stat st {};
  if (stat(real.c_str(), &st) != 0) return Status(kNotFound);
  if (!S_ISREG(st.st_mode)) return Status(S_ISDIR(st.st_mode) ? kMovedPermanently : kForbidden);
  Located result;
  result.status = kOk;
  result.path = real;
  result.name = name;
  return result;
}

Located DefaultDocument(const std::string& folder, const std::string& real_root) {
  for (std::string_view document : kDefaultDocuments) {
    Located found = RegularFileInside(folder + "/" + std::string(document), real_root, document);
    if (found.status == kOk) return found;
  }
  return Status(kForbidden);
}

}  // namespace

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

DecodedPath DecodeRequestPath(std::string_view raw) {
  if (raw.empty() || raw[0] != '/') return Refused(kBadRequest);
  DecodedPath result;
  std::string segment, written;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '/') {
      if (!AddSegment(result.relative, segment)) return Refused(kForbidden);
      AddSegment(result.as_written, written);
      segment.clear();
      written.clear();
      continue;
    }
    written += c;
    if (c == '%') {
      int high = i + 2 < raw.size() ? HexValue(raw[i + 1]) : -1;
      int low = i + 2 < raw.size() ? HexValue(raw[i + 2]) : -1;
      if (high < 0 || low < 0) return Refused(kBadRequest);
      c = static_cast<char>(high * 16 + low);
      written.append(raw.substr(i + 1, 2));
      i += 2;
      // An encoded "/" would join what the path keeps apart.
      if (c == '/') return Refused(kForbidden);
    }
    if (c == '\\' || IsControl(static_cast<unsigned char>(c))) return Refused(kForbidden);
    segment += c;
  }
  if (!AddSegment(result.relative, segment)) return Refused(kForbidden);
  AddSegment(result.as_written, written);
  result.trailing_slash = raw.back() == '/';
  return result;
}

Located LocateFile(const std::string& root, const DecodedPath& decoded) {
  if (decoded.status != kOk) return Status(decoded.status);
  std::string real_root = RealPath(root);
  if (real_root.empty()) return Status(kNotFound);
  return LocateFileUnderRealRoot(real_root, decoded);
}

namespace {

// The file or folder that `relative` names, as LocateFileUnderRealRoot answers it.
Located LocateRelative(const std::string& real_root, const std::string& relative,
                       bool trailing_slash) {
  std::string path = relative.empty() ? real_root : real_root + "/" + relative;
  size_t slash = relative.rfind('/');
  std::string_view name =
      std::string_view(relative).substr(slash == std::string::npos ? 0 : slash + 1);
  Located found = RegularFileInside(path, real_root, name);
  // "page.htm/" names a folder that is not there.
  if (found.status == kOk && trailing_slash) return Status(kNotFound);
  if (found.status != kMovedPermanently) return found;
  // A folder: its own "/" first, so that the page's relative links resolve inside it.
  if (!trailing_slash && !relative.empty()) return found;
  return DefaultDocument(RealPath(path), real_root);
}

}  // namespace

Located LocateFileUnderRealRoot(const std::string& real_root, const DecodedPath& decoded) {
  if (decoded.status != kOk) return Status(decoded.status);
  Located found = LocateRelative(real_root, decoded.relative, decoded.trailing_slash);
  if (found.status != kNotFound || decoded.as_written == decoded.relative) return found;
  return LocateRelative(real_root, decoded.as_written, decoded.trailing_slash);
}

}  // namespace lanzhou::webserver
