/*
 * A child process commits numbered writes to one store until SIGKILL stops it; the parent then
 * reopens the file and works out from the saved counter which documents must exist. Three rounds
 * share the file, so each child resumes from what the last kill left. A pipe orders the two: the
 * parent starts its random delay only after the child reports its first commit of the round. Since
 * the counter, the inserts and the delete share a transaction, a mismatch with the counter means a
 * torn write.
 */
#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "numbered.h"
#include "platform/docdb/database.h"
#include "support/temp_folder.h"

namespace qelvar::platform::docdb {
namespace {

using nlohmann::json;
using support::TempFolder;
using testing::Numbered;

constexpr int kKeepB = 3;  // each write k deletes the "b" of write k - kKeepB

std::string A(long k) {
  return std::to_string(k) + "-a";
}
std::string B(long k) {
  return std::to_string(k) + "-b";
}

// Runs in the child until it is killed: write k inserts k-a and k-b, deletes an older b
// and moves the counter to k, all in one transaction.
[[noreturn]] void WriteUntilKilled(const std::filesystem::path& path, int progressFd) {
  DatabaseSettings settings;
  settings.initialMapSize = 64 << 10;  // so that the map also grows while being killed
  auto opened = Database::Open(path, settings);
  if (!opened.ok()) _exit(2);
  Collection batches = opened.value.GetCollection("batch");
  if (!batches.EnsureTextIndex("Owner")) _exit(3);
  auto counter = batches.FindById("counter");
  // No counter yet means that numbering starts at 1; otherwise it goes on after the last committed
  // write.
  long k = counter.value ? counter.value->at("Last").get<long>() : 0;
  for (bool signalled = false;; signalled = true) {
    ++k;
    Status status = opened.value.Write([&](WriteTransaction& txn) {
      const json owner = Numbered("o", k % 3);
      if (Status s = txn.Insert(
              batches, {{"Id", A(k)}, {"Batch", k}, {"Owner", owner}, {"Filler", std::string(500, 'f')}});
          !s)
        return s;
      if (Status s = txn.Insert(batches, {{"Id", B(k)}, {"Batch", k}, {"Owner", owner}}); !s) return s;
      // Write 4 is the first to delete, taking 1-b; before it no b is old enough.
      if (k > kKeepB) {
        if (auto s = txn.Delete(batches, B(k - kKeepB)); !s) return s.status;
      }
      json next{{"Id", "counter"}, {"Last", k}};
      // Only write 1 inserts the counter; later ones replace it under the same Id.
      if (k == 1) return txn.Insert(batches, next);
      auto updated = txn.Update(batches, next);
      return updated.status;
    });
    if (!status) _exit(4);
    // Sent once, after a commit, so the parent's read proves that a counter exists.
    if (!signalled && write(progressFd, "k", 1) != 1) _exit(5);
  }
}

TEST(DocdbDurability, AKilledWriterLeavesEveryTransactionWholeOrAbsent) {
  TempFolder folder;
  const auto path = folder / "store.db";
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(Numbered("seed ", seed));
  std::mt19937 random(seed);

  long lastSeen = 0;
  for (int round = 0; round < 3; ++round) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // No store may be open in this process across fork: the child opens its own.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      WriteUntilKilled(path, pipeFds[1]);
    }
    // With the parent's copy of the write end closed, a child that exits early makes the read
    // return 0 instead of blocking for ever.
    close(pipeFds[1]);
    char byte = 0;
    ASSERT_EQ(read(pipeFds[0], &byte, 1), 1) << "the child failed before its first commit";
    close(pipeFds[0]);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with " << WEXITSTATUS(status);

    auto opened = Database::Open(path);
    ASSERT_TRUE(opened.ok()) << opened.status.message;
    Collection batches = opened.value.GetCollection("batch");
    auto counter = batches.FindById("counter");
    ASSERT_TRUE(counter.ok() && counter.value.has_value());
    const long n = counter.value->at("Last").get<long>();
    EXPECT_GT(n, lastSeen) << "round " << round << " committed nothing";
    lastSeen = n;

    auto all = batches.Find({});
    ASSERT_TRUE(all.ok());
    // With n = 10, ten a, three b and the counter make 14.
    EXPECT_EQ(all.value.size(), static_cast<std::size_t>(n + std::min<long>(n, kKeepB) + 1))
        << "round " << round;
    // Going one past n shows that the interrupted write left nothing: with n = 10, 8-b to 10-b
    // remain and 11-a is absent.
    for (long k = 1; k <= n + 1; ++k) {
      const bool committed = k <= n;
      EXPECT_EQ(batches.FindById(A(k)).value.has_value(), committed) << k << " of " << n;
      EXPECT_EQ(batches.FindById(B(k)).value.has_value(), committed && k > n - kKeepB) << k << " of " << n;
    }
    std::size_t owned = 0;
    for (int o = 0; o < 3; ++o) {
      // Stored as "o0" to "o2" but asked for with a capital, so the lookup must ignore case.
      auto viaIndex = batches.Find(Condition::Where("Owner", Numbered("O", o)));
      ASSERT_TRUE(viaIndex.ok());
      for (const auto& document : viaIndex.value) EXPECT_EQ(document.at("Batch").get<long>() % 3, o);
      owned += viaIndex.value.size();
    }
    // The counter has no Owner, hence the one.
    EXPECT_EQ(owned + 1, all.value.size()) << "the index holds exactly the stored documents";
  }
}

}  // namespace
}  // namespace qelvar::platform::docdb
