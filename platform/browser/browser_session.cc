#include "platform/browser/browser_session.h"

#include <webkit2/webkit2.h>

#include "platform/browser/engine_folder.h"

namespace lanzhou {

std::shared_ptr<BrowserSession> BrowserSession::Create(std::string* reason, Storage storage) {
  std::shared_ptr<BrowserSession> session(new BrowserSession());
  session->folder_ = EngineFolder::Make(reason);
  if (!session->folder_) return nullptr;
  const std::string data_dir = (session->folder_->path() / "data").string();
  const std::string cache_dir = (session->folder_->path() / "cache").string();
  if (storage == Storage::kMemory) {
    session->data_ = webkit_website_data_manager_new_ephemeral();
  } else {
    session->data_ = WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.c_str(),
                     "base-cache-directory", cache_dir.c_str(), nullptr));
  }
  session->context_ = webkit_web_context_new_with_website_data_manager(session->data_);
  // The engine's memory and disk caches are this session's own and start empty, so whatever
  // they serve was loaded, and recorded, earlier by one of its views. Without a memory cache
  // (WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER) the engine loads a preloaded resource twice and no
  // longer has the body of most when asked, and each would have to be fetched again.
  webkit_web_context_set_cache_model(session->context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  return session;
}

BrowserSession::~BrowserSession() {
  if (context_) g_object_unref(context_);
  if (data_) g_object_unref(data_);
  folder_.reset();  // after the engine's objects: removes the folder, then lets it go
}

const std::filesystem::path& BrowserSession::data_folder() const { return folder_->path(); }

}  // namespace lanzhou
