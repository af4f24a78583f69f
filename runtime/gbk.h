// Conversions between the system code page GBK and UTF-8, used only at the boundaries:
// file-system calls, widgets, the clipboard, standard output.
#ifndef RUNTIME_GBK_H_
#define RUNTIME_GBK_H_

#include <string>
#include <string_view>

#include "runtime/text.h"

namespace lanzhou {

// Bytes that have no counterpart are replaced by '?'.
Text GbkFromUtf8(std::string_view utf8);
std::string Utf8FromGbk(std::string_view gbk);

// True when `utf8` converts to GBK and back without change.
bool ConvertsLosslessly(std::string_view utf8);

}  // namespace lanzhou

#endif  // RUNTIME_GBK_H_
