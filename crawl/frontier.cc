/*
 * Add filters an address by page budget, depth and the seen set, then appends; Next pops the
 * front.
 */
#include "crawl/frontier.h"

namespace lanzhou::crawl {

bool Frontier::Add(const std::string& address, int depth) {
  // Refused here, the address stays unseen.
  if (full() || (limits_.max_depth >= 0 && depth > limits_.max_depth)) return false;
  if (!seen_.insert(address).second) return false;
  queue_.push_back({address, depth});
  ++total_queued_;
  return true;
}

std::optional<FrontierEntry> Frontier::Next() {
  if (queue_.empty()) return std::nullopt;
  FrontierEntry entry = std::move(queue_.front());
  queue_.pop_front();
  return entry;
}

}  // namespace lanzhou::crawl
