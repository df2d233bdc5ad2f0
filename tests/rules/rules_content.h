#pragma once
// The suite's own small game: every number the cases check comes from here, so
// balancing the sample game never breaks a case.

#include <memory>

#include "data/game_database.h"

namespace qelvar::rules_testing {

// Ids of the fixture content.
inline constexpr const char* kSoft = "GOLD";
inline constexpr int kSoftStart = 100;
inline constexpr const char* kHard = "GEM";
inline constexpr int kHardStart = 5;
inline constexpr const char* kStamina = "STAGE_STAMINA";
inline constexpr int kStaminaMaxAtLevel1 = 10;
inline constexpr const char* kFormation1 = "FORMATION_1";
inline constexpr const char* kFormation2 = "FORMATION_2";
inline constexpr const char* kCharA = "CHAR_A";
inline constexpr const char* kCharB = "CHAR_B";
inline constexpr const char* kSword = "SWORD";
inline constexpr const char* kShard = "SHARD";  // stacks up to 10
inline constexpr int kShardMaxStack = 10;
inline constexpr int kShardStart = 25;

// Start data: one sword, 25 shards (stacks 10, 10, 5) and an absent entry; start
// characters: an absent entry, then CHAR_A (position 1) and CHAR_B (position 2).
std::unique_ptr<data::GameDatabase> MakeRulesContent();

}  // namespace qelvar::rules_testing
