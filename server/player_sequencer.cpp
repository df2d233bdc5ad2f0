#include "server/player_sequencer.h"

namespace qelvar::server {

void PlayerSequencer::Run(const std::string& playerId, Task task) {
  {
    std::lock_guard lock(mutex_);
    auto [it, first] = waiting_.try_emplace(playerId);
    if (!first) {
      it->second.push_back(std::move(task));
      return;
    }
  }
  task();
}

void PlayerSequencer::Done(const std::string& playerId) {
  Task next;
  {
    std::lock_guard lock(mutex_);
    auto it = waiting_.find(playerId);
    if (it == waiting_.end()) return;
    if (it->second.empty()) {
      waiting_.erase(it);
      return;
    }
    next = std::move(it->second.front());
    it->second.pop_front();
  }
  next();
}

}  // namespace qelvar::server
