/*
 * Counts what the server does and writes the counts out as one Prometheus text page. The recording
 * calls add to maps and histograms under one mutex, and Render holds the same mutex for the whole
 * page, so those numbers belong to one moment. The number of open connections is an atomic beside
 * them, read on its own. Histograms keep plain buckets, which are summed up only when the page is
 * written.
 */
#include "server/server_metrics.h"

#include <cstdio>

namespace qelvar::server {

namespace {

// Nine significant digits print the bounds as the header writes them: 0.0005 gives "0.0005" and 1
// gives "1".
std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// Prometheus wants each bucket to count the values up to its bound, smaller buckets included, so
// the plain buckets are added up on the way. Batches of 1, 3 and 600 give 1 at le="1" and le="2",
// 2 from le="4" to le="512", and 3 at +Inf.
template <size_t N>
void RenderHistogram(std::string& out, const std::string& name, const std::string& labels,
                     const std::array<double, N>& bounds, const std::array<uint64_t, N>& buckets, uint64_t count,
                     double sum) {
  const std::string prefix = labels.empty() ? "" : labels + ",";
  uint64_t cumulative = 0;
  for (size_t i = 0; i < N; ++i) {
    cumulative += buckets[i];
    out += name + "_bucket{" + prefix + "le=\"" + Number(bounds[i]) + "\"} " + std::to_string(cumulative) + "\n";
  }
  // A value above the last bound is in no bucket, so +Inf takes the full count, not the running
  // sum.
  out += name + "_bucket{" + prefix + "le=\"+Inf\"} " + std::to_string(count) + "\n";
  const std::string braces = labels.empty() ? "" : "{" + labels + "}";
  out += name + "_sum" + braces + " " + Number(sum) + "\n";
  out += name + "_count" + braces + " " + std::to_string(count) + "\n";
}

}  // namespace

// Only the first bound not below the value gets the hit: with the latency bounds, 0.003 falls in
// the bucket of 0.005, and so does exactly 0.005.
template <size_t N>
void ServerMetrics::Histogram<N>::Observe(const std::array<double, N>& bounds, double value) {
  ++count;
  sum += value;
  for (size_t i = 0; i < N; ++i) {
    if (value <= bounds[i]) {
      ++buckets[i];
      return;
    }
  }
}

void ServerMetrics::Request(std::string_view path, std::string_view target, int status, double seconds) {
  std::lock_guard lock(mutex_);
  ++requests_[{std::string(path), std::string(target), status}];
  latency_[std::string(path)].Observe(kLatencyBounds, seconds);
}

void ServerMetrics::Commit(size_t batch) {
  std::lock_guard lock(mutex_);
  ++commits_;
  batches_.Observe(kBatchBounds, static_cast<double>(batch));
}

void ServerMetrics::RateLimited(std::string_view scope) {
  std::lock_guard lock(mutex_);
  ++limited_[std::string(scope)];
}

void ServerMetrics::Dropped(std::string_view reason) {
  std::lock_guard lock(mutex_);
  ++dropped_[std::string(reason)];
}

std::string ServerMetrics::Render() const {
  std::lock_guard lock(mutex_);
  std::string out;
  out += "# HELP qelvar_requests_total Requests answered, by path, event target and status.\n";
  out += "# TYPE qelvar_requests_total counter\n";
  for (const auto& [key, count] : requests_) {
    const auto& [path, target, status] = key;
    // Label values are written without escaping, so a path or target must hold no quote, backslash
    // or line break.
    out += "qelvar_requests_total{path=\"" + path + "\",target=\"" + target + "\",status=\"" +
           std::to_string(status) + "\"} " + std::to_string(count) + "\n";
  }
  out += "# HELP qelvar_request_duration_seconds Time from a request's arrival to its answer.\n";
  out += "# TYPE qelvar_request_duration_seconds histogram\n";
  for (const auto& [path, histogram] : latency_) {
    RenderHistogram(out, "qelvar_request_duration_seconds", "path=\"" + path + "\"", kLatencyBounds,
                    histogram.buckets, histogram.count, histogram.sum);
  }
  out += "# HELP qelvar_open_connections Client connections open now.\n";
  out += "# TYPE qelvar_open_connections gauge\n";
  out += "qelvar_open_connections " + std::to_string(open_.load()) + "\n";
  out += "# HELP qelvar_dropped_connections_total Connections closed before a request, by reason.\n";
  out += "# TYPE qelvar_dropped_connections_total counter\n";
  // Walking a fixed list shows each reason with 0 before it first happens. Dropped counts other
  // texts too, but they do not appear here, so a new reason needs an entry in this list.
  for (const char* reason : {"address_limit", "server_full", "idle_made_room"}) {
    auto it = dropped_.find(reason);
    out += std::string("qelvar_dropped_connections_total{reason=\"") + reason + "\"} " +
           std::to_string(it == dropped_.end() ? 0 : it->second) + "\n";
  }
  out += "# HELP qelvar_commits_total Store commits (each holds one or more operations).\n";
  out += "# TYPE qelvar_commits_total counter\n";
  out += "qelvar_commits_total " + std::to_string(commits_) + "\n";
  out += "# HELP qelvar_commit_batch_size Operations committed together.\n";
  out += "# TYPE qelvar_commit_batch_size histogram\n";
  RenderHistogram(out, "qelvar_commit_batch_size", "", kBatchBounds, batches_.buckets, batches_.count, batches_.sum);
  out += "# HELP qelvar_rate_limited_total Requests refused by a rate limit, by scope.\n";
  out += "# TYPE qelvar_rate_limited_total counter\n";
  for (const char* scope : {"player", "address"}) {
    auto it = limited_.find(scope);
    out += std::string("qelvar_rate_limited_total{scope=\"") + scope + "\"} " +
           std::to_string(it == limited_.end() ? 0 : it->second) + "\n";
  }
  return out;
}

}  // namespace qelvar::server
