// The web browser control: a WebKitGTK web view that writes every resource it loads into the
// browser cache, for a window of the toolkit to host.
//
//   RecordingBrowser::Options options;              // the user's cache, recording on
//   auto browser = RecordingBrowser::Create(options);
//   browser->OnTitleChanged([&](const std::string& t) { SetCaption(t); });
//   browser->OnStatusTextChanged([&](const std::string& s) { SetPane(1, s); });
//   browser->OnStoreFailed([&](const StoreFailure& f) { SetPane(1, f.address + ...); });
//   gtk_container_add(container, browser->widget());
//   browser->Navigate("http://www.example.com/");
//   ...                                          // the user browses
//   browser->FinishStores();                     // before the window's widgets are destroyed
//   browser.reset();
//
// Every response to a GET of an http or https address that arrives whole and successful
// (main frames, sub-frames and sub-resources) becomes a URL record with its body, and a
// redirect of a GET becomes a redirect record (store_policy.h says what is left out). The
// bodies are written on a worker thread, so a large one never holds up the window, and the
// cache is held only while there is something to write (cache_store_queue.h).
//
// The engine keeps its own memory and disk caches (the document-browser cache model), its
// cookies and its other data in a folder of this view's own (engine_folder.h) that starts
// empty and is removed with the view (what the engine still writes there afterwards goes when a
// later view starts): they last while the view lives, a new view starts with none, and whatever the
// engine's caches serve was loaded from the server earlier in this view and recorded then. The
// caches stay on because without a memory cache the engine loads a preloaded resource twice and no
// longer has the body of most responses when asked for it, so each would have to be fetched again.
// Pages are not kept whole for going back and forth (the page cache is off): going back loads the
// page again, through those caches.
//
// The view is silent: script dialogs (alert, confirm, prompt, print), permission requests and
// notifications are answered without showing anything. A link that asks for a new window
// opens in this view, so that what it shows is recorded too.
//
// Texts are UTF-8. Threads: create, use and destroy on the UI thread (the thread of the GTK
// main loop); every callback runs on it.
#ifndef PLATFORM_BROWSER_RECORDING_BROWSER_H_
#define PLATFORM_BROWSER_RECORDING_BROWSER_H_

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/browser/cache_store_queue.h"
#include "platform/browser/refetch_timeout.h"

typedef struct _GtkWidget GtkWidget;

namespace lanzhou {

class BrowserSession;

class RecordingBrowser {
 public:
  struct Options {
    // The cache's content folder; empty for the user's cache (CacheLocation()).
    std::filesystem::path cache_folder;
    // False: browse without writing the cache (to compare load times).
    bool record = true;
    // How long a store waits for another program that holds the cache to let it go before it
    // fails (the browsers of this process take turns at one writer).
    std::chrono::milliseconds lock_wait = std::chrono::seconds(30);
    // How long the cache stays held after the last store, for the next one (a cache that no
    // other program writes); 0: it goes at once.
    std::chrono::milliseconds cache_idle_hold{0};
    // How long FinishStores waits for bodies that are being fetched again and for the loads it
    // stopped (refetch_timeout.h).
    std::chrono::milliseconds refetch_wait = kCloseWait;
    // The engine session to load through (browser_session.h): views given the same one share
    // cookies and the engine's caches. Null: a session of the view's own, as described above.
    std::shared_ptr<BrowserSession> session;
  };

  // Null when the engine cannot start; the cache not opening is no reason (see cache_error).
  static std::unique_ptr<RecordingBrowser> Create(const Options& options);
  ~RecordingBrowser();  // FinishStores(), then releases the engine, its data and the cache
  RecordingBrowser(const RecordingBrowser&) = delete;
  RecordingBrowser& operator=(const RecordingBrowser&) = delete;

  // The WebKitWebView, for the host to pack; the RecordingBrowser keeps a reference of its own.
  GtkWidget* widget() const;

  // Starts loading `address` (setting the address property).
  void Navigate(const std::string& address);
  // The page's address; empty before the first navigation.
  std::string address() const;
  // The title of the page shown; empty when it has none.
  const std::string& title() const { return title_; }
  // The status bar text: the link under the pointer, else how the load is going.
  const std::string& status_text() const { return status_text_; }

  // Called after the title or the status text changed, with the new text.
  void OnTitleChanged(std::function<void(const std::string&)> handler);
  void OnStatusTextChanged(std::function<void(const std::string&)> handler);
  // Called when a page starts loading and when it has finished (or failed), with its address.
  void OnLoadStarted(std::function<void(const std::string&)> handler);
  void OnLoadFinished(std::function<void(const std::string&)> handler);
  // Called for each response that should have been stored but was not (the cache is full,
  // locked or cannot be written, or the body could not be had). Without a handler the
  // failure goes to standard error.
  void OnStoreFailed(std::function<void(const StoreFailure&)> handler);

  // Why the cache could not be opened the last time a store needed it; empty when it opened
  // (or nothing was stored yet, or the browser does not record).
  std::string cache_error() const;

  // The page is loading (from its start to its end or failure).
  bool page_loading() const { return page_loading_; }
  // Resources (pages included) whose load has not ended.
  size_t resources_loading() const;
  // Whole responses not yet written into the cache (bodies still being fetched or queued).
  size_t stores_pending() const;
  // Records written and responses that failed to store, so far.
  size_t stores_done() const;
  size_t stores_failed() const;
  // Nothing loading and nothing left to store.
  bool idle() const { return !page_loading_ && resources_loading() == 0 && stores_pending() == 0; }

  // Stops loading and waits, serving the main loop, until the responses that arrived whole
  // are written; the cache is free afterwards. The wait is bounded: bodies still being fetched
  // again, and the loads just stopped, get `refetch_wait` (by default 2 s, kCloseWait), and the
  // queue's writes then get 5 s (a page's resources take well under one on a local disk; the
  // rest is room for a slow disk or another writer of the cache). A response that did not make it
  // in time is not written and is reported through OnStoreFailed, as is each load of a resource
  // that would have been stored and was cut off by the stop (a long poll, a body that
  // trickles), and every failure reported meanwhile. Loads the page starts from then on are not
  // followed. Callbacks run during the wait, so the host must still be able to take them. Call it
  // while the view's widget still exists; later calls do nothing.
  void FinishStores();

 private:
  struct Engine;
  RecordingBrowser() = default;
  bool Start(const Options& options);
  void SetStatusText(std::string text);
  void UpdateStatus();
  void ReportFailure(const StoreFailure& failure);
  friend struct BrowserSignalHandlers;

  std::unique_ptr<Engine> engine_;
  std::string title_;
  std::string status_text_;
  std::string hovered_link_;
  std::string load_status_;
  bool page_loading_ = false;
  bool finished_ = false;
  std::chrono::milliseconds refetch_wait_{0};
  size_t failures_reported_ = 0;
  // Tasks the cache worker has posted to the UI thread that have not run yet.
  std::shared_ptr<std::atomic<int>> posted_ = std::make_shared<std::atomic<int>>(0);
  std::function<void(const std::string&)> on_title_;
  std::function<void(const std::string&)> on_status_;
  std::function<void(const StoreFailure&)> on_store_failed_;
  std::function<void(const std::string&)> on_load_started_;
  std::function<void(const std::string&)> on_load_finished_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_RECORDING_BROWSER_H_
