// The browser control's own status texts (UTF-8). They belong to the control, not to the
// program's windows, which show them as they come.
#ifndef PLATFORM_BROWSER_BROWSER_TEXTS_H_
#define PLATFORM_BROWSER_BROWSER_TEXTS_H_

#include <string>

#include "platform/browser/cache_store_queue.h"

namespace lanzhou {

inline constexpr const char* kBrowserDone = "完成";

// "正在打开 ADDRESS (NN%)" while a page loads.
std::string LoadingStatusText(const std::string& address, int percent);
// "无法打开 ADDRESS: REASON" when a page cannot be loaded.
std::string LoadFailedStatusText(const std::string& address, const std::string& reason);
// "未能保存到缓存: ADDRESS (REASON)" for a response that could not be stored.
std::string StoreFailureText(const StoreFailure& failure);

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_BROWSER_TEXTS_H_
