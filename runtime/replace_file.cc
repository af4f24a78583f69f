/*
 * Writes the bytes to a uniquely named temporary file in the target's folder, then renames it over
 * the target, so the target holds either its old content or all of the new.
 */
#include "runtime/replace_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "runtime/native_path.h"
#include "runtime/write_all.h"

namespace lanzhou {

bool ReplaceFileBytes(std::string_view path, const Bytes& bytes) {
  std::string target = NativePath(path);
  std::string temporary = target + ".XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool written = WriteAll(fd, bytes.data(), bytes.size()) && fchmod(fd, 0644) == 0;
  // Close runs even after a failed write, so the descriptor is never leaked; any failure unlinks
  // the temporary before returning false.
  written = close(fd) == 0 && written;
  if (written && rename(temporary.c_str(), target.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

}  // namespace lanzhou
