// The seam through which the program plugs a real web view into the GTK backend's browser
// controls, so that the toolkit itself links no browser engine.
#ifndef PLATFORM_TOOLKIT_BROWSER_VIEW_H_
#define PLATFORM_TOOLKIT_BROWSER_VIEW_H_

#include <functional>
#include <memory>

#include "platform/toolkit/window_layout.h"
#include "runtime/text.h"

struct _GtkWidget;

namespace lanzhou {

struct EventArgs;

// One web view inside one browser control. Created, called and deleted on the UI thread.
class BrowserControlView {
 public:
  virtual ~BrowserControlView() = default;
  // The widget the backend places where the control lies. The view keeps it alive until the
  // view is deleted; the backend deletes the view before it destroys the window.
  virtual _GtkWidget* Widget() = 0;
  // Starts loading `address` (GBK).
  virtual void Navigate(const Text& address) = 0;
  // The browser's status bar text and the page title (GBK).
  virtual Text StatusText() = 0;
  virtual Text Title() = 0;
};

// Called by a view on the UI thread with kTitleChanged, kStatusTextChanged, kLoadStarted,
// kLoadFinished or kCacheWriteFailed; the backend raises it as the control's event.
using BrowserEventSink = std::function<void(Event event, const EventArgs& args)>;
using BrowserFactory = std::function<std::unique_ptr<BrowserControlView>(BrowserEventSink sink)>;

}  // namespace lanzhou

#endif  // PLATFORM_TOOLKIT_BROWSER_VIEW_H_
