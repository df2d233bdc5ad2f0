#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qelvar::platform::widgets {

// A list of callbacks raised in attach order. A handler attached under a key is kept once:
// attaching the same key again replaces it, so "detach, then attach" never doubles it.
// Handlers may attach and detach while the event is being raised; a handler detached then is
// not called, one attached then waits for the next raise.
template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;
  using Token = std::uint64_t;

  Token Attach(Handler handler) { return Add(nullptr, std::move(handler)); }
  Token Attach(const void* key, Handler handler) {
    for (auto& e : entries_) {
      if (key && e->key == key) {
        e->handler = std::move(handler);
        return e->token;
      }
    }
    return Add(key, std::move(handler));
  }
  void Detach(Token token) { Remove([&](const Entry& e) { return e.token == token; }); }
  void Detach(const void* key) { Remove([&](const Entry& e) { return key && e.key == key; }); }
  void Clear() { Remove([](const Entry&) { return true; }); }
  std::size_t Count() const { return entries_.size(); }
  bool Has(const void* key) const {
    for (const auto& e : entries_)
      if (e->key == key) return true;
    return false;
  }

  void Invoke(Args... args) const {
    auto snapshot = entries_;
    for (const auto& e : snapshot)
      if (e->attached && e->handler) e->handler(args...);
  }

 private:
  struct Entry {
    Token token;
    const void* key;
    Handler handler;
    bool attached = true;
  };
  Token Add(const void* key, Handler handler) {
    Token token = ++lastToken_;
    entries_.push_back(std::make_shared<Entry>(Entry{token, key, std::move(handler)}));
    return token;
  }
  template <class Pred>
  void Remove(Pred pred) {
    std::erase_if(entries_, [&](const std::shared_ptr<Entry>& e) {
      if (!pred(*e)) return false;
      e->attached = false;
      return true;
    });
  }
  std::vector<std::shared_ptr<Entry>> entries_;
  Token lastToken_ = 0;
};

}  // namespace qelvar::platform::widgets
