// pasco.exe PATH: writes the cache listing of the index file PATH to standard output. The
// reader lives in the runtime library cygwin1.dll, loaded from this program's own folder;
// without it the program stops with a message and writes no listing.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/dumper/dumper_library.h"
#include "runtime/executable_folder.h"

namespace {

constexpr const char* kLibraryName = "cygwin1.dll";
constexpr const char* kUsage =
    "Usage: pasco.exe PATH\r\n"
    "  Lists the records of the browser cache index file PATH (index.dat) as\r\n"
    "  TAB-separated lines: TYPE, URL, MODIFIED TIME, ACCESS TIME, FILENAME,\r\n"
    "  DIRECTORY and HTTP HEADERS.\r\n";

// The library lies beside the program; without /proc it is looked for in the current folder.
std::string OwnFolder() {
  std::string folder = lanzhou::ExecutableFolder();
  return folder.empty() ? "." : folder;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string library = OwnFolder() + "/" + kLibraryName;
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto dump =
      handle ? reinterpret_cast<DumpIndexFunction>(dlsym(handle, kDumpIndexSymbol)) : nullptr;
  if (dump == nullptr) {
    std::fprintf(stderr,
                 "pasco.exe: cannot start: the runtime library %s is missing or damaged (%s)\n",
                 kLibraryName, dlerror());
    return 127;
  }
  if (argc != 2) {
    std::fputs(kUsage, stdout);
    return 2;
  }
  const int status = dump(argv[1], STDOUT_FILENO);
  if (status == 1) std::fputs(kUsage, stdout);
  return status;
}
