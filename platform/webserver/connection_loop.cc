#include "platform/webserver/connection_loop.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <unordered_map>

namespace lanzhou::webserver {
namespace {

constexpr int kEventsPerWait = 64;
constexpr int kAcceptsPerWake = 16;
constexpr int kSweepIntervalMs = 250;

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The connections of one thread, with its epoll set.
class Worker {
 public:
  Worker(int listen_fd, int stop_fd, const RequestHandler& handler, int idle_timeout_ms)
      : listen_fd_(listen_fd),
        handler_(handler),
        idle_timeout_ms_(idle_timeout_ms),
        epoll_(epoll_create1(EPOLL_CLOEXEC)),
        spare_(open("/dev/null", O_RDONLY | O_CLOEXEC)) {
    epoll_event listen{};
    // Each new connection wakes one waiting thread, not all of them.
    listen.events = EPOLLIN | EPOLLEXCLUSIVE;
    listen.data.ptr = &listen_fd_;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, listen_fd, &listen);
    epoll_event stop{};
    stop.events = EPOLLIN;
    stop.data.ptr = nullptr;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, stop_fd, &stop);
  }

  ~Worker() {
    connections_.clear();
    close(epoll_);
    if (spare_ >= 0) close(spare_);
  }

  void Run() {
    epoll_event events[kEventsPerWait];
    int64_t last_sweep = NowMs();
    for (;;) {
      int count = epoll_wait(epoll_, events, kEventsPerWait, kSweepIntervalMs);
      if (count < 0 && errno != EINTR) return;
      int64_t now = NowMs();
      for (int i = 0; i < count; ++i) {
        void* source = events[i].data.ptr;
        if (source == nullptr) return;
        if (source == &listen_fd_)
          Accept(now);
        else
          Ready(static_cast<Connection*>(source), events[i].events, now);
      }
      if (now - last_sweep >= kSweepIntervalMs) {
        DropIdle(now);
        last_sweep = now;
      }
    }
  }

 private:
  void Accept(int64_t now) {
    for (int i = 0; i < kAcceptsPerWake; ++i) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE) RefuseOne();
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      auto connection = std::make_unique<Connection>(fd, handler_, now);
      epoll_event event{};
      event.events = EPOLLIN | EPOLLRDHUP;
      event.data.ptr = connection.get();
      if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) continue;
      connections_.emplace(fd, std::move(connection));
    }
  }

  // Out of descriptors: the waiting client is accepted with the spare one and closed at
  // once, rather than left to wake every thread again and again.
  void RefuseOne() {
    if (spare_ < 0) return;
    close(spare_);
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) close(fd);
    spare_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  }

  void Ready(Connection* connection, uint32_t events, int64_t now) {
    uint32_t next = connection->OnReady(events, now);
    if (next == 0) {
      Drop(connection);
      return;
    }
    if (next == connection->waiting_for()) return;
    epoll_event event{};
    event.events = next | EPOLLRDHUP;
    event.data.ptr = connection;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, connection->fd(), &event);
    connection->set_waiting_for(next);
  }

  void Drop(Connection* connection) {
    epoll_ctl(epoll_, EPOLL_CTL_DEL, connection->fd(), nullptr);
    connections_.erase(connection->fd());
  }

  void DropIdle(int64_t now) {
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (now - it->second->last_active_ms() > idle_timeout_ms_) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, it->first, nullptr);
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }

  int listen_fd_;
  const RequestHandler& handler_;
  int idle_timeout_ms_;
  int epoll_;
  int spare_;
  std::unordered_map<int, std::unique_ptr<Connection>> connections_;
};

}  // namespace

ConnectionLoop::ConnectionLoop(int listen_fd, RequestHandler handler, int threads,
                               int idle_timeout_ms)
    : listen_fd_(listen_fd),
      stop_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      handler_(std::move(handler)),
      idle_timeout_ms_(idle_timeout_ms) {
  for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { Serve(); });
}

ConnectionLoop::~ConnectionLoop() { Stop(); }

void ConnectionLoop::Stop() {
  if (listen_fd_ < 0) return;
  uint64_t one = 1;
  // The eventfd stays readable once written: every thread sees it.
  [[maybe_unused]] ssize_t written = write(stop_fd_, &one, sizeof one);
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  close(listen_fd_);
  close(stop_fd_);
  listen_fd_ = -1;
}

int ConnectionLoop::DefaultThreads() {
  return std::clamp(int(std::thread::hardware_concurrency()), 2, 8);
}

void ConnectionLoop::Serve() {
  Worker worker(listen_fd_, stop_fd_, handler_, idle_timeout_ms_);
  worker.Run();
}

}  // namespace lanzhou::webserver
