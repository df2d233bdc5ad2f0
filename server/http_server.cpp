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
#include <optional>
#include <thread>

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

  Impl(HttpServerSettings s, HttpHandler& h) : settings(std::move(s)), handler(h) {}

  void Accept(int thread);
  void Opened() { handler.ConnectionsChanged(++open); }
  void Closed() { handler.ConnectionsChanged(--open); }
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpServer::Impl& server, int thread, tcp::socket socket)
      : server_(server), thread_(thread), stream_(std::move(socket)) {
    beast::error_code ec;
    const tcp::endpoint remote = stream_.socket().remote_endpoint(ec);
    if (!ec) remote_ = remote.address().to_string();
    stream_.socket().set_option(tcp::no_delay(true), ec);
    server_.Opened();
  }
  ~Connection() { server_.Closed(); }

  void Start() { WaitForRequest(); }

 private:
  // Keep-alive: wait (idle limit) for the first byte of the next request.
  void WaitForRequest() {
    if (buffer_.size() > 0) {
      ReadRequest();
      return;
    }
    stream_.expires_after(std::chrono::milliseconds(server_.settings.idleTimeoutMs));
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, size_t n) {
      if (ec) return self->Close();
      self->buffer_.commit(n);
      self->ReadRequest();
    });
  }

  void ReadRequest() {
    parser_.emplace();
    parser_->body_limit(server_.settings.bodyLimit);
    parser_->header_limit(16 * 1024);
    stream_.expires_after(std::chrono::milliseconds(server_.settings.requestTimeoutMs));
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

  void OnRead(beast::error_code ec) {
    stream_.expires_never();
    if (ec == http::error::body_limit) {
      return Send(server_.handler.Refused(HttpRefusal::TooLarge, Partial()), false, true);
    }
    if (ec && ec.category() == http::make_error_code(http::error::bad_target).category() &&
        ec != http::error::end_of_stream) {
      return Send(server_.handler.Refused(HttpRefusal::Malformed, Partial()), false, true);
    }
    if (ec) return Close();  // the peer left, or the time ran out

    auto& message = parser_->get();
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
};

}  // namespace

void HttpServer::Impl::Accept(int thread) {
  tcp::acceptor& acceptor = *acceptors[static_cast<size_t>(thread)];
  acceptor.async_accept(*contexts[static_cast<size_t>(thread)], [this, thread](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;  // closed
    if (!ec) std::make_shared<Connection>(*this, thread, std::move(socket))->Start();
    if (acceptors[static_cast<size_t>(thread)]->is_open()) Accept(thread);
  });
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
