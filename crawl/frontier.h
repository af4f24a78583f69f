// The crawl's queue: addresses waiting to be opened, with their depth (links from the start
// address), breadth-first. Every address is queued at most once (the seen set), so the
// order in which pages are opened follows only from the order of the Add calls.
//
//   Frontier frontier({.max_pages = 5000, .max_depth = -1});
//   frontier.Add("http://site/", 0);
//   while (auto entry = frontier.Next()) ...
//
// Not thread-safe; the crawl guards it with its own mutex.
#ifndef CRAWL_FRONTIER_H_
#define CRAWL_FRONTIER_H_

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>

namespace lanzhou::crawl {

struct FrontierEntry {
  std::string address;  // normalised
  int depth = 0;
};

struct FrontierLimits {
  // At most this many addresses are ever queued, so at most this many pages are opened; the
  // seen set and the queue stay bounded however many links the pages hold.
  std::size_t max_pages = 5000;
  // Addresses deeper than this are not queued; negative for no limit.
  int max_depth = -1;
};

class Frontier {
 public:
  explicit Frontier(FrontierLimits limits) : limits_(limits) {}

  // Queues a normalised address unless it was seen before, lies deeper than the limit or
  // the page limit is reached. True when it was queued.
  bool Add(const std::string& address, int depth);
  // Marks an address as seen without queueing it (where a redirect led).
  void MarkSeen(const std::string& address) { seen_.insert(address); }
  bool Seen(const std::string& address) const { return seen_.count(address) != 0; }

  // The next address in breadth-first order; nothing when the queue is empty.
  std::optional<FrontierEntry> Next();

  std::size_t queued() const { return queue_.size(); }
  // How many addresses were ever queued.
  std::size_t total_queued() const { return total_queued_; }
  bool full() const { return total_queued_ >= limits_.max_pages; }

 private:
  FrontierLimits limits_;
  std::deque<FrontierEntry> queue_;
  std::unordered_set<std::string> seen_;
  std::size_t total_queued_ = 0;
};

}  // namespace lanzhou::crawl

#endif  // CRAWL_FRONTIER_H_
