#include "platform/webserver/connection.h"

#include <sys/epoll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace lanzhou::webserver {
namespace {

constexpr size_t kReadChunk = 16 * 1024;
// Requests read ahead of their answers up to this much; the rest waits in the socket.
constexpr size_t kReadAhead = 64 * 1024;
constexpr off_t kSendfileChunk = 1 << 20;

bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

}  // namespace

Connection::Connection(int fd, const RequestHandler& handler, int64_t now_ms)
    : fd_(fd), handler_(handler), last_active_ms_(now_ms), waiting_for_(EPOLLIN) {}

Connection::~Connection() { close(fd_); }

bool Connection::Expired(int64_t now_ms, int timeout_ms) const {
  if (now_ms - last_active_ms_ > timeout_ms) return true;
  return head_started_ms_ >= 0 && now_ms - head_started_ms_ > timeout_ms;
}

uint32_t Connection::OnReady(uint32_t events, int64_t now_ms) {
  last_active_ms_ = now_ms;
  if (events & EPOLLERR) return 0;
  if (closing_) return Next(Drain());
  if (!answer_ && (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) && !Read()) return 0;
  return Next(AnswerRequests());
}

uint32_t Connection::Next(Step step) {
  if (step == Step::kDone) return 0;
  return answer_ ? EPOLLOUT : EPOLLIN;
}

bool Connection::Read() {
  char chunk[kReadChunk];
  while (in_.size() < kReadAhead) {
    ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    if (got > 0) {
      in_.append(chunk, size_t(got));
      if (size_t(got) < sizeof chunk) break;
    } else if (got == 0) {
      peer_closed_ = true;
      break;
    } else if (WouldBlock()) {
      break;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

Connection::Step Connection::AnswerRequests() {
  for (;;) {
    if (answer_) {
      Step step = Flush();
      if (step != Step::kGoOn) return step;
    }
    // Line ends between requests are tolerated, as HTTP asks.
    size_t blank = 0;
    while (blank < in_.size() && (in_[blank] == '\r' || in_[blank] == '\n')) ++blank;
    in_.erase(0, blank);
    if (in_.empty()) return peer_closed_ ? Step::kDone : Step::kGoOn;
    ParsedHead parsed = ParseRequestHead(in_);
    if (parsed.status == HeadStatus::kIncomplete) {
      if (head_started_ms_ < 0) head_started_ms_ = last_active_ms_;
      return peer_closed_ ? Step::kDone : Step::kGoOn;
    }
    head_started_ms_ = -1;
    if (parsed.status == HeadStatus::kBad) {
      in_.clear();
      answer_ = ErrorAnswer(parsed.bad_status, "The request could not be read.",
                            parsed.minor_version, false, std::time(nullptr));
      continue;
    }
    in_.erase(0, parsed.head_length);
    try {
      answer_ = handler_(parsed.request);
    } catch (...) {
      answer_ = ErrorAnswer(500, "The server could not answer.", parsed.request.minor_version,
                            false, std::time(nullptr));
    }
  }
}

Connection::Step Connection::Flush() {
  const std::string& bytes = answer_->bytes();
  const off_t file_length = answer_->file_length();
  while (sent_ < bytes.size()) {
    // With a file to follow, the headers wait to leave in the same packet as its first bytes.
    int flags = MSG_NOSIGNAL | (file_length > 0 ? MSG_MORE : 0);
    ssize_t sent = send(fd_, bytes.data() + sent_, bytes.size() - sent_, flags);
    if (sent > 0) {
      sent_ += size_t(sent);
    } else if (sent < 0 && WouldBlock()) {
      return Step::kBlocked;
    } else if (sent == 0 || errno != EINTR) {
      return Step::kDone;
    }
  }
  while (file_sent_ < file_length) {
    off_t offset = answer_->file_offset() + file_sent_;
    size_t want = size_t(std::min(kSendfileChunk, file_length - file_sent_));
    ssize_t sent = sendfile(fd_, answer_->file(), &offset, want);
    if (sent > 0) {
      file_sent_ += sent;
    } else if (sent < 0 && WouldBlock()) {
      return Step::kBlocked;
    } else if (sent == 0 || errno != EINTR) {
      // The client is gone, or the file shrank since its length was announced: the body
      // would come short, so the connection ends here.
      return Step::kDone;
    }
  }
  const bool close_after = answer_->close_after();
  answer_.reset();
  sent_ = 0;
  file_sent_ = 0;
  if (!close_after) return Step::kGoOn;
  shutdown(fd_, SHUT_WR);
  closing_ = true;
  in_.clear();
  return Drain();
}

Connection::Step Connection::Drain() {
  if (peer_closed_) return Step::kDone;
  char chunk[kReadChunk];
  // A client that keeps sending gets a turn like any other: at most so much at a time.
  for (int turn = 0; turn < 16; ++turn) {
    ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    if (got > 0) continue;
    if (got < 0 && WouldBlock()) return Step::kBlocked;
    if (got < 0 && errno == EINTR) continue;
    return Step::kDone;
  }
  return Step::kBlocked;
}

}  // namespace lanzhou::webserver
