// One browser engine session: the website data (cookies, local storage, the engine's memory and
// disk caches) in a folder of its own, and the web context that views load through. A view made
// with a session of its own starts with nothing and takes everything with it when it goes; views
// given the same session share its cookies and caches, as the tabs of one browser do.
//
//   auto session = BrowserSession::Create(&reason);
//   RecordingBrowser::Options options;
//   options.session = session;                 // both views: one login, one set of cookies
//   auto first = RecordingBrowser::Create(options), second = RecordingBrowser::Create(options);
//
// The data folder is an EngineFolder (engine_folder.h), held while the session lives and removed
// when the last holder lets the session go, after its views are gone (each view holds it); what
// the engine writes into it afterwards is removed when a later session starts.
//
// Threads: create and release on the UI thread.
#ifndef PLATFORM_BROWSER_BROWSER_SESSION_H_
#define PLATFORM_BROWSER_BROWSER_SESSION_H_

#include <filesystem>
#include <memory>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace lanzhou {

class EngineFolder;

class BrowserSession {
 public:
  // Where the engine keeps the session's website data: in the data folder, or in memory only
  // (nothing of it reaches the disk: no disk cache, no cookie file).
  enum class Storage { kFolder, kMemory };

  // Null, with a reason, when the data folder cannot be made.
  static std::shared_ptr<BrowserSession> Create(std::string* reason,
                                                Storage storage = Storage::kFolder);
  ~BrowserSession();  // releases the engine's objects, then removes the data folder
  BrowserSession(const BrowserSession&) = delete;
  BrowserSession& operator=(const BrowserSession&) = delete;

  // The context for the session's views; the session keeps its reference.
  WebKitWebContext* context() const { return context_; }
  const std::filesystem::path& data_folder() const;

 private:
  BrowserSession() = default;
  std::unique_ptr<EngineFolder> folder_;  // held while the session lives
  WebKitWebsiteDataManager* data_ = nullptr;
  WebKitWebContext* context_ = nullptr;
};

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_BROWSER_SESSION_H_
