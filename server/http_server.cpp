// The only file that includes Beast and Asio: they cost much compile time and memory.
#include <utility>  // before Asio: g++ 12 misses std::exchange otherwise

#include "server/http_server.h"

#include <pthread.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/core/log.h"

namespace qelvar::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

const std::string* HttpRequest::Header(std::string_view lowerName) const {
  for (const auto& [name, value] : headers) {
    if (name == lowerName) return &value;
  }
  return nullptr;
}

namespace {
class Connection;
}  // namespace

struct HttpServer::Impl {
  HttpServerSettings settings;
  HttpHandler& handler;
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  std::vector<std::optional<asio::executor_work_guard<asio::io_context::executor_type>>> guards;
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  std::vector<std::thread> threads;
  std::atomic<int> open{0};
  std::atomic<int> answering{0};  // answers handed over and not yet written
  uint16_t port = 0;
  // Per thread, touched only on it: the connections waiting for their next
  // request, the one waiting longest first.
  std::vector<std::list<Connection*>> idle;
  std::mutex addressMutex;
  std::unordered_map<std::string, int> perAddress;

  Impl(HttpServerSettings s, HttpHandler& h) : settings(std::move(s)), handler(h) {}

  void Accept(int thread);
  void Admit(int thread, tcp::socket socket);
  bool TakeAddress(const std::string& address);
  void ReleaseAddress(const std::string& address);
  bool MakeRoom(int thread);
  void Opened() { handler.ConnectionsChanged(++open); }
  void Closed() { handler.ConnectionsChanged(--open); }
};

