#include "runtime/window_owner.h"

#include <atomic>

namespace lanzhou {
namespace {

// Read on every call and written at a program's start, possibly while a thread of a test
// harness reads it: atomic, so neither sees half a pointer.
std::atomic<WindowOwnerLookup> installed_lookup{nullptr};

}  // namespace

void SetWindowOwnerLookup(WindowOwnerLookup lookup) { installed_lookup.store(lookup); }

int FindWindowOwner(std::string_view title) {
  WindowOwnerLookup lookup = installed_lookup.load();
  return lookup == nullptr ? 0 : lookup(title);
}

}  // namespace lanzhou
