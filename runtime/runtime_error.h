// The system's one fatal failure.
#ifndef RUNTIME_RUNTIME_ERROR_H_
#define RUNTIME_RUNTIME_ERROR_H_

#include <functional>

#include "runtime/text.h"

namespace lanzhou {

// Composes the runtime error text ("运行时出错!" with the code when not 0 and the message when
// not empty), shows it through the sink and ends the process with exit code -1.
[[noreturn]] void ReportRuntimeError(int code, std::string_view message);

// The text composed by ReportRuntimeError, in GBK.
Text RuntimeErrorText(int code, std::string_view message);

// Shows the composed text (GBK) and returns when the user has seen it. The default writes it
// to standard error in UTF-8; the window toolkit installs a message box.
using RuntimeErrorSink = std::function<void(const Text& gbk_text)>;
void SetRuntimeErrorSink(RuntimeErrorSink sink);

}  // namespace lanzhou

#endif  // RUNTIME_RUNTIME_ERROR_H_
