// Reading and writing a file piece by piece, for contents that need not be held whole.
//
// Paths are platform paths, as for the other file primitives. Failures are reported through
// results only.
#ifndef RUNTIME_FILE_STREAM_H_
#define RUNTIME_FILE_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lanzhou {

// Opens for reading only a regular file that stands at the path itself: a symbolic link there
// is not followed, and a FIFO or a device is refused without waiting for a writer. The
// descriptor (close-on-exec), or -1.
int OpenRegularFileForReading(std::string_view path);

// A regular file opened for reading.
class FileReader {
 public:
  // Opens the file as OpenRegularFileForReading does.
  explicit FileReader(std::string_view path);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  bool ok() const { return fd_ >= 0; }
  // Reads up to `size` bytes into `data`: how many were read, 0 at the end of the file, -1 on
  // a read error or when the file is not open.
  long Read(std::uint8_t* data, size_t size);

 private:
  int fd_ = -1;
};

// A file created or emptied for writing.
class FileWriter {
 public:
  // Creates the file, or empties an existing one; a read-only file is left alone (the writer
  // is then not ok), as WriteFileBytes does. The new file is writable by its owner.
  explicit FileWriter(std::string_view path);
  // Closes the file when Close() has not; a failure there is not reported.
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // The file is open and every write so far succeeded.
  bool ok() const { return fd_ >= 0 && !failed_; }
  // Appends the bytes; false (and not ok from then on) when they could not all be written,
  // as on a full disk. The file is then closed and removed: it is never left in part.
  bool Write(std::span<const std::uint8_t> bytes);
  // Closes the file: true when it was opened, every write succeeded and the close did too. A
  // close that fails removes the file too.
  bool Close();

 private:
  // Closes the descriptor and removes the file, after a failure.
  void Discard();

  std::string path_;  // native
  int fd_ = -1;
  bool failed_ = false;
};

}  // namespace lanzhou

#endif  // RUNTIME_FILE_STREAM_H_
