// Folder enumeration, existence, size and attribute queries.
//
// A listing is read at once into the search state (names and entry types), so the caller may
// delete or create entries while it walks the names. Attributes are worked out only as far as
// the filter needs them, which keeps a walk over a large tree at one directory read per folder.
// A symbolic link is listed as the link itself (never as a folder), so walks do not descend
// through links; a path that names a link directly is answered for its target.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "runtime/files.h"
#include "runtime/gbk.h"
#include "runtime/native_path.h"

namespace lanzhou {

struct FileSearch::State {
  struct Entry {
    std::string native_name;  // as the directory holds it, for fstatat
    Text name;                // GBK
    unsigned char type = DT_UNKNOWN;
    int attributes = -1;  // worked out on demand; -1 until then
  };
  ~State() {
    if (dir != nullptr) closedir(dir);
  }
  DIR* dir = nullptr;  // null for a search on one named path
  std::vector<Entry> entries;
  size_t next = 0;
};

FileSearch::FileSearch() = default;
FileSearch::~FileSearch() = default;
bool FileSearch::IsOpen() const { return state != nullptr; }

namespace {

using Entry = FileSearch::State::Entry;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Characters of a GBK text as code units: one byte, or lead byte * 256 + trail byte.
std::vector<unsigned> Characters(std::string_view text) {
  std::vector<unsigned> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // A cut-off lead byte is a character of its own.
    size_t length = GbkStep(text, i);
    unsigned c = static_cast<unsigned char>(text[i]);
    if (length == 2) c = c << 8 | static_cast<unsigned char>(text[i + 1]);
    out.push_back(c);
    i += length;
  }
  return out;
}

// Wildcard match with one backtracking point: the last "*" seen absorbs one more character
// each time the rest fails, which is linear for one "*" and quadratic at worst.
bool MatchCharacters(const std::vector<unsigned>& name, const std::vector<unsigned>& pattern) {
  size_t n = 0, p = 0, star = std::string::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool HasWildcard(std::string_view name) {
  return name.find('*') != std::string_view::npos || name.find('?') != std::string_view::npos;
}

bool IsDots(std::string_view name) { return name == "." || name == ".."; }

int AttributesOf(const struct stat& st, std::string_view name) {
  int attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kAttrFolder;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.' && !IsDots(name)) attributes |= kAttrHidden;
  if (S_ISREG(st.st_mode)) attributes |= kAttrArchive;
  return attributes;
}

unsigned char TypeOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return DT_DIR;
  if (S_ISREG(st.st_mode)) return DT_REG;
  if (S_ISLNK(st.st_mode)) return DT_LNK;
  return DT_UNKNOWN + 100;  // something else: known, but neither folder nor file
}

// Fills in what fstatat says about the entry; false when it is gone.
bool Resolve(FileSearch::State& state, Entry& entry) {
  if (entry.attributes >= 0) return true;
  struct stat st;
  if (fstatat(dirfd(state.dir), entry.native_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  entry.type = TypeOf(st);
  entry.attributes = AttributesOf(st, entry.name);
  return true;
}

// Whether the entry passes the filter, asking the file system only when the entry type and
// name do not settle it.
bool Qualifies(FileSearch::State& state, Entry& entry, int filter) {
  if (entry.type == DT_UNKNOWN && !Resolve(state, entry)) return false;
  bool folder = entry.type == DT_DIR;
  if (filter == kFilterFiles) return !folder;
  int mask = filter & 0x37;
  int known = (folder ? kAttrFolder : 0) | (entry.type == DT_REG ? kAttrArchive : 0);
  if (!entry.name.empty() && entry.name[0] == '.' && !IsDots(entry.name)) known |= kAttrHidden;
  if ((known & mask) != 0) return true;
  if ((mask & kAttrReadOnly) == 0) return false;
  return Resolve(state, entry) && (entry.attributes & mask) != 0;
}

struct SplitPattern {
  std::string folder;  // native
  Text name;           // GBK, the last component
};

// Splits at the last separator, stepping by GBK characters.
SplitPattern Split(std::string_view pattern) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < pattern.size(); i += GbkStep(pattern, i)) {
    if (IsSeparator(pattern[i])) last = i;
  }
  if (last == std::string_view::npos) return {".", Text(pattern)};
  std::string folder = NativePath(pattern.substr(0, last));
  if (folder.empty()) folder = "/";
  return {folder, Text(pattern.substr(last + 1))};
}

std::unique_ptr<FileSearch::State> OpenNamed(std::string_view pattern, const Text& name) {
  std::string native = NativePath(pattern);
  struct stat st;
  if (stat(native.c_str(), &st) != 0 && lstat(native.c_str(), &st) != 0) return nullptr;
  auto state = std::make_unique<FileSearch::State>();
  Entry entry;
  entry.name = name;
  entry.type = TypeOf(st);
  entry.attributes = AttributesOf(st, name);
  state->entries.push_back(std::move(entry));
  return state;
}

std::unique_ptr<FileSearch::State> OpenListing(const SplitPattern& split) {
  DIR* dir = opendir(split.folder.c_str());
  if (dir == nullptr) return nullptr;
  auto state = std::make_unique<FileSearch::State>();
  state->dir = dir;
  bool dot = false, dot_dot = false;
  while (struct dirent* d = readdir(dir)) {
    Entry entry;
    entry.native_name = d->d_name;
    entry.name = GbkFromUtf8(entry.native_name);
    if (!MatchesPattern(entry.name, split.name)) continue;
    entry.type = d->d_type;
    dot = dot || entry.name == ".";
    dot_dot = dot_dot || entry.name == "..";
    state->entries.push_back(std::move(entry));
  }
  // Every folder lists "." and ".."; make sure they are there whatever the file system does.
  for (const char* dots : {"..", "."}) {
    if ((dots[1] == 0 ? dot : dot_dot) || !MatchesPattern(dots, split.name)) continue;
    Entry entry;
    entry.native_name = entry.name = dots;
    entry.type = DT_DIR;
    state->entries.insert(state->entries.begin(), std::move(entry));
  }
  if (state->entries.empty()) return nullptr;
  return state;
}

// Every entry matching the pattern, or null when there is none.
std::unique_ptr<FileSearch::State> Open(std::string_view pattern) {
  SplitPattern split = Split(pattern);
  if (split.name.empty()) return nullptr;  // a path ending in a separator names no entry
  if (!HasWildcard(split.name)) return OpenNamed(pattern, split.name);
  return OpenListing(split);
}

// The entry that `path` names, its last name taken literally: "*" and "?" are ordinary
// characters there, as they may be in a file name on this platform. Null when nothing stands
// there or the path ends in a separator.
std::unique_ptr<FileSearch::State> OpenLiteral(std::string_view path) {
  SplitPattern split = Split(path);
  if (split.name.empty()) return nullptr;
  return OpenNamed(path, split.name);
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  std::vector<unsigned> chars = Characters(name);
  if (MatchCharacters(chars, Characters(pattern))) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    return MatchCharacters(chars, Characters(pattern.substr(0, pattern.size() - 2)));
  }
  return false;
}

