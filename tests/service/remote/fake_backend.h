#pragma once
// A scripted HTTP backend on loopback for the faults a real server does not
// make on purpose: lost, half and malformed answers, closed connections,
// silence. It records every request and answers each as the test's script says.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qelvar::remote_testing {

struct FakeRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct FakeAnswer {
  enum class Kind { Answer, Close, Silence };
  Kind kind = Kind::Answer;
  int status = 200;
  std::string body = "{}";
  std::vector<std::pair<std::string, std::string>> headers;

  static FakeAnswer Json(int status, std::string body) { return {Kind::Answer, status, std::move(body), {}}; }
  static FakeAnswer Closed() { return {Kind::Close, 0, {}, {}}; }
  static FakeAnswer Silent() { return {Kind::Silence, 0, {}, {}}; }
};

class FakeBackend {
 public:
  using Script = std::function<FakeAnswer(const FakeRequest&)>;

  explicit FakeBackend(Script script);
  ~FakeBackend();
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;

  std::string Url() const;
  void SetScript(Script script);
  std::vector<FakeRequest> Requests() const;
  // The requests to one path, in arrival order.
  std::vector<FakeRequest> RequestsTo(const std::string& path) const;

 private:
  void Serve(int connection);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  Script script_;
  std::vector<FakeRequest> requests_;
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

}  // namespace qelvar::remote_testing
