#pragma once
// Token buckets by key (a player id, an address), in this process's memory: a
// limit per instance. A bucket holds up to `burst` requests and refills at
// `perSecond`.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qelvar::server {

struct RateLimit {
  double perSecond = 50;
  double burst = 100;
};

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RateLimiter(RateLimit limit) : limit_(limit) {}

  // Takes one request from key's bucket. 0 when it may go ahead; otherwise the
  // whole seconds to wait before the next one would (at least 1).
  int Take(const std::string& key, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  void DropFullBuckets(Clock::time_point now);

  RateLimit limit_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace qelvar::server
