#pragma once
// The counters of GET /metrics, in the Prometheus text format: requests by path,
// event target and status; request latency; open connections and those closed
// before a request; commits and their batch sizes; rate-limit refusals. Label values come from fixed sets
// (known paths and targets, else "other"), so no request can grow the page.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

namespace qelvar::server {

class ServerMetrics {
 public:
  // path and target already reduced to their fixed sets.
  void Request(std::string_view path, std::string_view target, int status, double seconds);
  void Connections(int open) { open_.store(open); }
  // reason: "address_limit", "server_full" or "idle_made_room".
  void Dropped(std::string_view reason);
  void Commit(size_t batch);
  void RateLimited(std::string_view scope);
  std::string Render() const;

 private:
  static constexpr std::array<double, 12> kLatencyBounds = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                            0.05,   0.1,   0.25,   0.5,   1,    2.5};
  static constexpr std::array<double, 10> kBatchBounds = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
  template <size_t N>
  struct Histogram {
    std::array<uint64_t, N> buckets{};  // not cumulative here
    uint64_t count = 0;
    double sum = 0;
    void Observe(const std::array<double, N>& bounds, double value);
  };

  mutable std::mutex mutex_;
  std::map<std::tuple<std::string, std::string, int>, uint64_t> requests_;
  std::map<std::string, Histogram<kLatencyBounds.size()>> latency_;
  Histogram<kBatchBounds.size()> batches_;
  uint64_t commits_ = 0;
  std::map<std::string, uint64_t> limited_;
  std::map<std::string, uint64_t> dropped_;
  std::atomic<int> open_{0};
};

}  // namespace qelvar::server
