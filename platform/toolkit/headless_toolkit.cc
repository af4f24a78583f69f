#include "platform/toolkit/headless_toolkit.h"

#include <tuple>

#include "runtime/runtime_error.h"
#include "runtime/system_texts.h"

namespace lanzhou {

void HeadlessToolkit::SetObserver(Observer observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

bool HeadlessToolkit::LoadWindow(const WindowLayout& layout) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (windows_.count(layout.name) != 0) return false;
  Window window;
  Control& itself = window[std::string(kWindowItself)];
  itself.text = layout.caption;
  for (const ControlLayout& row : layout.controls) {
    // A parent must be an earlier row, so the table can be built top-down by any backend.
    bool parent_known = row.parent.empty() || window.count(row.parent) != 0;
    if (row.name.empty() || window.count(row.name) != 0 || !parent_known) return false;
    window[row.name] = Control{row.kind,    row.parent,   row.text, row.disabled,
                               row.visible, row.selected, row.left, row.top};
  }
  windows_.emplace(layout.name, std::move(window));
  return true;
}

void HeadlessToolkit::UnloadWindow(std::string_view window) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(window);
  if (it != windows_.end()) windows_.erase(it);
}

bool HeadlessToolkit::IsLoaded(std::string_view window) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return windows_.find(window) != windows_.end();
}

bool HeadlessToolkit::HasControl(std::string_view window, std::string_view control) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(window);
  return it != windows_.end() && it->second.find(control) != it->second.end();
}

HeadlessToolkit::Control& HeadlessToolkit::Find(std::string_view window, std::string_view control) {
  auto w = windows_.find(window);
  if (w != windows_.end()) {
    auto c = w->second.find(control);
    if (c != w->second.end()) return c->second;
  }
  ReportRuntimeError(0, texts::kErrWindowNotLoaded);
}

void HeadlessToolkit::Notify(PropertyChange change) {
  if (observer_) observer_(change);
}

Text HeadlessToolkit::GetText(std::string_view window, std::string_view control, Property) {
  std::lock_guard<std::mutex> lock(mutex_);
  return Find(window, control).text;
}

void HeadlessToolkit::SetText(std::string_view window, std::string_view control, Property p,
                              const Text& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  Find(window, control).text = value;
  Notify({std::string(window), std::string(control), p, value, false, 0});
}

bool HeadlessToolkit::GetFlag(std::string_view window, std::string_view control, Property p) {
  std::lock_guard<std::mutex> lock(mutex_);
  Control& c = Find(window, control);
  if (p == Property::kDisabled) return c.disabled;
  if (p == Property::kVisible) return c.visible;
  return c.selected;
}

void HeadlessToolkit::SetFlag(std::string_view window, std::string_view control, Property p,
                              bool value) {
  std::lock_guard<std::mutex> lock(mutex_);
  Control& c = Find(window, control);
  if (p == Property::kDisabled) {
    c.disabled = value;
  } else if (p == Property::kVisible) {
    c.visible = value;
  } else {
    c.selected = value;
  }
  Notify({std::string(window), std::string(control), p, {}, false, value ? 1 : 0});
  if (p == Property::kSelected && value && c.kind == ControlKind::kRadioButton) {
    DeselectPartners(window, std::string(control));
  }
}

// Radio buttons that share a parent form one group: one selected at a time.
void HeadlessToolkit::DeselectPartners(std::string_view window, const std::string& control) {
  Window& w = windows_.find(window)->second;
  const std::string parent = w[control].parent;
  for (auto& [name, c] : w) {
    if (name == control || c.kind != ControlKind::kRadioButton || c.parent != parent) continue;
    if (!c.selected) continue;
    c.selected = false;
    Notify({std::string(window), name, Property::kSelected, {}, false, 0});
  }
}

int HeadlessToolkit::GetPosition(std::string_view window, std::string_view control, Property p) {
  std::lock_guard<std::mutex> lock(mutex_);
  Control& c = Find(window, control);
  return p == Property::kLeft ? c.left : c.top;
}

void HeadlessToolkit::SetPosition(std::string_view window, std::string_view control, Property p,
                                  int value) {
  std::lock_guard<std::mutex> lock(mutex_);
  Control& c = Find(window, control);
  (p == Property::kLeft ? c.left : c.top) = value;
  Notify({std::string(window), std::string(control), p, {}, false, value});
}

void HeadlessToolkit::AppendText(std::string_view window, std::string_view control,
                                 const Text& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  Find(window, control).text += text;
  Notify({std::string(window), std::string(control), Property::kText, text, true, 0});
}

void HeadlessToolkit::Bind(std::string_view window, std::string_view control, Event event,
                           Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handlers_[{std::string(window), std::string(control), event}] = std::move(handler);
}

void HeadlessToolkit::Raise(std::string_view window, std::string_view control, Event event) {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (event == Event::kClicked && Find(window, control).disabled) return;
    auto it = handlers_.find({std::string(window), std::string(control), event});
    if (it == handlers_.end()) return;
    handler = it->second;
  }
  // Outside the lock: a handler works through the toolkit itself.
  handler();
}

}  // namespace lanzhou
