/*
 * Checks the GUID generator and the validator that accepts GUIDs from elsewhere. Generated ids are
 * held to a stricter form than IsGuid asks for: lower case, version 4 and the matching variant.
 * Uniqueness is tested by merging the output of several threads into one set.
 */
#include "platform/core/guid.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qelvar::platform::core {
namespace {

TEST(Guid, LowerCaseVersion4Form) {
  for (int i = 0; i < 1000; ++i) {
    const std::string guid = NewGuid();
    ASSERT_EQ(guid.size(), 36u) << guid;
    for (size_t j = 0; j < guid.size(); ++j) {
      const char c = guid[j];
      // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 13, 18 and 23, and 32 digits plus
      // 4 hyphens make 36.
      if (j == 8 || j == 13 || j == 18 || j == 23) {
        ASSERT_EQ(c, '-') << guid;
      } else {
        ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << guid;
      }
    }
    ASSERT_EQ(guid[14], '4') << "version nibble: " << guid;
    // The variant's top two bits are 10, which leaves the digits 8 to b.
    ASSERT_NE(std::string("89ab").find(guid[19]), std::string::npos) << "variant: " << guid;
    ASSERT_TRUE(IsGuid(guid));
  }
}

// Ids and login tokens are GUIDs: a repeat would merge two players' records.
TEST(Guid, UniqueAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 5000;
  std::mutex mutex;
  std::set<std::string> seen;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      std::vector<std::string> mine;
      for (int i = 0; i < kPerThread; ++i) mine.push_back(NewGuid());
      // Taken only for the merge, so the threads generate their ids at the same time.
      std::lock_guard lock(mutex);
      seen.insert(mine.begin(), mine.end());
    });
  }
  for (auto& thread : threads) thread.join();
  // The set drops repeats, so one collision among the 20'000 ids makes it smaller.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kPerThread));
}

TEST(Guid, IsGuidChecksTheForm) {
  struct Case {
    const char* what;
    std::string text;
    bool expected;
  };
  // Upper case and other versions pass. The moved hyphen keeps the length at 36, so only a check
  // of positions rejects it.
  const Case cases[] = {
      {"lower case", "0f8fad5b-d9cb-469f-a165-70867728950e", true},
      {"upper case", "0F8FAD5B-D9CB-469F-A165-70867728950E", true},
      {"another version", "0f8fad5b-d9cb-169f-a165-70867728950e", true},
      {"empty", "", false},
      {"one short", "0f8fad5b-d9cb-469f-a165-70867728950", false},
      {"one long", "0f8fad5b-d9cb-469f-a165-70867728950e0", false},
      {"braces", "{0f8fad5b-d9cb-469f-a165-70867728950e}", false},
      {"no hyphens", "0f8fad5bd9cb469fa16570867728950e", false},
      {"hyphen moved", "0f8fad5-bd9cb-469f-a165-70867728950e", false},
      {"not hex", "0f8fad5b-d9cb-469f-a165-70867728950g", false},
      {"a quote inside", "0f8fad5b-d9cb-469f-a165-7086772895'e", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsGuid(c.text), c.expected) << c.what;
}

}  // namespace
}  // namespace qelvar::platform::core
