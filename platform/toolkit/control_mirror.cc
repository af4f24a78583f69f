/*
 * Keeps the copies of control values and the queue of appends under one mutex, keyed by window and
 * control name. QueueAppend changes a copy and the queue together, so a read sees an append at
 * once. The UI thread drains the queue with TakeAppends and rebuilds copies with StoreShownText.
 * has_appends_ tracks whether the queue is non-empty, so HasAppends can check without the lock.
 */
#include "platform/toolkit/control_mirror.h"

namespace lanzhou {

// The 0x01 byte ends the window part, so Key(window, "") is a prefix only of that window's keys:
// "win" does not match "win2".
std::string ControlMirror::Key(std::string_view window, std::string_view control) {
  std::string key;
  key.reserve(window.size() + control.size() + 1);
  key.append(window).push_back('\x01');
  key.append(control);
  return key;
}

void ControlMirror::StoreText(std::string_view window, std::string_view control, const Text& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  texts_[Key(window, control)] = text;
}

void ControlMirror::StoreFlag(std::string_view window, std::string_view control, bool value) {
  std::lock_guard<std::mutex> lock(mutex_);
  flags_[Key(window, control)] = value;
}

void ControlMirror::StoreShownText(std::string_view window, std::string_view control,
                                   const Text& shown) {
  std::lock_guard<std::mutex> lock(mutex_);
  Text text = shown;
  // The copy already holds the queued appends, which the widget gets only later; shown "ab" with
  // "c" queued gives "abc".
  for (const Append& a : appends_) {
    if (a.window == window && a.control == control) text += a.text;
  }
  texts_[Key(window, control)] = std::move(text);
}

void ControlMirror::ForgetWindow(std::string_view window) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string prefix = Key(window, "");
  auto of_window = [&](const auto& entry) { return entry.first.starts_with(prefix); };
  std::erase_if(texts_, of_window);
  std::erase_if(flags_, of_window);
  std::erase_if(appends_, [&](const Append& a) { return a.window == window; });
  // Other windows' appends may still be queued.
  has_appends_.store(!appends_.empty(), std::memory_order_release);
}

std::vector<ControlMirror::Append> ControlMirror::TakeAppends() {
  std::vector<Append> taken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping empties the queue, so the next QueueAppend reports first.
    taken.swap(appends_);
    has_appends_.store(false, std::memory_order_release);
  }
  return taken;
}

bool ControlMirror::ReadText(std::string_view window, std::string_view control, Text* text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = texts_.find(Key(window, control));
  if (it == texts_.end()) return false;
  *text = it->second;
  return true;
}

bool ControlMirror::ReadFlag(std::string_view window, std::string_view control, bool* value) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = flags_.find(Key(window, control));
  if (it == flags_.end()) return false;
  *value = it->second;
  return true;
}

bool ControlMirror::QueueAppend(std::string_view window, std::string_view control, const Text& text,
                                bool* first) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = texts_.find(Key(window, control));
  if (it == texts_.end()) return false;
  it->second += text;
  *first = appends_.empty();
  // Only the last entry is extended, so A to box 1, B to box 2, C to box 1 stay three entries in
  // order.
  if (!appends_.empty() && appends_.back().window == window && appends_.back().control == control) {
    appends_.back().text += text;
  } else {
    appends_.push_back({std::string(window), std::string(control), text});
  }
  has_appends_.store(true, std::memory_order_release);
  return true;
}

void Lifeline::Run() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Shares the mutex with Cut: Cut waits for this call, and afterwards run_ is empty.
  if (run_) run_();
}

void Lifeline::Cut() {
  std::lock_guard<std::mutex> lock(mutex_);
  run_ = nullptr;
}

}  // namespace lanzhou
