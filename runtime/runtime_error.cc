/*
 * Composes the GBK runtime error text, passes it to a replaceable sink and ends the process. One
 * mutex guards swapping and reading the sink; by default it writes UTF-8 to standard error.
 */
#include "runtime/runtime_error.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "runtime/gbk.h"
#include "runtime/system_texts.h"

namespace lanzhou {
namespace {

std::mutex sink_mutex;

void WriteToStandardError(const Text& gbk_text) {
  std::string utf8 = Utf8FromGbk(gbk_text);
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

RuntimeErrorSink& Sink() {
  static RuntimeErrorSink sink = WriteToStandardError;
  return sink;
}

}  // namespace

Text RuntimeErrorText(int code, std::string_view message) {
  Text text = texts::kRuntimeErrorHead;
  if (code != 0) {
    text += ConcatText(
        {texts::kErrorCodeLabel, std::to_string(code), texts::kLineEnd, texts::kLineEnd});
  }
  if (!message.empty()) text += ConcatText({texts::kErrorMessageLabel, message, texts::kLineEnd});
  return text;
}

void SetRuntimeErrorSink(RuntimeErrorSink sink) {
  std::lock_guard<std::mutex> lock(sink_mutex);
  // An empty sink restores the standard-error writer, so the sink called later is never empty.
  Sink() = sink ? std::move(sink) : WriteToStandardError;
}

void ReportRuntimeError(int code, std::string_view message) {
  Text text = RuntimeErrorText(code, message);
  // The sink is copied under the lock and called outside it, so a sink that waits for the user
  // does not keep SetRuntimeErrorSink waiting on other threads.
  RuntimeErrorSink sink;
  {
    std::lock_guard<std::mutex> lock(sink_mutex);
    sink = Sink();
  }
  sink(text);
  // The process ends at once: no destructors, no other thread gets to run more of the program.
  _exit(-1);
}

}  // namespace lanzhou
