// The skin library: a shared object of its own, which the program carries as bytes and loads
// from memory. It applies a skin (a GTK style sheet) to every window of the program.
#ifndef PLATFORM_SKIN_SKIN_LIBRARY_H_
#define PLATFORM_SKIN_SKIN_LIBRARY_H_

#include <cstdint>

extern "C" {

// Applies `length` bytes of skin at `skin` (a GTK CSS style sheet in UTF-8) to every window of
// the program, present and future, above the theme. The four further parameters are reserved
// and must be 0. Gives 1 when the skin is applied; 0 when there is no display (no windows to
// skin), the data is empty or null, or the style sheet holds an error (nothing is applied then).
// Call on the thread that runs the windows.
int SkinH_AttachRes(const std::uint8_t* skin, std::uint32_t length, const char* reserved_key,
                    int reserved_1, int reserved_2, int reserved_3);

// The function type, for the caller that finds the export by name.
using SkinAttachFunction = int (*)(const std::uint8_t*, std::uint32_t, const char*, int, int, int);
}

#endif  // PLATFORM_SKIN_SKIN_LIBRARY_H_
