#pragma once
// An event of the service frame: callbacks raised in attach order. Attaching
// under a key that is already attached replaces that handler, so detaching and
// attaching again keeps it once.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qelvar::service {

class ServiceEvent {
 public:
  using Handler = std::function<void()>;
  using Token = std::uint64_t;

  Token Attach(Handler handler) { return Attach(nullptr, std::move(handler)); }
  Token Attach(const void* key, Handler handler) {
    if (key) {
      for (auto& entry : entries_) {
        if (entry->key == key) {
          entry->handler = std::move(handler);
          return entry->token;
        }
      }
    }
    auto entry = std::make_shared<Entry>(Entry{++lastToken_, key, std::move(handler)});
    entries_.push_back(entry);
    return entry->token;
  }
  void Detach(Token token) {
    Remove([&](const Entry& e) { return e.token == token; });
  }
  void Detach(const void* key) {
    Remove([&](const Entry& e) { return key && e.key == key; });
  }
  std::size_t Count() const { return entries_.size(); }

  // Handlers may attach or detach while raised: a detached one is skipped, a new
  // one waits for the next raise.
  void Invoke() const {
    auto snapshot = entries_;
    for (const auto& entry : snapshot)
      if (entry->attached && entry->handler) entry->handler();
  }

 private:
  struct Entry {
    Token token;
    const void* key;
    Handler handler;
    bool attached = true;
  };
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

}  // namespace qelvar::service