namespace {

// A folded header line (a line break followed by a space or tab). The parser
// would join it to the line before; a proxy in front of us might not, and read
// the request's length otherwise.
bool HasFoldedLine(std::string_view head) {
  for (size_t at = head.find("\r\n"); at != std::string_view::npos; at = head.find("\r\n", at + 2)) {
    if (at + 2 < head.size() && (head[at + 2] == ' ' || head[at + 2] == '\t')) return true;
  }
  return false;
}

// Transfer-Encoding is taken only as "chunked" alone on HTTP/1.1. With another
// coding, or on 1.0, where the body ends is not certain (the parser would take
// it as none and read the body as the next request), so such a request is
// refused and nothing after it is read.
bool FramedOneWay(const http::request<http::string_body>& message) {
  const auto [first, last] = message.equal_range(http::field::transfer_encoding);
  if (first == last) return true;
  if (message.version() < 11) return false;
  int codings = 0;
  bool chunked = false;
  for (auto field = first; field != last; ++field) {
    const auto value = field->value();
    std::string_view list(value.data(), value.size());
    while (!list.empty()) {
      const size_t comma = std::min(list.find(','), list.size());
      std::string_view coding = list.substr(0, comma);
      list.remove_prefix(std::min(comma + 1, list.size()));
      while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) coding.remove_prefix(1);
      while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.remove_suffix(1);
      if (coding.empty()) continue;
      ++codings;
      chunked = beast::iequals(beast::string_view(coding.data(), coding.size()), "chunked");
    }
  }
  return codings == 1 && chunked;
}

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpServer::Impl& server, int thread, tcp::socket socket, std::string remote)
      : server_(server),
        thread_(thread),
        stream_(std::move(socket)),
        // Room for one head, or one chunk line or trailer, however long the peer makes it.
        buffer_(2 * server.settings.headLimit),
        remote_(std::move(remote)) {
    beast::error_code ec;
    stream_.socket().set_option(tcp::no_delay(true), ec);
    server_.Opened();
  }
  ~Connection() {
    LeaveIdle();
    server_.ReleaseAddress(remote_);
    server_.Closed();
  }

  void Start() { WaitForRequest(); }

  // Closes a connection that waits for its next request, to make room for a new one.
  void Drop() {
    LeaveIdle();
    Close();
  }

 private:
  // Keep-alive: wait (idle limit) for the first byte of the next request.
  void WaitForRequest() {
    if (buffer_.size() > 0) return BeginRequest();
    EnterIdle();
    stream_.expires_after(std::chrono::milliseconds(server_.settings.idleTimeoutMs));
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->LeaveIdle();
      if (ec) return self->Close();
      self->buffer_.commit(n);
      self->BeginRequest();
    });
  }

  void EnterIdle() {
    auto& list = server_.idle[static_cast<size_t>(thread_)];
    idleAt_ = list.insert(list.end(), this);
    idle_ = true;
  }

  void LeaveIdle() {
    if (!idle_) return;
    server_.idle[static_cast<size_t>(thread_)].erase(idleAt_);
    idle_ = false;
  }

  // One time limit from a request's first byte to its last, however slowly they come.
  void BeginRequest() {
    stream_.expires_after(std::chrono::milliseconds(server_.settings.requestTimeoutMs));
    parser_.reset();
    scanned_ = 0;
    ReadHead();
  }

  // Reads up to the end of the head and looks at its lines before the parser does.
  void ReadHead() {
    const std::string_view bytes(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    size_t end = 0;
    for (size_t i = scanned_; i < bytes.size() && end == 0; ++i) {
      if (bytes[i] != '\n') continue;
      if (i == 0 || bytes[i - 1] != '\r') return Refuse(HttpRefusal::Malformed);  // a line ends in CR LF
      if (i >= 3 && bytes[i - 2] == '\n') end = i + 1;
    }
    if (end == 0) {
      if (bytes.size() >= server_.settings.headLimit) return Refuse(HttpRefusal::Malformed);
      scanned_ = bytes.size();
      const size_t room = std::min<size_t>(4096, buffer_.max_size() - buffer_.size());
      stream_.async_read_some(buffer_.prepare(room), [self = shared_from_this()](beast::error_code ec, size_t n) {
        if (ec) return self->Close();
        self->buffer_.commit(n);
        self->ReadHead();
      });
      return;
    }
    if (HasFoldedLine(bytes.substr(0, end))) return Refuse(HttpRefusal::Malformed);
    ReadRequest();
  }

  void ReadRequest() {
    parser_.emplace();
    parser_->body_limit(server_.settings.bodyLimit);
    parser_->header_limit(static_cast<uint32_t>(server_.settings.headLimit));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  HttpRequest Partial() const {
    HttpRequest request;
    request.remoteAddress = remote_;
    request.thread = thread_;
    if (parser_ && parser_->is_header_done()) {
      const auto& head = parser_->get();
      request.method = std::string(head.method_string());
      const std::string target(head.target());
      request.path = target.substr(0, target.find('?'));
    }
    return request;
  }

  void Refuse(HttpRefusal refusal) { Send(server_.handler.Refused(refusal, Partial()), false, true); }

  void OnRead(beast::error_code ec) {
    stream_.expires_never();
    if (ec == http::error::body_limit) return Refuse(HttpRefusal::TooLarge);
    if (ec && ec.category() == http::make_error_code(http::error::bad_target).category() &&
        ec != http::error::end_of_stream) {
      return Refuse(HttpRefusal::Malformed);
    }
    if (ec) return Close();  // the peer left, or the time ran out

    auto& message = parser_->get();
    if (!FramedOneWay(message)) return Refuse(HttpRefusal::Malformed);
    HttpRequest request = Partial();
    for (const auto& field : message) {
      std::string name(field.name_string());
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      request.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    request.body = std::move(message.body());
    const bool keepAlive = message.keep_alive();
    version_ = message.version();
    auto self = shared_from_this();
    server_.handler.Handle(std::move(request), [self, keepAlive](HttpResponse response) {
      ++self->server_.answering;
      asio::post(self->stream_.get_executor(), [self, keepAlive, response = std::move(response)]() mutable {
        self->Send(std::move(response), keepAlive, false, true);
      });
    });
  }

  // linger: the peer may still be sending what was refused; closing now would
  // reset the connection and could lose the answer on its way.
  // counted: an answer of the handler, counted in `answering` until it is written.
  void Send(HttpResponse answer, bool keepAlive, bool linger = false, bool counted = false) {
    auto response = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(answer.status), version_ ? version_ : 11);
    response->set(http::field::content_type, answer.contentType);
    for (auto& [name, value] : answer.headers) response->set(name, value);
    response->body() = std::move(answer.body);
    response->keep_alive(keepAlive);
    response->prepare_payload();
    stream_.expires_after(std::chrono::milliseconds(server_.settings.requestTimeoutMs));
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response, keepAlive, linger, counted](beast::error_code ec, size_t) {
                        if (counted) --self->server_.answering;
                        self->stream_.expires_never();
                        if (!ec && linger) return self->Linger();
                        if (ec || !keepAlive) return self->Close();
                        self->WaitForRequest();
                      });
  }

  // Sends nothing more and reads what still comes, for a second at most, before closing.
  void Linger() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.expires_after(std::chrono::seconds(1));
    Drain();
  }

  void Drain() {
    buffer_.consume(buffer_.size());
    stream_.async_read_some(buffer_.prepare(16384), [self = shared_from_this()](beast::error_code ec, size_t n) {
      if (ec) return self->Close();
      self->buffer_.commit(n);
      self->Drain();
    });
  }

  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
  }

  HttpServer::Impl& server_;
  int thread_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string remote_;
  unsigned version_ = 11;
  size_t scanned_ = 0;  // bytes of the head already searched for its end
  bool idle_ = false;
  std::list<Connection*>::iterator idleAt_;
};

}  // namespace

void HttpServer::Impl::Accept(int thread) {
  tcp::acceptor& acceptor = *acceptors[static_cast<size_t>(thread)];
  acceptor.async_accept(*contexts[static_cast<size_t>(thread)], [this, thread](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;  // closed
    if (!ec) Admit(thread, std::move(socket));
    if (acceptors[static_cast<size_t>(thread)]->is_open()) Accept(thread);
  });
}

