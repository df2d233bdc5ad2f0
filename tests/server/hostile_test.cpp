// Hostile clients against the qelvar-server program: slow heads and bodies,
// many idle connections, a flood from one address, framing that could be read
// two ways, chunk lines without end, deep nesting, huge numbers and broken
// UTF-8. While each runs, a normal player goes on playing and the server's
// memory and sockets are watched from /proc.
//
// The server of this program: 2 threads, 2 s to send a request, 200
// connections at most, 40 from one address. The bounds:
//  - its resident memory grows by at most 48 MiB during an attack;
//  - it holds at most 200 connections, plus its listening sockets and a few
//    being closed;
//  - every request of the normal player is answered, nine in ten within 100 ms
//    and none later than 1 s: half the time after which the server cuts a
//    hostile client off, so a player kept waiting behind one fails, while a
//    busy 2-core machine running other tests beside this one still passes.
// An address-sanitized build is allowed its quarantine of freed memory more,
// and 300 ms for nine answers in ten.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "server_fixture.h"
#include "server_process.h"
#include "support/temp_folder.h"

namespace qelvar::server::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kMaxConnections = 200;
constexpr int kPerAddress = 40;
constexpr int kRequestSeconds = 2;
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer keeps freed blocks back (its quarantine, 256 MiB by
// default) and makes the server's parsing some times slower.
constexpr long kMemoryGrowthKiB = (48 + 256) * 1024;
constexpr double kSlower = 3;
#else
constexpr long kMemoryGrowthKiB = 48 * 1024;
constexpr double kSlower = 1;
#endif
constexpr int kSocketSlack = 8;  // listening sockets, and connections on their way out
constexpr double kMostAnswersMs = 100 * kSlower;  // nine in ten
constexpr double kEveryAnswerMs = 1000;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The client side of the attacks needs many descriptors too.
void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

class HostileServer {
 public:
  HostileServer() : folder_("qelvar-hostile") {
    RaiseOpenFileLimit();
    process_ = std::make_unique<ServerProcess>(
        folder_.path(), (folder_ / "server.sqlite3").string(), "server",
        std::vector<std::string>{"--threads", "2", "--request-timeout", std::to_string(kRequestSeconds),
                                 "--idle-timeout", "30", "--max-connections", std::to_string(kMaxConnections),
                                 "--max-connections-per-address", std::to_string(kPerAddress), "--request-log",
                                 RequestLog().string()});
  }
  ServerProcess& Process() { return *process_; }
  uint16_t Port() const { return process_->Port(); }
  std::filesystem::path RequestLog() const { return folder_ / "requests.jsonl"; }
  std::string Log() const {
    std::ifstream in(folder_ / "server.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  support::TempFolder folder_;
  std::unique_ptr<ServerProcess> process_;
};

HostileServer* started = nullptr;  // on first use; stopped by the environment below

HostileServer& Server() {
  if (!started) started = new HostileServer();
  return *started;
}

// At the end the server stops gracefully and every line of its request log is
// JSON, whatever the requests held.
class StopsCleanly : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!started) return;
    HostileServer& server = *started;
    EXPECT_EQ(server.Process().Stop(SIGTERM), 0) << server.Log();
    std::ifstream log(server.RequestLog());
    std::string line;
    int lines = 0;
    while (std::getline(log, line)) {
      ++lines;
      EXPECT_FALSE(json::parse(line, nullptr, false).is_discarded()) << line;
    }
    EXPECT_GT(lines, 0);
    delete started;  // and its folder with it
    started = nullptr;
  }
};
[[maybe_unused]] const ::testing::Environment* const kStopsCleanly = ::testing::AddGlobalTestEnvironment(new StopsCleanly);

// A player beside the attack: its currencies on its kept connection and the
// health on a fresh one, in turn, every 20 ms; each answer's time is kept.
class NormalPlayer {
 public:
  explicit NormalPlayer(uint16_t port) : port_(port) {
    HttpClient client(port);
    token_ = Register(client, "normal").token;
    thread_ = std::thread([this] { Play(); });
  }
  ~NormalPlayer() { Finish(); }

