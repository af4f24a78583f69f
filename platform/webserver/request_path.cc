#include "platform/webserver/request_path.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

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

// The real path of the open file `fd`, as the kernel names it; empty without /proc.
std::string RealPathOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX + 1];
  ssize_t length = readlink(link, target, PATH_MAX);
  return length > 0 ? std::string(target, size_t(length)) : std::string();
}

constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Whether `path` holds a "." or ".." segment.
bool HasDotSegment(std::string_view path) {
  for (size_t at = path.find("/."); at != std::string_view::npos; at = path.find("/.", at + 1)) {
    std::string_view rest = path.substr(at + 2);
    if (rest.empty() || rest.front() == '/' || rest == "." || rest.starts_with("./")) return true;
  }
  return false;
}

// Opens `path` only when no part of it is a symbolic link (openat2 with
// RESOLVE_NO_SYMLINKS); -1 otherwise, or where the kernel cannot tell.
int OpenWithoutLinks(const std::string& path) {
  open_how how{};
  how.flags = kReadFlags;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
}

// A folder: answered by its default document once its real path is checked to lie inside.
Located FolderInside(const std::string& path, const std::string& real_root) {
  std::string real = RealPath(path);
  if (real.empty()) return Status(errno == EACCES ? kForbidden : kNotFound);
  return Status(IsInside(real, real_root) ? kMovedPermanently : kForbidden);
}

// The file at `path` when no part of the path is a symbolic link: the path is then its real
// path, and it lies inside `real_root` when the path does. Nothing but files and folders
// inside can be opened so (a device node needs the rights of the system's administrator to
// be made, a FIFO opened without blocking does nothing), so it is opened before its type is
// known. Nothing when the path has a link, or the kernel cannot tell.
std::optional<Located> LinklessFileInside(const std::string& path, const std::string& real_root,
                                          std::string_view name) {
  if (!IsInside(path, real_root) || HasDotSegment(path)) return std::nullopt;
  Located result;
  result.file = UniqueFd(OpenWithoutLinks(path));
  if (result.file.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Status(kNotFound);
    if (errno == EACCES) return Status(kForbidden);
    return std::nullopt;
  }
  if (fstat(result.file.get(), &result.info) != 0) return Status(kNotFound);
  if (S_ISDIR(result.info.st_mode)) return Status(kMovedPermanently);
  if (!S_ISREG(result.info.st_mode)) return Status(kForbidden);
  result.status = kOk;
  result.path = path;
  result.name = name;
  return result;
}

// Checks `path`, every symbolic link followed, before opening it: only a regular file is
// opened, and it is the file opened whose real path is checked against `real_root` and which
// is sent, so a name swapped meanwhile cannot lead elsewhere.
Located RegularFileInside(const std::string& path, const std::string& real_root,
                          std::string_view name) {
  if (std::optional<Located> linkless = LinklessFileInside(path, real_root, name))
    return std::move(*linkless);
  struct stat named {};
  if (stat(path.c_str(), &named) != 0) return Status(errno == EACCES ? kForbidden : kNotFound);
  if (S_ISDIR(named.st_mode)) return FolderInside(path, real_root);
  if (!S_ISREG(named.st_mode)) return Status(kForbidden);
  Located result;
  result.file = UniqueFd(open(path.c_str(), kReadFlags));
  if (result.file.get() < 0 || fstat(result.file.get(), &result.info) != 0)
    return Status(kNotFound);
  if (!S_ISREG(result.info.st_mode) || result.info.st_ino != named.st_ino ||
      result.info.st_dev != named.st_dev)
    return Status(kNotFound);
  std::string real = RealPathOf(result.file.get());
  if (real.empty()) real = RealPath(path);
  if (real.empty()) return Status(kNotFound);
  if (!IsInside(real, real_root)) return Status(kForbidden);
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
