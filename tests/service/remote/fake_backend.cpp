/*
 * Plays an HTTP server on the loopback address whose answers come from a test's script, including
 * a dropped connection or no answer. One thread accepts connections and starts a thread for each,
 * where requests are read, recorded, put to the script and answered one after the other. The
 * script and the recorded requests are shared between those threads and the test, under one mutex.
 * A stop flag set by the destructor ends the loops, and waits for a connection or a request head
 * are cut into 20 millisecond polls so that they notice it.
 */
#include "fake_backend.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace qelvar::remote_testing {

FakeBackend::FakeBackend(Script script) : script_(std::move(script)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, and getsockname below tells which. The socket
  // already listens when the constructor returns, so a client can connect at once.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("the fake backend cannot listen");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] {
    while (!stop_) {
      pollfd wait{listener_, POLLIN, 0};
      if (::poll(&wait, 1, 20) <= 0) continue;
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, connection] { Serve(connection); });
    }
  });
}

FakeBackend::~FakeBackend() {
  stop_ = true;
  // The acceptor is joined first. After that nothing adds to connections_, and it can be walked
  // without the lock.
  acceptor_.join();
  for (std::thread& t : connections_) t.join();
  ::close(listener_);
}

std::string FakeBackend::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Takes effect from the next request that is recorded, since a request being answered holds its
// own copy of the script.
void FakeBackend::SetScript(Script script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

std::vector<FakeRequest> FakeBackend::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Filters a copy, so the lock is not held meanwhile. The path is compared whole: "/a?x=1" is not
// found under "/a".
std::vector<FakeRequest> FakeBackend::RequestsTo(const std::string& path) const {
  std::vector<FakeRequest> found;
  for (const FakeRequest& r : Requests()) {
    if (r.path == path) found.push_back(r);
  }
  return found;
}

void FakeBackend::Serve(int connection) {
  // Kept across requests, because one read may bring the start of the next request along.
  std::string buffer;
  bool open = true;
  while (open && !stop_) {
    // One request: the head, then Content-Length bytes of body.
    size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
      pollfd wait{connection, POLLIN, 0};
      if (stop_) break;
      if (::poll(&wait, 1, 20) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
      if (n <= 0) {
        open = false;
        break;
      }
      buffer.append(chunk, static_cast<size_t>(n));
    }
    if (!open || stop_) break;
    FakeRequest request;
    const std::string head = buffer.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    request.method = first.substr(0, first.find(' '));
    // Takes what lies between the first and the last space. In "GET /items HTTP/1.1" these are at
    // 3 and 10, so 6 characters from 4 give "/items".
    request.path = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
    size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (at < head.size()) {
      size_t end = head.find("\r\n", at);
      if (end == std::string::npos) end = head.size();
      const std::string line = head.substr(at, end - at);
      const size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        // Header names ignore case in HTTP, so they are stored in lower case and must be looked up
        // that way.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        request.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
      }
      at = end + 2;
    }
    const size_t length = request.headers.count("content-length") ? std::stoul(request.headers["content-length"]) : 0;
    // The 4 counts the blank line's characters. With the head ending at 100 and a body of 20, it
    // reads until 124 bytes are there.
    while (buffer.size() < headEnd + 4 + length && open && !stop_) {
      char chunk[4096];
      const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
      if (n <= 0) open = false;
      else buffer.append(chunk, static_cast<size_t>(n));
    }
    if (!open) break;
    request.body = buffer.substr(headEnd + 4, length);
    buffer.erase(0, headEnd + 4 + length);
    Script script;
    {
      std::lock_guard lock(mutex_);
      // Recorded before the script runs, so a request shows up even if it is never answered. The
      // script runs outside the lock and may therefore call SetScript or Requests itself.
      requests_.push_back(request);
      script = script_;
    }
    const FakeAnswer answer = script(request);
    if (answer.kind == FakeAnswer::Kind::Close) break;
    // Holds the connection open without sending a byte until the backend is destroyed, which lets
    // a client run into its timeout.
    if (answer.kind == FakeAnswer::Kind::Silence) {
      while (!stop_) ::usleep(5000);
      break;
    }
    // The length tells the client where the body ends, so the connection can carry another
    // request.
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nContent-Type: application/json\r\n" +
                      "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
    out += "\r\n" + answer.body;
    ::send(connection, out.data(), out.size(), MSG_NOSIGNAL);
  }
  ::close(connection);
}

}  // namespace qelvar::remote_testing
