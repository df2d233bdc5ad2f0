#pragma once
// Each player's operations one at a time, in arrival order; different players'
// at once. A task starts its work (posts it, queues it) and returns; whoever
// finishes that work calls Done for the player, which starts the next task.

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qelvar::server {

class PlayerSequencer {
 public:
  using Task = std::function<void()>;

  void Run(const std::string& playerId, Task task);
  void Done(const std::string& playerId);

 private:
  std::mutex mutex_;
  // A player is here while one of its tasks runs; the queue holds the waiting ones.
  std::unordered_map<std::string, std::deque<Task>> waiting_;
};

}  // namespace qelvar::server
