// The remote back end reading the game server's answers. A stand-in server in
// this process answers every request with the input's answer, so that the real
// client (HTTP, the answer's errors and body) and the remote back end (script
// data into results, account details into the player) read it. The input:
//   line 1: the call: an event TARGET, or Register, Login, RegisterOrLogin,
//           GuestLogin or SetProfileName
//   line 2: the event's DATA, one line of JSON (ignored by the other calls)
//   line 3: the answer's status (200 to 599)
//   after:  the answer's body
// The promise: every call is answered, with a result or an error, and never
// twice.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "data/content_loader.h"
#include "fuzz/fuzz_support.h"
#include "platform/core/clock.h"
#include "platform/core/preferences.h"
#include "player/player_caches.h"
#include "service/remote/remote_game_service.h"
#include "service/wire/event_codec.h"

using namespace qelvar;
namespace op = service::op;

namespace {

// What the stand-in server answers, but for the health, which it answers as a
// working server does.
struct Canned {
  std::mutex mutex;
  int status = 200;
  std::string body;
  std::string health;
};
Canned* canned = nullptr;

bool ReadRequest(int fd, std::string& pending) {
  for (;;) {
    const size_t headEnd = pending.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      size_t length = 0;
      std::string head = pending.substr(0, headEnd);
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (const size_t at = head.find("\r\ncontent-length: "); at != std::string::npos) {
        std::from_chars(head.data() + at + 18, head.data() + head.size(), length);
      }
      if (pending.size() >= headEnd + 4 + length) {
        const bool health = pending.rfind("GET /v1/health ", 0) == 0;
        pending.erase(0, headEnd + 4 + length);
        std::string answer;
        {
          std::lock_guard lock(canned->mutex);
          const std::string& body = health ? canned->health : canned->body;
          answer = "HTTP/1.1 " + std::to_string(health ? 200 : canned->status) +
                   " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n\r\n" + body;
        }
        for (size_t sent = 0; sent < answer.size();) {
          const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) return false;
          sent += static_cast<size_t>(n);
        }
        return true;
      }
    }
    char buffer[16384];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<size_t>(n));
  }
}

uint16_t StartStandIn() {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    fuzz::Broken("the stand-in server cannot listen");
  }
  std::thread([listener] {
    for (;;) {
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      std::thread([fd] {
        std::string pending;
        while (ReadRequest(fd, pending)) {
        }
        ::close(fd);
      }).detach();
    }
  }).detach();
  return ntohs(address.sin_port);
}

class Remote final : public service::remote::RemoteGameService {
 public:
  using RemoteGameService::RemoteGameService;
  // The back end's step without the frame's clock refresh, which would add a
  // request of its own.
  void Pump() { StepBackEnd(); }
};

struct Client {
  std::unique_ptr<data::GameDatabase> database;
  std::unique_ptr<platform::core::Preferences> preferences;
  platform::core::ManualClock clock{1'767'225'600'000};
  std::unique_ptr<player::PlayerCaches> caches;
  std::unique_ptr<Remote> remote;
};
Client* client = nullptr;

// The account calls are no events: they are made here, with fixed arguments.
bool AccountCall(const std::string& name, service::AnyOperation& operation) {
  if (name == "Register") operation = op::Register{.username = "fuzz", .password = "secret"};
  else if (name == "Login") operation = op::Login{.username = "fuzz", .password = "secret"};
  else if (name == "RegisterOrLogin") operation = op::RegisterOrLogin{.username = "fuzz", .password = "secret"};
  else if (name == "GuestLogin") operation = op::GuestLogin{.deviceId = "fuzz-device"};
  else if (name == "SetProfileName") operation = op::SetProfileName{.profileName = "Fuzz"};
  else return false;
  return true;
}

// The next line of the input, and the rest after it.
std::string_view Line(std::string_view& input) {
  const size_t end = input.find('\n');
  const std::string_view line = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLogs();
  canned = new Canned();
  client = new Client();
  auto loaded = data::LoadContent(QELVAR_CONTENT_DIR);
  if (!loaded.ok()) fuzz::Broken("the sample game does not load");
  client->database = std::move(loaded.database);
  canned->health = nlohmann::json{{"status", "ok"},
                                  {"database", "ok"},
                                  {"content", service::remote::ContentDigest(*client->database)}}
                       .dump();
  const uint16_t port = StartStandIn();
  client->preferences = std::make_unique<platform::core::Preferences>(
      platform::core::PreferencesSettings{fuzz::FreshFolder("remote") / "preferences.json"});
  client->caches = std::make_unique<player::PlayerCaches>(*client->database);
  service::remote::RemoteServiceSettings settings;
  settings.backend.url = "http://127.0.0.1:" + std::to_string(port);
  settings.backend.deviceId = "fuzz-device";
  settings.backend.requestTimeoutMs = 5000;
  client->remote = std::make_unique<Remote>(settings, *client->database, *client->preferences, client->clock,
                                            *client->caches);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::AsText(data, size);
  const std::string name(Line(input));
  const std::string_view eventData = Line(input);
  const std::string_view statusText = Line(input);
  int status = 0;
  if (std::from_chars(statusText.data(), statusText.data() + statusText.size(), status).ec != std::errc() ||
      status < 200 || status > 599) {  // a 1xx is no answer: the client waits for the one after it
    return 0;
  }
  service::AnyOperation operation;
  if (!AccountCall(name, operation)) {
    const auto json = nlohmann::json::parse(eventData, nullptr, false);
    std::string reason;
    if (json.is_discarded() ||
        service::wire::ReadEvent(name, json, operation, reason) != service::wire::EventProblem::None) {
      return 0;
    }
  }
  {
    std::lock_guard lock(canned->mutex);
    canned->status = status;
    canned->body = std::string(input);
  }

  Remote& remote = *client->remote;
  remote.Client().RestoreSession("fuzz-player", std::string(64, 'a'));
  int answered = 0;
  std::visit(
      [&](auto& call) {
        remote.Call(
            std::move(call), [&](const auto&) { ++answered; }, [&](const std::string&) { ++answered; });
      },
      operation);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (answered == 0 && std::chrono::steady_clock::now() < end) {
    remote.Pump();
    if (answered == 0) remote.Client().Wait(2);
  }
  fuzz::Expect(answered == 1, "a call is answered once");
  remote.Pump();
  fuzz::Expect(answered == 1, "a call is answered once, and only once");
  fuzz::Expect(remote.Pending() == 0, "nothing is left waiting after the answer");
  return 0;
}
