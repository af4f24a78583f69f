// Writing a whole buffer to a descriptor: the one loop every writer of files, pipes and
// standard output goes through.
#ifndef RUNTIME_WRITE_ALL_H_
#define RUNTIME_WRITE_ALL_H_

#include <cstddef>

namespace lanzhou {

// Writes `size` bytes from `data` to descriptor `fd`, going on after short writes and after
// EINTR. False when a write fails or writes nothing; errno then tells why. A descriptor opened
// with O_NONBLOCK may give EAGAIN, which is a failure here too.
bool WriteAll(int fd, const void* data, size_t size);

}  // namespace lanzhou

#endif  // RUNTIME_WRITE_ALL_H_