Text FindFileEntry(std::string_view pattern, int filter, FileSearch& search) {
  if (!pattern.empty()) search.state = Open(pattern);
  while (search.state != nullptr) {
    FileSearch::State& state = *search.state;
    if (state.next >= state.entries.size()) break;
    Entry& entry = state.entries[state.next++];
    if (Qualifies(state, entry, filter)) return entry.name;
  }
  search.state.reset();
  return Text();
}

void CloseFileSearch(FileSearch& search) { search.state.reset(); }

bool FileExists(std::string_view path) { return OpenLiteral(path) != nullptr; }

std::int64_t FileSize(std::string_view path) {
  if (OpenLiteral(path) == nullptr) return -1;
  std::string native = NativePath(path);
  struct stat st;
  if (stat(native.c_str(), &st) != 0 && lstat(native.c_str(), &st) != 0) return -1;
  // Folders report no size, as the platform's listing does.
  if (S_ISDIR(st.st_mode)) return 0;
  return static_cast<std::int64_t>(st.st_size);
}

int FileAttributes(std::string_view path) {
  std::string native = NativePath(path);
  struct stat st;
  if (native.empty() || stat(native.c_str(), &st) != 0) return -1;
  std::string name = native;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  size_t slash = name.find_last_of('/');
  std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  return AttributesOf(st, GbkFromUtf8(last)) & 0x37;
}

}  // namespace lanzhou
