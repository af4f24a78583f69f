// Serves a folder over HTTP on 127.0.0.1 (civetweb), with index.htm and index.html as the
// default documents, as a preview of a captured site is served.
#ifndef TESTS_SUPPORT_FOLDER_SERVER_H_
#define TESTS_SUPPORT_FOLDER_SERVER_H_

#include <string>

struct mg_context;

namespace lanzhou::testing {

class FolderServer {
 public:
  explicit FolderServer(const std::string& folder);  // listens on a free port
  ~FolderServer();
  FolderServer(const FolderServer&) = delete;
  FolderServer& operator=(const FolderServer&) = delete;

  std::string origin() const;  // "http://127.0.0.1:PORT"

 private:
  mg_context* context_ = nullptr;
  int port_ = 0;
};

}  // namespace lanzhou::testing

#endif  // TESTS_SUPPORT_FOLDER_SERVER_H_
