// The game server's request handling from raw bytes: the input goes down one
// connection to a server in this process (its HTTP reading and limits, the
// handler, the rules, a SQLite store made fresh for the run), and the
// connection is closed for writing after it. "@TOKEN@" in the input stands for
// the token of a player signed in at the start, so that events reach the rules.
// The promises: the server closes the connection, every answer is a whole HTTP
// answer, and a JSON answer's body is JSON.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "data/game_database.h"
#include "fuzz/fuzz_support.h"
#include "server/game_server.h"
#include "server/server_content.h"
#include "server/sqlite_server_store.h"

using namespace qelvar;

namespace {

server::GameServer* gameServer = nullptr;
std::string* token = nullptr;

// Each connection comes from the next address of 127.0.0.0/8 and ends in a
// reset once the server has closed: hundreds of connections a second from one
// address would use up its ports, each kept a minute after its close.
int Connect(uint16_t port) {
  static uint32_t next = 0;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) fuzz::Broken("no socket");
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl((127u << 24) | (1 + next++ % 0xfffffd));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) fuzz::Broken("cannot bind");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // A signal does not stop the connecting, only the wait for it.
    if (errno != EINTR) fuzz::Broken(std::string("cannot connect: ") + std::strerror(errno));
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, 8000) < 0 && errno == EINTR) {
    }
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) fuzz::Broken(std::string("cannot connect: ") + std::strerror(error));
  }
  return fd;
}

void Reset(int fd) {
  const linger abort{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(fd);
}

// Sends the bytes, closes for writing and reads what comes until the server
// closes; sending stops when the server has stopped reading. False when the
// server kept the connection open past the time.
bool Exchange(uint16_t port, std::string_view bytes, std::string& answers) {
  const int fd = Connect(port);
  size_t sent = 0;
  bool writing = true;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  for (;;) {
    if (writing && sent == bytes.size()) {
      ::shutdown(fd, SHUT_WR);
      writing = false;
    }
    pollfd p{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      Reset(fd);
      return false;
    }
    // In short waits, and again after a signal (libFuzzer's timer is one).
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(200, left.count())));
    if (ready < 0 && errno != EINTR) fuzz::Broken("poll failed");
    if (ready <= 0) continue;
    if (p.revents & POLLIN || (p.revents & (POLLHUP | POLLERR))) {
      char buffer[16384];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;  // closed, or reset after a refusal
      answers.append(buffer, static_cast<size_t>(n));
    } else if (writing && (p.revents & POLLOUT)) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n < 0) writing = false;  // the server closed its side
      else sent += static_cast<size_t>(n);
    }
  }
  Reset(fd);
  return true;
}

// Takes the answers apart: a status line, header lines, a body of its
// Content-Length. The server never sends chunks.
void CheckAnswers(std::string_view answers) {
  while (!answers.empty()) {
    fuzz::Expect(answers.substr(0, 9) == "HTTP/1.1 " || answers.substr(0, 9) == "HTTP/1.0 ",
                 "an answer starts with a status line");
    const size_t headEnd = answers.find("\r\n\r\n");
    fuzz::Expect(headEnd != std::string_view::npos, "an answer's head is whole");
    const std::string_view head = answers.substr(0, headEnd + 2);
    size_t length = 0;
    bool json = false;
    for (size_t at = head.find("\r\n") + 2; at < head.size();) {
      const size_t lineEnd = head.find("\r\n", at);
      std::string line(head.substr(at, lineEnd - at));
      for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (line.rfind("content-length: ", 0) == 0) length = std::stoul(line.substr(16));
      if (line.rfind("content-type: application/json", 0) == 0) json = true;
      at = lineEnd + 2;
    }
    fuzz::Expect(answers.size() >= headEnd + 4 + length, "an answer's body is whole");
    const std::string_view body = answers.substr(headEnd + 4, length);
    if (json) fuzz::Expect(nlohmann::json::accept(body), "a JSON answer's body is JSON");
    answers.remove_prefix(headEnd + 4 + length);
  }
}

std::string Replaced(std::string_view input, std::string_view placeholder, const std::string& with) {
  std::string out;
  for (size_t at = 0;;) {
    const size_t found = input.find(placeholder, at);
    out.append(input.substr(at, found - at));
    if (found == std::string_view::npos) return out;
    out += with;
    at = found + placeholder.size();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLogs();
  std::string error;
  static std::unique_ptr<data::GameDatabase> game = server::LoadServerContent(QELVAR_CONTENT_DIR, error);
  if (!game) fuzz::Broken("the sample game does not load: " + error);
  server::GameServerSettings settings;
  settings.http.address = "127.0.0.1";
  settings.http.port = 0;
  settings.http.threads = 1;
  settings.http.requestTimeoutMs = 2000;
  settings.http.idleTimeoutMs = 2000;
  settings.passwordHash = service::local::PasswordHashSettings::TestSpeed();
  settings.hashThreads = 1;
  settings.lockoutFailures = 0;
  settings.playerLimit = {1e9, 1e9};  // the fuzzer is one player and one address, and fast
  settings.signInLimit = {1e9, 1e9};
  settings.requestLog = "";
  settings.rulesSeed = 1;
  const auto db = fuzz::FreshFolder("server") / "qelvarServer.sqlite3";
  gameServer = new server::GameServer(settings, *game,
                                      std::make_unique<server::SqliteServerStore>(
                                          server::SqliteServerStoreSettings{.dbPath = db.string(), .readers = 1}));
  if (!gameServer->Start(error)) fuzz::Broken("the server does not start: " + error);

  const std::string body = R"({"displayName":"Fuzz","userName":"fuzz","password":"secret"})";
  std::string answer;
  Exchange(gameServer->Port(),
           "POST /v1/auth/register HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               body,
           answer);
  const size_t at = answer.find("\r\n\r\n");
  const auto parsed = nlohmann::json::parse(answer.substr(at == std::string::npos ? 0 : at + 4), nullptr, false);
  if (!parsed.is_object() || !parsed.contains("authToken")) fuzz::Broken("cannot register: " + answer);
  token = new std::string(parsed["authToken"].get<std::string>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string request = Replaced(fuzz::AsText(data, size), "@TOKEN@", *token);
  std::string answers;
  fuzz::Expect(Exchange(gameServer->Port(), request, answers),
               "the server closes a connection once its bytes have come and its answers have gone");
  CheckAnswers(answers);
  return 0;
}
