/*
 * Opens a loopback TCP connection, writes the caller's bytes unchanged and collects whatever comes
 * back until the peer closes or a single deadline passes. Parse splits that text at the first
 * blank line into status, header block and body, and Header searches the header block without
 * regard to case; RawRequest joins these into one call that builds an HTTP/1.0 request line.
 */
#include "tests/support/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace lanzhou::testing {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a write to a connection the server has closed into an error return
    // instead of a SIGPIPE that would end the test program.
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

std::string ReceiveAll(int fd, int timeout_ms) {
  std::string data;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buffer[65536];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{fd, POLLIN, 0};
    // The deadline is fixed once, so all reads together stay within timeout_ms; a recv of 0 below
    // means the server closed.
    if (left.count() <= 0 || poll(&readable, 1, int(left.count())) <= 0) break;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    data.append(buffer, size_t(n));
  }
  return data;
}

RawResponse Parse(const std::string& data) {
  RawResponse response;
  size_t end = data.find("\r\n\r\n");
  if (data.rfind("HTTP/", 0) != 0 || end == std::string::npos) return response;
  // The status is the number after the first space: "HTTP/1.1 404 Not Found" gives 404.
  response.status = std::atoi(data.c_str() + data.find(' ') + 1);
  // The header block keeps the status line and the final "\r\n", so every header line, the last
  // included, follows a "\r\n" and ends with one, which Header relies on.
  response.headers = data.substr(0, end + 2);
  response.body = data.substr(end + 4);
  return response;
}

}  // namespace

std::string RawResponse::Header(const std::string& name) const {
  std::string lower = Lower(headers);
  size_t at = lower.find("\r\n" + Lower(name) + ":");
  if (at == std::string::npos) return {};
  size_t start = headers.find_first_not_of(' ', at + 3 + name.size());
  size_t end = headers.find("\r\n", start);
  return headers.substr(start, end - start);
}

int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string RawExchange(int port, const std::string& request, int timeout_ms) {
  int fd = ConnectLoopback(port);
  if (fd < 0) return {};
  std::string data;
  if (SendAll(fd, request)) data = ReceiveAll(fd, timeout_ms);
  close(fd);
  return data;
}

RawResponse ParseResponse(const std::string& data) { return Parse(data); }

RawResponse RawRequest(int port, const std::string& target, const std::string& method,
                       int timeout_ms) {
  return Parse(RawExchange(port, method + " " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n",
                           timeout_ms));
}

bool ClosedByPeer(int fd, int timeout_ms) {
  pollfd readable{fd, POLLIN, 0};
  if (poll(&readable, 1, timeout_ms) <= 0) return false;
  char byte;
  return recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

}  // namespace lanzhou::testing
