// What a thread other than the UI thread reads of the windows without waiting for it, and the
// appends it posts without waiting.
//
// The UI thread keeps a copy of every value another thread reads while a run works: the text
// of each edit box and the selection of each check box and radio button. It stores a value
// whenever it changes: when a window is loaded, by a Set call, and by the user (typing,
// clicking). A read from another thread takes the copy under a lock, so a value the UI thread
// has changed is what the next read sees.
//
// An append from another thread is queued in order and added to the copy at once; the UI
// thread makes the queued appends before it does anything else, in one widget update for a
// run of appends to one box. So a read from any thread sees every append made before it.
#ifndef PLATFORM_TOOLKIT_CONTROL_MIRROR_H_
#define PLATFORM_TOOLKIT_CONTROL_MIRROR_H_

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/text.h"

namespace lanzhou {

class ControlMirror {
 public:
  struct Append {
    std::string window;
    std::string control;
    Text text;
  };

  // ---- UI thread
  void StoreText(std::string_view window, std::string_view control, const Text& text);
  void StoreFlag(std::string_view window, std::string_view control, bool value);
  // What an edit box shows after the user changed it: the copy becomes `shown` followed by the
  // appends still queued for that box.
  void StoreShownText(std::string_view window, std::string_view control, const Text& shown);
  // The window is gone: its copies and its queued appends with it.
  void ForgetWindow(std::string_view window);
  // Takes the queued appends, in order, those in a row to one control joined into one.
  std::vector<Append> TakeAppends();
  bool HasAppends() const { return has_appends_.load(std::memory_order_acquire); }

  // ---- Any thread
  // The copy of a text or a flag; false when none is kept (no such control, or not one whose
  // value is copied): the caller then asks the UI thread.
  bool ReadText(std::string_view window, std::string_view control, Text* text) const;
  bool ReadFlag(std::string_view window, std::string_view control, bool* value) const;
  // Queues an append to an edit box whose text is copied, and adds it to the copy; false
  // (nothing queued) when none is kept. `first` is set when the queue was empty: the caller
  // then has the UI thread take the queue.
  bool QueueAppend(std::string_view window, std::string_view control, const Text& text,
                   bool* first);

 private:
  static std::string Key(std::string_view window, std::string_view control);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Text> texts_;
  std::unordered_map<std::string, bool> flags_;
  std::vector<Append> appends_;
  std::atomic<bool> has_appends_{false};
};

// A task posted to the UI thread that must not outlive its toolkit: Run calls the function
// until Cut, after which it does nothing. Cut waits for a Run in progress.
class Lifeline {
 public:
  explicit Lifeline(std::function<void()> run) : run_(std::move(run)) {}
  void Run();
  void Cut();

 private:
  std::mutex mutex_;
  std::function<void()> run_;
};

}  // namespace lanzhou

#endif  // PLATFORM_TOOLKIT_CONTROL_MIRROR_H_
