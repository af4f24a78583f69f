// Platform paths ("\" separators, GBK) to native paths ("/" separators, UTF-8), and the run
// directory.
#include "runtime/native_path.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <mutex>

#include "runtime/executable_folder.h"
#include "runtime/gbk.h"

namespace lanzhou {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool EndsWithSeparator(std::string_view text) {
  Text last = LastCharacter(text);
  return last.size() == 1 && IsSeparator(last[0]);
}

// The path with every separator outside a two-byte character made `sep`, runs collapsed to
// one. It steps by GBK characters, so a trailing byte 0x5C stays part of its character.
std::string WithSeparators(std::string_view path, char sep) {
  std::string out;
  out.reserve(path.size());
  bool after_separator = false;
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (IsSeparator(c)) {
      if (!after_separator) out += sep;
      after_separator = true;
      continue;
    }
    after_separator = false;
    // A whole character is copied as it is; a cut-off lead byte alone.
    size_t length = GbkStep(path, i);
    out.append(path.substr(i, length));
    i += length - 1;
  }
  return out;
}

// No trailing separator, as the executable's folder has none; a bare root keeps its one.
Text WithoutTrailingSeparator(Text path) {
  if (path.size() > 1 && EndsWithSeparator(path)) path.pop_back();
  return path;
}

std::mutex run_directory_mutex;
Text* run_directory = nullptr;  // guarded by run_directory_mutex; set once, never freed

}  // namespace

std::string NativePath(std::string_view path) {
  std::string slashed = WithSeparators(path, '/');
  return Utf8FromGbk(slashed);
}

Text PlatformPath(std::string_view native) {
  return WithoutTrailingSeparator(WithSeparators(GbkFromUtf8(native), '\\'));
}

bool CarriesAsPlatformPath(std::string_view native) {
  return native.find('\\') == std::string_view::npos && ConvertsLosslessly(native);
}

bool ExecutableFolderIsUsable() {
  std::string folder = ExecutableFolder();
  return !folder.empty() && CarriesAsPlatformPath(folder);
}

Text RunDirectory() {
  std::lock_guard<std::mutex> lock(run_directory_mutex);
  if (run_directory == nullptr) run_directory = new Text(PlatformPath(ExecutableFolder()));
  return *run_directory;
}

void SetRunDirectory(std::string_view dir) {
  Text platform = WithoutTrailingSeparator(WithSeparators(dir, '\\'));
  std::lock_guard<std::mutex> lock(run_directory_mutex);
  if (run_directory == nullptr) {
    run_directory = new Text(platform);
  } else {
    *run_directory = platform;
  }
}

}  // namespace lanzhou
