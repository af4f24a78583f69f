// The two toolkit backends as the contract suite drives them: each makes its toolkit, waits
// for a state while the UI thread goes on serving, answers message boxes as a user does and
// reads the clipboard back. The suite is typed over these, so every case runs on both.
#ifndef TESTS_PLATFORM_TOOLKIT_TOOLKIT_BACKENDS_H_
#define TESTS_PLATFORM_TOOLKIT_TOOLKIT_BACKENDS_H_

#include <functional>
#include <memory>
#include <string>

#include "platform/toolkit/toolkit.h"

namespace lanzhou {

class GtkToolkit;
class HeadlessToolkit;

namespace testing {

// Called on the UI thread with the text of each message box; the box is closed when it
// returns.
using MessageAnswer = std::function<void(const Text& text)>;

// The property store on a UI thread of its own: the test thread is another thread.
class HeadlessBackend {
 public:
  HeadlessBackend();
  ~HeadlessBackend();
  static constexpr const char* kName = "Headless";
  // Always true: the store needs nothing from the machine.
  bool ok() const { return true; }
  std::string why() const { return {}; }
  Toolkit& toolkit();
  // Whether the test thread is the UI thread (it is not).
  static constexpr bool kTestThreadIsUiThread = false;
  // Waits until `done` holds; false when it still does not after a minute.
  bool WaitFor(const std::function<bool()>& done);
  void AnswerMessages(MessageAnswer answer);
  Text ClipboardText();

 private:
  std::unique_ptr<HeadlessToolkit> toolkit_;
};

// Real windows on the X server of the suite's own; the test thread is the UI thread. Message
// boxes (each checked to be modal) are closed by clicking their OK button; the runtime
// error's box is answered the same way, its text written to standard error first (as the
// headless runtime writes it there). The clipboard is read by another program, xclip.
class GtkBackend {
 public:
  GtkBackend();
  ~GtkBackend();
  static constexpr const char* kName = "Gtk";
  bool ok() const { return toolkit_ != nullptr; }
  std::string why() const { return why_; }
  Toolkit& toolkit();
  static constexpr bool kTestThreadIsUiThread = true;
  // Serves the UI thread's events until `done` holds; false after a minute.
  bool WaitFor(const std::function<bool()>& done);
  void AnswerMessages(MessageAnswer answer);
  Text ClipboardText();

 private:
  static int PollBoxes(void* self);
  std::string why_;
  std::unique_ptr<GtkToolkit> toolkit_;
  MessageAnswer answer_;
  unsigned poll_ = 0;
};

// Names the typed cases by backend.
struct BackendName {
  template <typename Backend>
  static std::string GetName(int) {
    return Backend::kName;
  }
};

}  // namespace testing
}  // namespace lanzhou

#endif  // TESTS_PLATFORM_TOOLKIT_TOOLKIT_BACKENDS_H_
