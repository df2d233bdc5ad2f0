#include "server/rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace qelvar::server {

namespace {

constexpr size_t kBucketsBeforeSweep = 100'000;

double Refilled(double tokens, RateLimiter::Clock::duration elapsed, const RateLimit& limit) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  return std::min(limit.burst, tokens + seconds * limit.perSecond);
}

}  // namespace

int RateLimiter::Take(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (buckets_.size() >= kBucketsBeforeSweep) DropFullBuckets(now);
  auto [it, added] = buckets_.try_emplace(key, Bucket{limit_.burst, now});
  Bucket& bucket = it->second;
  if (!added) {
    bucket.tokens = Refilled(bucket.tokens, now - bucket.at, limit_);
    bucket.at = now;
  }
  if (bucket.tokens >= 1) {
    bucket.tokens -= 1;
    return 0;
  }
  if (limit_.perSecond <= 0) return 60;
  return std::max(1, static_cast<int>(std::ceil((1 - bucket.tokens) / limit_.perSecond)));
}

// A full bucket is the same as none: forgetting it changes no answer.
void RateLimiter::DropFullBuckets(Clock::time_point now) {
  std::erase_if(buckets_, [&](const auto& entry) {
    return Refilled(entry.second.tokens, now - entry.second.at, limit_) >= limit_.burst;
  });
}

}  // namespace qelvar::server
