#pragma once
// A small blocking HTTP/1.1 client for the server tests: keep-alive on one
// connection, raw bytes for the broken requests, and a record of every answer
// (for the check against the OpenAPI document).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qelvar::server::testing {

struct Answer {
  int status = 0;  // 0: no answer (the server closed, or the time ran out)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  nlohmann::json Json() const;
  std::string Header(const std::string& lowerName) const;
};

// The answer's "error" object, null when it has none.
nlohmann::json ErrorOf(const Answer& answer);

class HttpClient {
 public:
  explicit HttpClient(uint16_t port, int timeoutMs = 10'000);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // One request on the kept connection (opened again when the server closed it).
  Answer Request(const std::string& method, const std::string& path, const std::string& body,
                 const std::vector<std::pair<std::string, std::string>>& headers = {});
  Answer Post(const std::string& path, const nlohmann::json& body, const std::string& token = "",
              const std::vector<std::pair<std::string, std::string>>& headers = {});
  Answer Get(const std::string& path);

  // Broken requests: bytes sent as they are on a fresh connection, then the
  // answer, if one comes.
  bool Connect();
  bool Send(const std::string& bytes);
  void ShutdownWrite();
  Answer Read();
  // True when the server closed the connection (read gives end of file) within the time.
  bool ClosedByServer(int timeoutMs);
  void Close();

 private:
  bool ReadSome(std::string& into, int timeoutMs);

  uint16_t port_;
  int timeoutMs_;
  int fd_ = -1;
  std::string pending_;
  std::string lastMethod_, lastPath_;
};

// Every answer the clients read is appended here (when set), as JSON lines.
void RecordAnswersTo(const std::string& file);

}  // namespace qelvar::server::testing
