// The in-memory module object (内存DLL类): loads one shared library from a block of bytes in
// memory, without writing a file anywhere, and finds its exports by name. The program keeps one
// instance from start to exit for the skin library.
//
// The bytes are copied into an anonymous memory file (memfd_create), which the dynamic loader
// opens through /proc/self/fd; the descriptor is closed once the library is mapped, so no name
// of it stands in any folder. UI thread only: not safe to share between threads.
#ifndef FRAME_MEMORY_MODULE_H_
#define FRAME_MEMORY_MODULE_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/text.h"

namespace lanzhou {

class MemoryModule {
 public:
  using Handle = void*;

  MemoryModule() = default;
  // Unloads the module, as Unload.
  ~MemoryModule();
  MemoryModule(const MemoryModule&) = delete;
  MemoryModule& operator=(const MemoryModule&) = delete;

  // Maps the library whose image `image` holds and gives its handle, or null: for an empty
  // image, for one that cannot be mapped, and when a module of other bytes is loaded already
  // (only one module at a time). A module of the same bytes loaded already gives its handle.
  Handle LoadFromMemory(std::span<const std::uint8_t> image);

  // The address of the export `name`, or null: when no module is loaded, for an empty name
  // and for a name the module does not export.
  void* FindExport(std::string_view name) const;

  // Releases the loaded module, if any, and forgets its image.
  void Unload();

  Handle handle() const { return handle_; }

 private:
  Bytes image_;
  Handle handle_ = nullptr;
};

}  // namespace lanzhou

#endif  // FRAME_MEMORY_MODULE_H_
