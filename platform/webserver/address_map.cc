/*
 * Reads the capture's address map and keeps it current. ParseAddressMap turns the file's text into
 * a host and an address-to-path table, and drops lines whose path is not a plain relative path.
 * NamesHost tells whether a request path names that host. AddressMapFile keeps the last parsed map
 * behind a mutex along with a stat signature of the file, so Current parses again only when the
 * signature differs. Recent skips even the stat when Current looked within the given age. The maps
 * are shared and const, so a reader keeps its map while another thread installs a new one.
 */
#include "platform/webserver/address_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace lanzhou::webserver {
namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The whole of a regular file no larger than the limit; empty otherwise.
std::string ReadSmallFile(int fd, const struct stat& st) {
  // A directory, a device or a file over the limit yields empty content, which ParseAddressMap
  // turns into an empty map because the header is missing.
  if (!S_ISREG(st.st_mode) || st.st_size > kAddressMapLimit) return {};
  std::string content(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < content.size()) {
    ssize_t got = pread(fd, content.data() + done, content.size() - done, off_t(done));
    // A read error or an early end, such as a file that shrank after fstat, gives empty content
    // rather than a cut-off map.
    if (got <= 0) return {};
    done += size_t(got);
  }
  return content;
}

}  // namespace

bool IsPlainRelativePath(std::string_view path) {
  if (path.empty()) return false;
  size_t start = 0;
  while (true) {
    size_t end = path.find('/', start);
    // With no further "/" the piece runs to the end, so "a//b" and a trailing "/" both produce an
    // empty piece and are refused.
    std::string_view piece = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (piece.empty() || piece == "." || piece == "..") return false;
    if (std::any_of(piece.begin(), piece.end(),
                    [](char c) { return c == '\\' || IsControl(static_cast<unsigned char>(c)); }))
      return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

AddressMap ParseAddressMap(std::string_view content) {
  AddressMap map;
  size_t line_number = 0;
  while (!content.empty()) {
    size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    // A last line without "\n" is still read; a "\r" before "\n" stays part of the line.
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    ++line_number;
    if (line_number == 1) {
      if (line != kAddressMapHeader) return {};
      continue;
    }
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    std::string_view key = line.substr(0, tab), value = line.substr(tab + 1);
    if (line_number == 2) {
      // A host containing "/" leaves host empty, and NamesHost then matches nothing.
      if (key == "host" && value.find('/') == std::string_view::npos) map.host = value;
      continue;
    }
    // Lines without a tab, addresses not starting with "/" and unsafe paths are skipped one by
    // one; the rest of the map still loads.
    if (!key.starts_with("/") || !IsPlainRelativePath(value)) continue;
    map.files.emplace(key, value);  // the first line of an address wins
  }
  return map;
}

bool NamesHost(std::string_view relative, std::string_view host) {
  if (host.empty()) return false;
  if (EqualIgnoringCase(relative, host)) return true;
  return relative.size() == host.size() + 4 && EqualIgnoringCase(relative.substr(0, 4), "www.") &&
         EqualIgnoringCase(relative.substr(4), host);
}

namespace {

// What a file looked like: a changed map has another identity, size or modification time.
std::string Signature(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

std::shared_ptr<const AddressMap> AddressMapFile::Current() {
  // One stat a request; the file is opened and read only when it has changed.
  struct stat st {};
  // A missing file gives an empty signature; if nothing was read before, signature_ is empty too,
  // so the cached empty map is returned without trying to open.
  const std::string signature = stat(path_.c_str(), &st) == 0 ? Signature(st) : std::string();
  std::lock_guard<std::mutex> lock(mutex_);
  looked_at_ = std::chrono::steady_clock::now();
  looked_ = true;
  if (signature == signature_) return map_;
  AddressMap map;
  // Cleared so that a failed open or fstat leaves a signature no later stat matches, and the next
  // request tries again.
  signature_.clear();
  int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    // The signature of what is read: a file replaced since the stat above is read again at
    // the next request.
    if (fstat(fd, &st) == 0) {
      signature_ = Signature(st);
      map = ParseAddressMap(ReadSmallFile(fd, st));
    }
    close(fd);
  }
  map_ = std::make_shared<const AddressMap>(std::move(map));
  return map_;
}

std::shared_ptr<const AddressMap> AddressMapFile::Recent(int max_age_ms) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Within the age the cached map is returned without a stat; looked_ covers the first call,
    // before looked_at_ holds a real time.
    if (looked_ &&
        std::chrono::steady_clock::now() - looked_at_ <= std::chrono::milliseconds(max_age_ms))
      return map_;
  }
  return Current();
}

}  // namespace lanzhou::webserver
