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
#include <mutex>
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

}  // namespace

// The connections of one thread, with its epoll set.
class ConnectionWorker {
 public:
  ConnectionWorker(ConnectionLoop& loop, int listen_fd, int stop_fd, const RequestHandler& handler,
                   int idle_timeout_ms)
      : loop_(loop),
        listen_fd_(listen_fd),
        handler_(handler),
        idle_timeout_ms_(idle_timeout_ms),
        epoll_(epoll_create1(EPOLL_CLOEXEC)),
        inbox_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        spare_(open("/dev/null", O_RDONLY | O_CLOEXEC)) {
    // Each new connection wakes one waiting thread, not all of them.
    Watch(listen_fd, EPOLLIN | EPOLLEXCLUSIVE, &listen_fd_);
    Watch(inbox_fd_, EPOLLIN, &inbox_fd_);
    Watch(stop_fd, EPOLLIN, nullptr);
  }

  ~ConnectionWorker() {
    connections_.clear();
    for (int fd : inbox_) close(fd);
    close(epoll_);
    close(inbox_fd_);
    if (spare_ >= 0) close(spare_);
  }

  ConnectionWorker(const ConnectionWorker&) = delete;
  ConnectionWorker& operator=(const ConnectionWorker&) = delete;

  // Takes a connection accepted by another thread; safe from any thread.
  void Post(int fd) {
    {
      std::lock_guard<std::mutex> lock(inbox_mutex_);
      inbox_.push_back(fd);
    }
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(inbox_fd_, &one, sizeof one);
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
        else if (source == &inbox_fd_)
          TakeInbox(now);
        else
          Ready(static_cast<Connection*>(source), events[i].events, now);
      }
      if (now - last_sweep >= kSweepIntervalMs) {
        DropExpired(now);
        last_sweep = now;
      }
    }
  }

 private:
  void Watch(int fd, uint32_t events, void* tag) {
    epoll_event event{};
    event.events = events;
    event.data.ptr = tag;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  }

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
      ConnectionWorker& worker = loop_.NextWorker();
      if (&worker == this)
        Adopt(fd, now);
      else
        worker.Post(fd);
    }
  }

  void TakeInbox(int64_t now) {
    uint64_t count = 0;
    [[maybe_unused]] ssize_t got = read(inbox_fd_, &count, sizeof count);
    std::vector<int> fds;
    {
      std::lock_guard<std::mutex> lock(inbox_mutex_);
      fds.swap(inbox_);
    }
    for (int fd : fds) Adopt(fd, now);
  }

  void Adopt(int fd, int64_t now) {
    auto connection = std::make_unique<Connection>(fd, handler_, now);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.ptr = connection.get();
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) return;
    connections_.emplace(fd, std::move(connection));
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
      epoll_ctl(epoll_, EPOLL_CTL_DEL, connection->fd(), nullptr);
      connections_.erase(connection->fd());
      return;
    }
    if (next == connection->waiting_for()) return;
    epoll_event event{};
    // A client's half close is news only while reading: while waiting to write, it would
    // report itself again and again until the socket takes more.
    event.events = next == EPOLLIN ? EPOLLIN | EPOLLRDHUP : next;
    event.data.ptr = connection;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, connection->fd(), &event);
    connection->set_waiting_for(next);
  }

  void DropExpired(int64_t now) {
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (it->second->Expired(now, idle_timeout_ms_)) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, it->first, nullptr);
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }

  ConnectionLoop& loop_;
  int listen_fd_;
  const RequestHandler& handler_;
  int idle_timeout_ms_;
  int epoll_;
  int inbox_fd_;
  int spare_;
  std::mutex inbox_mutex_;
  std::vector<int> inbox_;
  std::unordered_map<int, std::unique_ptr<Connection>> connections_;
};

ConnectionLoop::ConnectionLoop(int listen_fd, RequestHandler handler, int threads,
                               int idle_timeout_ms)
    : listen_fd_(listen_fd),
      stop_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      handler_(std::move(handler)) {
  // Every worker exists before any thread runs, since any of them may hand a connection to
  // any other.
  for (int i = 0; i < std::max(1, threads); ++i)
    workers_.push_back(
        std::make_unique<ConnectionWorker>(*this, listen_fd_, stop_fd_, handler_, idle_timeout_ms));
  for (size_t i = 0; i < workers_.size(); ++i)
    threads_.emplace_back([worker = workers_[i].get()] { worker->Run(); });
}

ConnectionLoop::~ConnectionLoop() { Stop(); }

void ConnectionLoop::Stop() {
  if (listen_fd_ < 0) return;
  uint64_t one = 1;
  // The eventfd stays readable once written: every thread sees it.
  [[maybe_unused]] ssize_t written = write(stop_fd_, &one, sizeof one);
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  workers_.clear();
  close(listen_fd_);
  close(stop_fd_);
  listen_fd_ = -1;
}

int ConnectionLoop::DefaultThreads() {
  // A thread waits while the kernel reads a file that is not in memory yet (the first visit
  // to a captured site reads from disk): two per processor keep the processors busy then.
  return std::clamp(2 * int(std::thread::hardware_concurrency()), 4, 16);
}

ConnectionWorker& ConnectionLoop::NextWorker() {
  return *workers_[next_worker_.fetch_add(1, std::memory_order_relaxed) % workers_.size()];
}

}  // namespace lanzhou::webserver
