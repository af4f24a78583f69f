#include "frame/memory_module.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace lanzhou {

namespace {

// Writes all of `bytes` to `fd`; false on a failed or stalled write.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written <= 0) return false;
    bytes = bytes.subspan(size_t(written));
  }
  return true;
}

// Maps a shared library from an anonymous memory file; null when it cannot be done.
void* MapFromMemory(std::span<const std::uint8_t> image) {
  int fd = memfd_create("lanzhou-module", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  void* handle = nullptr;
  if (WriteAll(fd, image)) {
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    // Symbols stay local to the module: it is reached through FindExport only.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  close(fd);
  return handle;
}

}  // namespace

MemoryModule::~MemoryModule() { Unload(); }

MemoryModule::Handle MemoryModule::LoadFromMemory(std::span<const std::uint8_t> image) {
  if (image.empty()) return nullptr;
  if (handle_ != nullptr) {
    bool same = std::equal(image.begin(), image.end(), image_.begin(), image_.end());
    return same ? handle_ : nullptr;
  }
  image_.assign(image.begin(), image.end());
  handle_ = MapFromMemory(image);
  if (handle_ == nullptr) image_.clear();
  return handle_;
}

void* MemoryModule::FindExport(std::string_view name) const {
  if (handle_ == nullptr || name.empty()) return nullptr;
  return dlsym(handle_, std::string(name).c_str());
}

void MemoryModule::Unload() {
  if (handle_ == nullptr) return;
  dlclose(handle_);
  handle_ = nullptr;
  image_.clear();
}

}  // namespace lanzhou
