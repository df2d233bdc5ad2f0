/*
 * Runs posted functions on a fixed set of threads, at least one, that take them from one shared
 * queue in the order posted.
 */
#include "server/worker_pool.h"

#include <pthread.h>

#include <algorithm>

namespace qelvar::server {

WorkerPool::WorkerPool(int threads) {
  for (int i = 0; i < std::max(1, threads); ++i) {
    threads_.emplace_back([this] {
      pthread_setname_np(pthread_self(), "qelvar-hash");
      for (;;) {
        std::function<void()> work;
        {
          std::unique_lock lock(mutex_);
          wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
          // The queue is empty here only when stopping, so work posted earlier still runs before
          // the join.
          if (queue_.empty()) return;
          work = std::move(queue_.front());
          queue_.pop_front();
        }
        // Runs unlocked, so the other threads can take work meanwhile. An exception leaving work
        // would end the process.
        work();
      }
    });
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::Post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

}  // namespace qelvar::server
