/*
 * Writes a whole buffer with write(), looping past short writes and EINTR; any other error or a
 * zero-byte write returns false.
 */
#include "runtime/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace lanzhou {

bool WriteAll(int fd, const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, next, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    next += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace lanzhou