// A refused socket is closed as it goes out of scope, before anything of it is read.
void HttpServer::Impl::Admit(int thread, tcp::socket socket) {
  beast::error_code ec;
  const tcp::endpoint remote = socket.remote_endpoint(ec);
  if (ec) return;  // gone already
  std::string address = remote.address().to_string();
  if (!TakeAddress(address)) return handler.ConnectionDropped(DroppedConnection::AddressLimit);
  if (open.load() >= settings.maxConnections && !MakeRoom(thread)) {
    ReleaseAddress(address);
    return handler.ConnectionDropped(DroppedConnection::ServerFull);
  }
  std::make_shared<Connection>(*this, thread, std::move(socket), std::move(address))->Start();
}

bool HttpServer::Impl::TakeAddress(const std::string& address) {
  std::lock_guard lock(addressMutex);
  auto [it, added] = perAddress.try_emplace(address, 0);
  if (it->second >= settings.maxConnectionsPerAddress) {
    if (added) perAddress.erase(it);
    return false;
  }
  ++it->second;
  return true;
}

void HttpServer::Impl::ReleaseAddress(const std::string& address) {
  std::lock_guard lock(addressMutex);
  auto it = perAddress.find(address);
  if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
}

// The connection of this thread idle longest goes: a kept connection costs its
// client only a reconnect, while a refused new one costs a player the game.
bool HttpServer::Impl::MakeRoom(int thread) {
  auto& waiting = idle[static_cast<size_t>(thread)];
  if (waiting.empty()) return false;
  waiting.front()->Drop();
  handler.ConnectionDropped(DroppedConnection::IdleMadeRoom);
  return true;
}

HttpServer::HttpServer(HttpServerSettings settings, HttpHandler& handler)
    : impl_(std::make_unique<Impl>(std::move(settings), handler)) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Start(std::string& error) {
  Impl& s = *impl_;
  const int threads = std::max(1, s.settings.threads);
  beast::error_code ec;
  const asio::ip::address address = asio::ip::make_address(s.settings.address, ec);
  if (ec) {
    error = "not an address: " + s.settings.address;
    return false;
  }
  uint16_t port = s.settings.port;
  s.idle.resize(static_cast<size_t>(threads));
  for (int i = 0; i < threads; ++i) {
    s.contexts.push_back(std::make_unique<asio::io_context>(1));
    auto acceptor = std::make_unique<tcp::acceptor>(*s.contexts.back());
    const tcp::endpoint endpoint(address, port);
    acceptor->open(endpoint.protocol(), ec);
    if (!ec) acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor->set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true), ec);
    if (!ec) acceptor->bind(endpoint, ec);
    if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      error = "cannot listen on " + s.settings.address + ":" + std::to_string(port) + ": " + ec.message();
      s.acceptors.clear();
      s.contexts.clear();
      return false;
    }
    port = acceptor->local_endpoint().port();  // the system's pick, shared by the other threads
    s.acceptors.push_back(std::move(acceptor));
  }
  s.port = port;
  for (int i = 0; i < threads; ++i) {
    s.guards.emplace_back(asio::make_work_guard(*s.contexts[static_cast<size_t>(i)]));
    s.Accept(i);
  }
  for (int i = 0; i < threads; ++i) {
    s.threads.emplace_back([&s, i] {
      pthread_setname_np(pthread_self(), "qelvar-http");
      for (;;) {
        try {
          s.contexts[static_cast<size_t>(i)]->run();
          return;
        } catch (const std::exception& e) {
          platform::core::LogError(std::string("HTTP thread: ") + e.what());
        }
      }
    });
  }
  return true;
}

uint16_t HttpServer::Port() const { return impl_->port; }

int HttpServer::Threads() const { return static_cast<int>(impl_->contexts.size()); }

void HttpServer::Post(int thread, std::function<void()> fn) {
  asio::post(*impl_->contexts[static_cast<size_t>(thread)], std::move(fn));
}

void HttpServer::StopAccepting() {
  for (size_t i = 0; i < impl_->acceptors.size(); ++i) {
    asio::post(*impl_->contexts[i], [acceptor = impl_->acceptors[i].get()] {
      beast::error_code ec;
      acceptor->close(ec);
    });
  }
}

void HttpServer::Stop() {
  Impl& s = *impl_;
  // Answers already handed over go out first (a stopped thread would drop them).
  for (int i = 0; i < 500 && s.answering.load() > 0 && !s.threads.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  for (auto& guard : s.guards) guard.reset();
  for (auto& context : s.contexts) context->stop();
  for (auto& thread : s.threads) {
    if (thread.joinable()) thread.join();
  }
  s.threads.clear();
  s.acceptors.clear();
  s.contexts.clear();
  s.guards.clear();
}

}  // namespace qelvar::server
