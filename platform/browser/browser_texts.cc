/*
 * Builds the browser control's status lines by joining fixed texts with the address, percent or
 * reason as given.
 */
#include "platform/browser/browser_texts.h"

namespace lanzhou {

std::string LoadingStatusText(const std::string& address, int percent) {
  // LoadingStatusText("x", 42) gives "正在打开 x (42%)".
  return "正在打开 " + address + " (" + std::to_string(percent) + "%)";
}

std::string LoadFailedStatusText(const std::string& address, const std::string& reason) {
  return "无法打开 " + address + ": " + reason;
}

std::string StoreFailureText(const StoreFailure& failure) {
  return "未能保存到缓存: " + failure.address + " (" + failure.reason + ")";
}

}  // namespace lanzhou