  void WaitForFirstAnswer() const {
    while (answered_ == 0 && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  void Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  // After Finish.
  int Requests() const { return static_cast<int>(times_.size()); }
  int Failed() const { return failed_; }
  double Percentile(double p) const {
    if (times_.empty()) return 0;
    std::vector<double> sorted = times_;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())))];
  }

 private:
  void Play() {
    HttpClient kept(port_, 5000);
    for (int i = 0; !stop_; ++i) {
      const auto start = Clock::now();
      int status;
      if (i % 2 == 0) {
        status = Event(kept, token_, "GetCurrencyList").status;
      } else {
        HttpClient fresh(port_, 5000);
        status = fresh.Get("/v1/health").status;
      }
      times_.push_back(MsSince(start));
      if (status != 200) ++failed_;
      ++answered_;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  uint16_t port_;
  std::string token_;
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
  std::vector<double> times_;
  int failed_ = 0;
  std::thread thread_;
};

// The server's largest memory growth and socket count while it runs.
class Watch {
 public:
  explicit Watch(ServerProcess& server) : server_(server), baseline_(server.ResidentKiB()) {
    thread_ = std::thread([this] {
      while (!stop_) {
        growth_ = std::max(growth_.load(), server_.ResidentKiB() - baseline_);
        sockets_ = std::max(sockets_.load(), server_.OpenSockets());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~Watch() { Finish(); }
  void Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  long GrowthKiB() const { return growth_; }
  int Sockets() const { return sockets_; }

 private:
  ServerProcess& server_;
  long baseline_;
  std::atomic<bool> stop_{false};
  std::atomic<long> growth_{0};
  std::atomic<int> sockets_{0};
  std::thread thread_;
};

// Runs the attack while a normal player plays, then checks the bounds.
void UnderAttack(const std::function<void()>& attack) {
  HostileServer& server = Server();
  ASSERT_NE(server.Port(), 0) << server.Log();
  NormalPlayer player(server.Port());
  player.WaitForFirstAnswer();
  Watch watch(server.Process());
  attack();
  player.Finish();
  watch.Finish();
  std::printf("normal player: %d requests, p50 %.1f ms, p90 %.1f ms, max %.1f ms; server: +%ld KiB, %d sockets\n",
              player.Requests(), player.Percentile(0.5), player.Percentile(0.9), player.Percentile(1.0),
              watch.GrowthKiB(), watch.Sockets());
  EXPECT_EQ(player.Failed(), 0);
  EXPECT_GE(player.Requests(), 2);  // one before the attack, and more while it ran
  EXPECT_LE(player.Percentile(0.9), kMostAnswersMs);
  EXPECT_LE(player.Percentile(1.0), kEveryAnswerMs);
  EXPECT_LE(watch.GrowthKiB(), kMemoryGrowthKiB);
  EXPECT_LE(watch.Sockets(), kMaxConnections + kSocketSlack);
}

// One of the loopback addresses 127.B.C.D, so that each attack has addresses of its own.
std::string Address(int b, int n) { return "127." + std::to_string(b) + "." + std::to_string(n / 250) + "." +
                                           std::to_string(2 + n % 250); }

// Attacks that end at once are made again and again for a while, so that the
// normal player plays during them.
void Repeat(const std::function<void()>& attack) {
  const auto start = Clock::now();
  do attack();
  while (!::testing::Test::HasFailure() && MsSince(start) < 500);
}

// A counter's value on the metrics page; -1 when it is not there.
double Counter(const std::string& page, const std::string& series) {
  const size_t at = page.find("\n" + series + " ");
  return at == std::string::npos ? -1 : std::stod(page.substr(at + series.size() + 2));
}

int StatusLines(const std::string& bytes) {
  int lines = 0;
  for (size_t at = bytes.find("HTTP/1."); at != std::string::npos; at = bytes.find("HTTP/1.", at + 1)) ++lines;
  return lines;
}

TEST(Hostile, SlowHeadsAndBodiesAreCutOffAtTheRequestTimeLimit) {
  struct Slow {
    std::unique_ptr<HttpClient> client;
    std::string bytes;
    size_t sent = 0;
    Clock::time_point first;
    double closedAfterMs = -1;
  };
  UnderAttack([] {
    const std::string head = "POST /v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 200\r\n\r\n";
    std::vector<Slow> slow(30);
    for (size_t i = 0; i < slow.size(); ++i) {
      slow[i].client = std::make_unique<HttpClient>(Server().Port(), 5000, Address(2, static_cast<int>(i)));
      ASSERT_TRUE(slow[i].client->Connect());
      // Half of them trickle the head; the other half send it whole and trickle the body.
      const bool body = i % 2 == 1;
      slow[i].bytes = body ? head + std::string(200, ' ') : head;
      if (body) slow[i].client->Send(head);
      slow[i].sent = body ? head.size() : 0;
      slow[i].first = Clock::now();
    }
    // A byte each every 200 ms, till the server closes them or twice the limit has passed.
    const auto end = Clock::now() + std::chrono::seconds(2 * kRequestSeconds);
    while (Clock::now() < end) {
      bool open = false;
      for (Slow& s : slow) {
        if (s.closedAfterMs >= 0) continue;
        if (s.client->ClosedByServer(0)) {
          s.closedAfterMs = MsSince(s.first);
          continue;
        }
        open = true;
        if (s.sent < s.bytes.size()) s.client->Send(s.bytes.substr(s.sent++, 1));
      }
      if (!open) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (size_t i = 0; i < slow.size(); ++i) {
      EXPECT_GE(slow[i].closedAfterMs, kRequestSeconds * 1000 - 250) << i;
      EXPECT_LE(slow[i].closedAfterMs, kRequestSeconds * 1000 + 1000) << i;
    }
  });
}

TEST(Hostile, IdleConnectionsBeyondTheLimitPushOutTheLongestIdle) {
  UnderAttack([] {
    std::vector<std::unique_ptr<HttpClient>> idle;
    for (int i = 0; i < 2 * kMaxConnections; ++i) {
      idle.push_back(std::make_unique<HttpClient>(Server().Port(), 5000, Address(3, i / kPerAddress)));
      ASSERT_TRUE(idle.back()->Connect()) << i;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int firstClosed = 0;
    for (int i = 0; i < kMaxConnections / 2; ++i) firstClosed += idle[static_cast<size_t>(i)]->ClosedByServer(0);
    EXPECT_EQ(firstClosed, kMaxConnections / 2) << "the connections idle longest are the ones closed";
    // A newcomer gets in and is answered.
    HttpClient newcomer(Server().Port(), 5000, Address(3, 999));
    EXPECT_EQ(newcomer.Get("/v1/health").status, 200);
    EXPECT_GE(Counter(newcomer.Get("/metrics").body, "qelvar_dropped_connections_total{reason=\"idle_made_room\"}"),
              kMaxConnections);
  });
}

TEST(Hostile, AFloodOfConnectionsFromOneAddressKeepsOnlyItsShare) {
  UnderAttack([] {
    std::vector<std::unique_ptr<HttpClient>> flood;
    for (int i = 0; i < 600; ++i) {
      flood.push_back(std::make_unique<HttpClient>(Server().Port(), 5000, Address(4, 0)));
      ASSERT_TRUE(flood.back()->Connect()) << i;
    }
    // Meanwhile a second address opens and closes connections as fast as it can.
    std::atomic<bool> stop{false};
    std::thread churn([&] {
      for (int i = 0; i < 1000 && !stop; ++i) {
        HttpClient client(Server().Port(), 5000, Address(4, 1));
        client.Connect();
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int open = 0;
    for (auto& client : flood) open += !client->ClosedByServer(0);
    EXPECT_EQ(open, kPerAddress);
    stop = true;
    churn.join();
    flood.clear();
    // Its connections closed, the address is served again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    HttpClient again(Server().Port(), 5000, Address(4, 0));
    EXPECT_EQ(again.Get("/v1/health").status, 200);
    EXPECT_GE(Counter(again.Get("/metrics").body, "qelvar_dropped_connections_total{reason=\"address_limit\"}"),
              600 - kPerAddress);
  });
}

struct FramingCase {
  const char* what;
  std::string head;  // without the blank line
  std::string body;
};

// Each is followed on its connection by a request the server would answer 404:
// refusing the first must leave the second unread, or a proxy and the server
// could disagree about where it starts.
TEST(Hostile, FramingThatCouldBeReadTwoWaysIsRefusedAndWhatFollowsIsNeverRead) {
  const std::string get = "GET /v1/health HTTP/1.1\r\nHost: x\r\n";
  const FramingCase refused[] = {
      {"a length and chunks", get + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n"},
      {"chunks and a length", get + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", "0\r\n\r\n"},
      {"two lengths that differ", get + "Content-Length: 2\r\nContent-Length: 40\r\n", "{}"},
      {"a length list that differs", get + "Content-Length: 2, 40\r\n", "{}"},
      {"a coding other than chunked", get + "Transfer-Encoding: gzip\r\n", "{}"},
      {"chunked and then another coding", get + "Transfer-Encoding: chunked, identity\r\n", "0\r\n\r\n"},
      {"another coding and then chunked", get + "Transfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n"},
      {"a coding that only looks like chunked", get + "Transfer-Encoding: xchunked\r\n", "0\r\n\r\n"},
      {"a coding other than chunked with a length", get + "Transfer-Encoding: gzip\r\nContent-Length: 2\r\n", "{}"},
      {"chunked twice", get + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n"},
      {"chunks on HTTP/1.0", "GET /v1/health HTTP/1.0\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n"},
      {"a folded Transfer-Encoding", get + "Transfer-Encoding:\r\n chunked\r\n", "0\r\n\r\n"},
      {"a folded Content-Length", get + "Content-Length: 2\r\n\t2\r\n", "{}"},
      {"a folded header of no framing", get + "X-Note: a\r\n b\r\n", ""},
      {"white space before the colon", get + "Transfer-Encoding : chunked\r\n", "0\r\n\r\n"},
      {"lines that end in a bare LF", "GET /v1/health HTTP/1.1\nHost: x\n", ""},
      {"a bare CR inside a line", get + "X-Note: a\rContent-Length: 2\r\n", "{}"},
      {"a length beyond 64 bits", get + "Content-Length: 99999999999999999999999\r\n", ""},
      {"a signed length", get + "Content-Length: +2\r\n", "{}"},
      {"a chunk size beyond 64 bits", get + "Transfer-Encoding: chunked\r\n", "fffffffffffffffffffff\r\n"},
  };
  // The forms the server does read, each as one request.
  const FramingCase accepted[] = {
      {"a length", get + "Content-Length: 2\r\n", "{}"},
      {"the same length twice", get + "Content-Length: 2\r\nContent-Length: 2\r\n", "{}"},
      {"chunks", get + "Transfer-Encoding: chunked\r\n", "2\r\n{}\r\n0\r\n\r\n"},
      {"chunks named in capitals", get + "Transfer-Encoding: Chunked\r\n", "2\r\n{}\r\n0\r\n\r\n"},
  };
  const std::string next = "GET /v1/nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  UnderAttack([&] { Repeat([&] {
    for (const FramingCase& c : refused) {
      HttpClient client(Server().Port(), 5000, Address(5, 0));
      ASSERT_TRUE(client.Connect());
      client.Send(c.head + "\r\n" + c.body + next);
      std::string answers;
      EXPECT_TRUE(client.ClosedByServer(3000, &answers)) << c.what;
      EXPECT_EQ(StatusLines(answers), 1) << c.what << ": " << answers;
      EXPECT_EQ(answers.rfind("HTTP/1.1 400 ", 0), 0u) << c.what << ": " << answers;
      EXPECT_NE(answers.find(R"({"error":{"REQUEST":"MALFORMED"}})"), std::string::npos) << c.what;
    }
    for (const FramingCase& c : accepted) {
      HttpClient client(Server().Port(), 5000, Address(5, 1));
      ASSERT_TRUE(client.Connect());
      client.Send(c.head + "\r\n" + c.body + next);
      std::string answers;
      EXPECT_TRUE(client.ClosedByServer(3000, &answers)) << c.what;
      EXPECT_EQ(StatusLines(answers), 2) << c.what << ": " << answers;
      EXPECT_EQ(answers.rfind("HTTP/1.1 200 ", 0), 0u) << c.what << ": " << answers;
      EXPECT_NE(answers.find("HTTP/1.1 404 "), std::string::npos) << c.what;
    }
  }); });
}

// The parser keeps a chunk line, or a trailer, whole until its end: one without
// end is cut off at twice the head limit (32 KiB), however fast it comes.
TEST(Hostile, AChunkLineOrTrailerWithoutEndIsCutOffAtTheBufferLimit) {
  const std::string head = "POST /v1/auth/device HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::pair<const char*, std::string> cases[] = {{"a chunk extension", head + "1;"},
                                                       {"a trailer", head + "0\r\nX-Note: "}};
  UnderAttack([&] { Repeat([&] {
    for (const auto& [what, start] : cases) {
      HttpClient client(Server().Port(), 5000, Address(6, 0));
      ASSERT_TRUE(client.Connect());
      client.Send(start);
      const std::string more(64 * 1024, 'a');
      std::string answers;
      for (int sent = 0; sent < 1024 && answers.empty(); ++sent) {  // 64 MiB at most
        std::string got;
        const bool closed = !client.Send(more) || client.ClosedByServer(0, &got);
        answers += got;
        if (closed) break;
      }
      std::string rest;
      EXPECT_TRUE(client.ClosedByServer(3000, &rest)) << what;
      answers += rest;
      EXPECT_EQ(answers.rfind("HTTP/1.1 400 ", 0), 0u) << what << ": " << answers.substr(0, 200);
    }
  }); });
}

struct BodyCase {
  const char* what;
  const char* path;
  std::string body;
  int status;
};

std::string Nested(int depth, const std::string& inner = "1") {
  return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

std::string EventBody(const std::string& target, const std::string& data) {
  return R"({"eventKey":"SERVICE_EVENT","TARGET":")" + target + R"(","DATA":)" + data + "}";
}

TEST(Hostile, DeepNestingHugeNumbersAndBrokenTextAreRefusedAsMalformed) {
  std::string deepObject = "1";
  for (int i = 0; i < 10'000; ++i) deepObject = R"({"a":)" + deepObject + "}";
  const BodyCase cases[] = {
      {"a body nested 32000 deep", "/v1/event", Nested(32'000), 400},
      {"a member nested 30000 deep", "/v1/event", EventBody("SellItems", R"({"items":)" + Nested(30'000) + "}"), 400},
      {"a password nested 30000 deep", "/v1/auth/login", R"({"userName":"a","password":)" + Nested(30'000) + "}", 400},
      // Members an operation does not read are not looked at, however deep.
      {"an unread member nested 10000 deep", "/v1/event", EventBody("GetItemList", R"({"x":)" + deepObject + "}"), 200},
      {"a number beyond a double", "/v1/event", EventBody("StartStage", R"({"stageDataId":1e999})"), 400},
      {"an amount beyond a double", "/v1/event", EventBody("SellItems", R"({"items":{"a":-1e400}})"), 400},
      {"an amount beyond 64 bits", "/v1/event", EventBody("SellItems", R"({"items":{"a":99999999999999999999}})"), 400},
      {"an amount beyond 32 bits", "/v1/event", EventBody("SellItems", R"({"items":{"a":2147483648}})"), 400},
      {"a number of 60000 digits", "/v1/event",
       EventBody("FinishStage", R"({"session":"s","battleResult":1)" + std::string(60'000, '0') + R"(,"deadCharacters":0})"),
       400},
      {"a whole number as a huge float", "/v1/event",
       EventBody("FinishStage", R"({"session":"s","battleResult":1e300,"deadCharacters":0})"), 400},
      {"a byte that is no UTF-8", "/v1/auth/login", "{\"userName\":\"\xff\",\"password\":\"p\"}", 400},
      {"an overlong encoding", "/v1/auth/login", "{\"userName\":\"\xc0\xaf\",\"password\":\"p\"}", 400},
      {"a surrogate in UTF-8", "/v1/auth/login", "{\"userName\":\"\xed\xa0\x80\",\"password\":\"p\"}", 400},
      {"a sequence cut short", "/v1/auth/login", "{\"userName\":\"a\",\"password\":\"\xe2\x82\"}", 400},
      {"a lone surrogate escape", "/v1/auth/login", R"({"userName":"\ud800","password":"p"})", 400},
      {"a NUL in a name", "/v1/auth/register", R"({"displayName":"d","userName":"a\u0000b","password":"p"})", 400},
      {"a path that is no UTF-8", "/v1/\xff\xfe", "{}", 404},
  };
  UnderAttack([&] {
    // Four players at once, each through the whole table three times.
    std::vector<std::thread> clients;
    std::mutex mutex;
    std::vector<std::string> wrong;
    for (int t = 0; t < 4; ++t) {
      clients.emplace_back([&, t] {
        HttpClient client(Server().Port(), 5000, Address(7, t));
        const std::string token = Register(client, "hostile-bodies").token;
        for (int round = 0; round < 3; ++round) {
          for (const BodyCase& c : cases) {
            Answer answer = client.Request("POST", c.path, c.body, {{"Authorization", "Bearer " + token}});
            if (answer.status != c.status) {
              std::lock_guard lock(mutex);
              wrong.push_back(std::string(c.what) + ": " + std::to_string(answer.status) + " " + answer.body);
            }
          }
        }
      });
    }
    for (auto& client : clients) client.join();
    EXPECT_TRUE(wrong.empty()) << wrong.front();
  });
  // Header values that are no UTF-8 are refused as what they claim to be.
  HttpClient client(Server().Port());
  const std::string token = Register(client, "hostile-headers").token;
  EXPECT_EQ(Event(client, token, "GetItemList", json::object(), {{"Idempotency-Key", "\xff\xfe"}}).status, 400);
  EXPECT_EQ(client.Request("POST", "/v1/event", EventBody("GetItemList", "{}"), {{"Authorization", "Bearer \xff"}}).status,
            401);
}

// Under a low open-file limit the server lowers its connection limit to fit:
// full of idle connections, it still has a descriptor to accept a newcomer
// with, and makes room for it.
TEST(Limits, AServerUnderALowOpenFileLimitServesFewerConnectionsAndSaysSo) {
  support::TempFolder folder("qelvar-filelimit");
  ServerProcess server(folder.path(), (folder / "server.sqlite3").string(), "server",
                       {"--threads", "2", "--request-log", "", "--idle-timeout", "30"}, [] {
                         const rlimit low{128, 128};
                         setrlimit(RLIMIT_NOFILE, &low);
                       });
  ASSERT_NE(server.Port(), 0);
  std::vector<std::unique_ptr<HttpClient>> held;
  for (int i = 0; i < 300; ++i) {
    held.push_back(std::make_unique<HttpClient>(server.Port(), 5000, Address(8, i / 100)));
    held.back()->Connect();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  HttpClient newcomer(server.Port(), 3000);
  EXPECT_EQ(newcomer.Get("/v1/health").status, 200);
  std::ifstream log(folder / "server.log");
  const std::string text(std::istreambuf_iterator<char>(log), {});
  EXPECT_NE(text.find("does not fit the open-file limit of 128"), std::string::npos) << text;
  held.clear();
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace qelvar::server::testing
