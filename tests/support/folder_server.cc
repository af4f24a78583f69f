/*
 * Runs civetweb on a port the system picks; the constructor starts it and reads back the bound
 * port, the destructor stops it.
 */
#include "tests/support/folder_server.h"

#include <civetweb.h>

#include <stdexcept>

namespace lanzhou::testing {

FolderServer::FolderServer(const std::string& folder) {
  mg_init_library(0);
  const char* options[] = {
      "document_root", folder.c_str(),         "listening_ports", "127.0.0.1:0",
      "index_files",   "index.htm,index.html", "num_threads",     "8",
      nullptr};
  mg_callbacks callbacks{};
  context_ = mg_start(&callbacks, nullptr, options);
  if (context_ == nullptr) throw std::runtime_error("folder server did not start");
  mg_server_port ports[4];
  // Only the first reported port is kept; fewer than one means nothing listens.
  if (mg_get_server_ports(context_, 4, ports) < 1) throw std::runtime_error("no port");
  port_ = ports[0].port;
}

FolderServer::~FolderServer() { mg_stop(context_); }

std::string FolderServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace lanzhou::testing
