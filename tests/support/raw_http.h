// A minimal HTTP client for the tests of the preview server: sends a request exactly as
// written (so that "..", "%2e%2e", backslashes and NUL bytes reach the server unaltered,
// which a real client would normalise away) and reads the response until the server closes.
#ifndef TESTS_SUPPORT_RAW_HTTP_H_
#define TESTS_SUPPORT_RAW_HTTP_H_

#include <string>

namespace lanzhou::testing {

struct RawResponse {
  int status = 0;  // 0 when no status line came back
  std::string headers;
  std::string body;
  // The value of a header (name compared without regard to case), empty when absent.
  std::string Header(const std::string& name) const;
};

// Connects to 127.0.0.1:`port` and sends "GET <target> HTTP/1.0\r\n\r\n" (`method` instead
// of GET when given). Gives up after `timeout_ms` without an answer.
RawResponse RawRequest(int port, const std::string& target, const std::string& method = "GET",
                       int timeout_ms = 30000);

// Sends `request` as written and gives everything the server sent until it closed the
// connection (or until `timeout_ms` passed).
std::string RawExchange(int port, const std::string& request, int timeout_ms = 30000);

// The first response in `data`, its body being all that follows its headers.
RawResponse ParseResponse(const std::string& data);

// A connected socket to 127.0.0.1:`port`, or -1.
int ConnectLoopback(int port);

// True when the server has closed `fd` (a read gives end of file or an error) within
// `timeout_ms`; false when the connection is still open then.
bool ClosedByPeer(int fd, int timeout_ms);

}  // namespace lanzhou::testing

#endif  // TESTS_SUPPORT_RAW_HTTP_H_
