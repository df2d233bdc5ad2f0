#pragma once
// HTTP/1.1 with keep-alive over Boost.Beast, kept behind this header: one
// io_context per thread, each with its own acceptor on the shared port
// (SO_REUSEPORT), a time limit for the first byte of a request (idle) and for
// the whole request, limits for the head and the body, and for the connections
// open at once, from one address and in all. A request whose length could be
// read two ways is refused and its connection closed. The handler sees plain
// requests and answers each once, from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qelvar::server {

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // the target without its query
  std::string body;
  std::string remoteAddress;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  int thread = 0;  // the serving thread; Post(thread, ...) comes back to it

  // The value of a header (name in lower case), or null.
  const std::string* Header(std::string_view lowerName) const;
};

struct HttpResponse {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

using Respond = std::function<void(HttpResponse)>;

// Why the server answered a request itself, before any handler.
enum class HttpRefusal {
  Malformed,  // not an HTTP request, a head too large, or framing that could be read two ways
  TooLarge,   // a body over the limit
};

// Why a connection was closed before any request of it was read.
enum class DroppedConnection {
  AddressLimit,  // its address had as many open as it may
  ServerFull,    // every connection was busy at the server's limit
  IdleMadeRoom,  // an idle kept connection, closed to make room for a new one
};

class HttpHandler {
 public:
  virtual ~HttpHandler() = default;
  // Answers through respond, exactly once, on any thread.
  virtual void Handle(HttpRequest request, Respond respond) = 0;
  virtual HttpResponse Refused(HttpRefusal refusal, const HttpRequest& partial) = 0;
  virtual void ConnectionsChanged(int open) { (void)open; }
  virtual void ConnectionDropped(DroppedConnection why) { (void)why; }
};

struct HttpServerSettings {
  std::string address = "127.0.0.1";
  uint16_t port = 0;  // 0: the system picks one (see Port())
  int threads = 1;
  int idleTimeoutMs = 60'000;     // waiting for a request's first byte
  int requestTimeoutMs = 10'000;  // from its first byte to its last
  size_t bodyLimit = 64 * 1024;
  size_t headLimit = 16 * 1024;  // the request line and the header fields
  // At the limit a new connection closes the one of its thread that has waited
  // longest for its next request; with none waiting it is closed itself.
  int maxConnections = 10'000;
  // Beyond this many from one address a new connection is closed at once.
  int maxConnectionsPerAddress = 256;
};

class HttpServer {
 public:
  HttpServer(HttpServerSettings settings, HttpHandler& handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and starts the threads. False, with the reason, when it cannot bind.
  bool Start(std::string& error);
  uint16_t Port() const;
  int Threads() const;
  // Runs fn on a serving thread.
  void Post(int thread, std::function<void()> fn);
  // Closes the acceptors: open connections stay and are answered.
  void StopAccepting();
  // Writes the answers already handed over (two seconds at most), then ends
  // every connection and joins the threads.
  void Stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qelvar::server
