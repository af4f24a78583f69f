// The interface of the dumper's runtime library cygwin1.dll, which pasco.exe loads with
// dlopen from its own folder and calls through this one C entry point.
#ifndef PLATFORM_DUMPER_DUMPER_LIBRARY_H_
#define PLATFORM_DUMPER_DUMPER_LIBRARY_H_

extern "C" {

// Writes the cache listing of the index file `path` to the file descriptor `out`. `path` is
// taken as a native path or, when no file stands there, as a platform path (GBK, "\"
// separators). It is echoed as given on the "History File: " line. Returns 0 when the file
// was listed, 1 when it cannot be opened or is not a cache index (the listing then ends with
// the error line), 2 when writing to `out` failed.
int lanzhou_dump_index(const char* path, int out);
}

inline constexpr const char* kDumpIndexSymbol = "lanzhou_dump_index";
using DumpIndexFunction = int (*)(const char*, int);

#endif  // PLATFORM_DUMPER_DUMPER_LIBRARY_H_
