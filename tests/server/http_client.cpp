/*
 * Sends HTTP/1.1 requests over a blocking loopback socket and parses the answers. Request builds
 * the bytes, and Send and Read move them through one descriptor, fd_. Bytes received but not yet
 * consumed wait in pending_, which lives and dies with the connection. Failures come back as false
 * or as an Answer with status 0. Finished answers go through Record, whose target file is shared
 * by all clients in the process.
 */
#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace qelvar::server::testing {

namespace {

// Guards recordFile and the append itself, so lines from clients on different threads stay whole.
std::mutex recordMutex;
std::string recordFile;

void Record(const std::string& method, const std::string& path, const Answer& answer) {
  std::lock_guard lock(recordMutex);
  if (recordFile.empty() || answer.status == 0) return;
  nlohmann::json line = {{"method", method},
                         {"path", path},
                         {"status", answer.status},
                         {"contentType", answer.Header("content-type")},
                         {"requestId", answer.Header("x-request-id")},
                         {"body", answer.body}};
  if (std::FILE* out = std::fopen(recordFile.c_str(), "a")) {
    // dump() without indentation escapes newlines inside strings, so each answer takes exactly one
    // line.
    const std::string text = line.dump() + "\n";
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
}

std::string Lower(std::string text) {
  // The unsigned char parameter matters: tolower is undefined for negative char values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

// Opening with "w" empties the file, so records of an earlier run don't mix with new ones.
void RecordAnswersTo(const std::string& file) {
  std::lock_guard lock(recordMutex);
  recordFile = file;
  if (std::FILE* out = std::fopen(file.c_str(), "w")) std::fclose(out);
}

// The body must be a JSON object: value() throws a type error on anything else.
nlohmann::json ErrorOf(const Answer& answer) { return answer.Json().value("error", nlohmann::json()); }

// With exceptions off, a body that doesn't parse yields a discarded value instead of throwing.
nlohmann::json Answer::Json() const { return nlohmann::json::parse(body, nullptr, false); }

std::string Answer::Header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

HttpClient::HttpClient(uint16_t port, int timeoutMs) : port_(port), timeoutMs_(timeoutMs) {}

HttpClient::~HttpClient() { Close(); }

// Clearing pending_ keeps leftovers of the old connection from being read as the start of the next
// answer. Resetting fd_ makes a repeated call harmless.
void HttpClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pending_.clear();
}

bool HttpClient::Connect() {
  Close();
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Close();
    return false;
  }
  // Small requests leave at once instead of waiting for earlier data to be acknowledged.
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return true;
}

bool HttpClient::Send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // peer into an error return, where SIGPIPE would end the process.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Closes only the sending half, so Read can still receive an answer.
void HttpClient::ShutdownWrite() { ::shutdown(fd_, SHUT_WR); }

// The timeout covers one wait, not a whole answer; timeout, error and end of file all give false.
bool HttpClient::ReadSome(std::string& into, int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[16384];
  const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  into.append(buffer, static_cast<size_t>(n));
  return true;
}

// The deadline is fixed at entry, so arriving data doesn't extend it. That data is discarded, not
// added to pending_.
bool HttpClient::ClosedByServer(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, left) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
  }
}

Answer HttpClient::Read() {
  Answer answer;
  std::string& data = pending_;
  size_t headEnd;
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    if (!ReadSome(data, timeoutMs_)) return answer;
  }
  const std::string head = data.substr(0, headEnd);
  size_t lineEnd = head.find("\r\n");
  const std::string statusLine = head.substr(0, lineEnd);
  // The code sits at offset 9, after "HTTP/1.1 ", so "HTTP/1.1 200" with 12 characters is the
  // shortest usable line.
  if (statusLine.size() < 12) return answer;
  const int status = std::stoi(statusLine.substr(9, 3));
  size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (at < head.size()) {
    size_t next = head.find("\r\n", at);
    if (next == std::string::npos) next = head.size();
    const std::string line = head.substr(at, next - at);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      // Lower-case keys are what Header looks up; a repeated name keeps its last value.
      answer.headers[Lower(line.substr(0, colon))] = value;
    }
    at = next + 2;
  }
  // The body is framed by Content-Length alone; without that header it is empty.
  const size_t length = std::stoul(answer.Header("content-length").empty() ? "0" : answer.Header("content-length"));
  const size_t bodyStart = headEnd + 4;
  while (data.size() < bodyStart + length) {
    if (!ReadSome(data, timeoutMs_)) return Answer{};
  }
  answer.body = data.substr(bodyStart, length);
  // Bytes beyond this answer stay for the next Read. With headEnd 60 and length 20, the body is
  // bytes 64 to 83 and 84 bytes are removed.
  data.erase(0, bodyStart + length);
  // Set last, so every early return above still reports status 0.
  answer.status = status;
  Record(lastMethod_, lastPath_, answer);
  return answer;
}

Answer HttpClient::Request(const std::string& method, const std::string& path, const std::string& body,
                           const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  if (method == "POST") request += "Content-Type: application/json\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  lastMethod_ = method;
  lastPath_ = path;
  // A kept connection the server has closed meanwhile is opened again once; a
  // fresh one is never retried, so nothing is sent twice.
  const bool reused = fd_ >= 0;
  if (!reused && !Connect()) return Answer{};
  // A second pass happens only for a reused connection, after Close and a successful Connect.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (Send(request)) {
      Answer answer = Read();
      if (answer.status != 0) {
        // Closing now makes the next Request connect afresh instead of first failing on a dead
        // socket.
        if (Lower(answer.Header("connection")) == "close") Close();
        return answer;
      }
    }
    Close();
    if (!reused || attempt == 1 || !Connect()) break;
  }
  return Answer{};
}

Answer HttpClient::Post(const std::string& path, const nlohmann::json& body, const std::string& token,
                        const std::vector<std::pair<std::string, std::string>>& headers) {
  auto all = headers;
  if (!token.empty()) all.emplace_back("Authorization", "Bearer " + token);
  return Request("POST", path, body.dump(), all);
}

Answer HttpClient::Get(const std::string& path) { return Request("GET", path, ""); }

}  // namespace qelvar::server::testing
