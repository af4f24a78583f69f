// Folder creation and removal, file copy, removal, reading and writing.
//
// A file whose owner may not write counts as read-only, as the platform's attribute does:
// RemoveFile, DeleteFolder, CopyFileTo and WriteFileBytes leave it alone even when the process
// runs as root and the system call would succeed.
#include "runtime/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "runtime/home_folder.h"
#include "runtime/native_path.h"
#include "runtime/write_all.h"

namespace lanzhou {
namespace {

bool IsReadOnly(const struct stat& st) {
  return !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// --- DeleteFolder -------------------------------------------------------------------------

std::string RealPath(const char* path) {
  if (path == nullptr || *path == 0) return std::string();
  char* real = realpath(path, nullptr);
  if (real == nullptr) return std::string();
  std::string out(real);
  free(real);
  return out;
}

// Folders that DeleteFolder never empties: the file-system root and the user's home folder
// (from $HOME and from the password database), resolved.
std::vector<std::string> ProtectedFolders() {
  std::vector<std::string> out = {"/"};
  for (const std::string& home : {HomeFromEnvironment(), HomeFromPasswordDatabase()}) {
    std::string real = RealPath(home.c_str());
    if (!real.empty()) out.push_back(real);
  }
  return out;
}

bool IsProtected(const std::string& real, const std::vector<std::string>& protected_folders) {
  return std::find(protected_folders.begin(), protected_folders.end(), real) !=
         protected_folders.end();
}

bool IsDriveForm(std::string_view path) {
  auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() < 2 || path.size() > 3 || !is_letter(path[0]) || path[1] != ':') return false;
  return path.size() == 2 || path[2] == '\\' || path[2] == '/';
}

// Empties the open folder `fd` whose resolved path is `real`. Descends only through real
// folders (never links), removes every entry it may, and leaves read-only files, the folders
// holding them and protected folders in place.
void EmptyFolderAt(int fd, const std::string& real, const std::vector<std::string>& guard) {
  int listing_fd = dup(fd);
  if (listing_fd < 0) return;
  DIR* dir = fdopendir(listing_fd);
  if (dir == nullptr) {
    close(listing_fd);
    return;
  }
  std::vector<std::string> children;
  while (struct dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    if (name != "." && name != "..") children.push_back(name);
  }
  closedir(dir);
  for (const std::string& child : children) {
    struct stat st;
    if (fstatat(fd, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      std::string child_real = real == "/" ? "/" + child : real + "/" + child;
      if (IsProtected(child_real, guard)) continue;
      Fd child_fd(openat(fd, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child_fd.ok()) continue;
      EmptyFolderAt(child_fd.get(), child_real, guard);
      unlinkat(fd, child.c_str(), AT_REMOVEDIR);
    } else if (!IsReadOnly(st)) {
      unlinkat(fd, child.c_str(), 0);
    }
  }
}

// --- CopyFileTo ---------------------------------------------------------------------------

// Copies the rest of `in` to `out`: copy_file_range where the kernel offers it, else sendfile,
// else plain reads and writes.
bool CopyContent(int in, int out, off_t size) {
  off_t done = 0;
  bool kernel_copy = true;
  while (kernel_copy && done < size) {
    ssize_t n = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(size - done), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0 || done > 0 ||
          !(errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        break;  // the file shrank, or a real error: the read loop below settles it
      }
      kernel_copy = false;
      break;
    }
    done += n;
  }
  while (done < size) {
    ssize_t n = sendfile(out, in, nullptr, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  if (done == size) return true;
  // Whatever is left (no kernel copy at all, or a file that changed meanwhile) goes by read
  // and write.
  std::vector<uint8_t> buffer(1 << 17);
  for (;;) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(out, buffer.data(), static_cast<size_t>(n))) return false;
  }
}

}  // namespace

bool CreateFolder(std::string_view path) {
  std::string native = NativePath(path);
  return !native.empty() && mkdir(native.c_str(), 0777) == 0;
}

bool DeleteFolder(std::string_view path) {
  size_t start = path.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  path.remove_prefix(start);
  if (IsDriveForm(path)) return false;
  std::string native = NativePath(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  // The folder itself must be a real folder: a link is neither followed nor removed.
  struct stat st;
  if (lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::string real = RealPath(native.c_str());
  std::vector<std::string> guard = ProtectedFolders();
  if (real.empty() || IsProtected(real, guard)) return false;
  Fd fd(open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) return false;
  EmptyFolderAt(fd.get(), real, guard);
  return rmdir(native.c_str()) == 0;
}

bool CopyFileTo(std::string_view source, std::string_view target, CopyMode copy_mode) {
  std::string from = NativePath(source);
  std::string to = NativePath(target);
  // A link is not followed and a FIFO or device is not waited for: only a regular file that
  // stands at the source path itself is read.
  Fd in(open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat src;
  if (!in.ok() || fstat(in.get(), &src) != 0 || !S_ISREG(src.st_mode)) return false;
  mode_t mode = src.st_mode & 07777;
  if (copy_mode == CopyMode::kWritableCopy) mode |= S_IWUSR;
  // Opened without truncation first: the target is only cut once it is known to be neither
  // the source itself (a copy onto itself would lose the content) nor read-only (the platform
  // refuses to overwrite those, even for an administrator).
  Fd out(open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, mode | S_IWUSR));
  struct stat dst;
  if (!out.ok() || fstat(out.get(), &dst) != 0 || !S_ISREG(dst.st_mode)) return false;
  if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return false;
  if (IsReadOnly(dst) || (dst.st_size > 0 && ftruncate(out.get(), 0) != 0)) return false;
  // From here on the target is being rewritten: a copy that does not end whole (a full disk, a
  // file-size limit) removes it rather than leave a part that would pass for the file.
  bool copied = CopyContent(in.get(), out.get(), src.st_size);
  // Keep the mode bits (an existing target, or the umask, may have given others) and the time
  // of the last change, as the platform's copy does.
  copied = copied && ((dst.st_mode & 07777) == mode || fchmod(out.get(), mode) == 0);
  if (copied) {
    struct timespec times[2] = {src.st_atim, src.st_mtim};
    futimens(out.get(), times);
  }
  copied = close(out.Release()) == 0 && copied;
  if (!copied) unlink(to.c_str());
  return copied;
}

bool IsRegularFile(std::string_view path) {
  struct stat st;
  return lstat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsRealFolder(std::string_view path) {
  std::string native = NativePath(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  struct stat st;
  return !native.empty() && lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(std::string_view path) {
  std::string native = NativePath(path);
  struct stat st;
  if (lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || IsReadOnly(st)) return false;
  return unlink(native.c_str()) == 0;
}

Bytes ReadFileBytes(std::string_view path) {
  std::string native = NativePath(path);
  Fd fd(open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (!fd.ok() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Bytes();
  Bytes bytes;
  // One byte more than the size, so that the read which meets the end of the file needs no
  // reallocation of what was read.
  bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t done = 0;
  for (;;) {
    if (done == bytes.size()) bytes.resize(bytes.size() + 65536);  // the file may have grown
    ssize_t n = read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Bytes();
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

bool WriteFileBytes(std::string_view path, const Bytes& bytes) {
  std::string native = NativePath(path);
  struct stat st;
  if (stat(native.c_str(), &st) == 0 && IsReadOnly(st)) return false;
  Fd fd(open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.ok()) return false;
  bool written = WriteAll(fd.get(), bytes.data(), bytes.size());
  written = close(fd.Release()) == 0 && written;
  if (!written) unlink(native.c_str());  // never left in part
  return written;
}

}  // namespace lanzhou
