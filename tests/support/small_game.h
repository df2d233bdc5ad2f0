#pragma once
// The small game of the rule, store and service tests and of the service
// benchmarks, made in code: every number a case checks comes from here, so
// balancing the sample game never breaks a case.

#include <cstdint>
#include <memory>

#include "data/game_database.h"

namespace qelvar::support {

namespace small_game {

// --- what MakeSmallGame gives -----------------------------------------------

// Players go up to level 10 (100 exp at level 1 to 1000 at the top, linear).
inline constexpr int kPlayerMaxLevel = 10;
inline constexpr const char* kSoft = "GOLD";
inline constexpr int kSoftStart = 100;
inline constexpr const char* kHard = "GEM";
inline constexpr int kHardStart = 5;
// 10 at level 1 up to 30 at the top, one point back every 5 minutes.
inline constexpr const char* kStamina = "STAGE_STAMINA";
inline constexpr int kStaminaMaxAtLevel1 = 10;
inline constexpr const char* kFormation1 = "FORMATION_1";
inline constexpr const char* kFormation2 = "FORMATION_2";
inline constexpr const char* kCharA = "CHAR_A";
inline constexpr const char* kCharB = "CHAR_B";
inline constexpr const char* kSword = "SWORD";  // equipment for "HAND"
inline constexpr const char* kShard = "SHARD";  // stacks up to 10
inline constexpr int kShardMaxStack = 10;
inline constexpr int kShardStart = 25;

// --- what AddSmallGameContent adds ------------------------------------------

// Tier T1: five levels of 100 exp each; per level-1 item: sells for 7, costs 5
// per material unit fed to it, gives 10 exp as a material; evolving costs 50.
inline constexpr int kTierMaxLevel = 5;
inline constexpr int kTierExpPerLevel = 100;
inline constexpr int kTierSellPrice = 7;
inline constexpr int kTierLevelUpPrice = 5;
inline constexpr int kTierRewardExp = 10;
inline constexpr int kEvolvePrice = 50;

inline constexpr const char* kHero = "HERO";           // T1 character, evolves into HERO_PLUS with 3 ORE
inline constexpr const char* kHeroPlus = "HERO_PLUS";  // T1 character
inline constexpr const char* kBlade = "BLADE";         // T1 equipment for "HAND" or "BACK"
inline constexpr const char* kOre = "ORE";             // stacks to 10, 10 exp and sells for 3 per unit
inline constexpr const char* kDust = "DUST";           // stacks to 10, 4 exp per unit
inline constexpr int kOreMaxStack = 10;
inline constexpr int kOreSellPrice = 3;
inline constexpr int kOreRewardExp = 10;
inline constexpr int kDustRewardExp = 4;
inline constexpr int kHeroEvolveOre = 3;

// Stages: S1 costs 3 stamina, pays 10..19 soft currency, 10 player exp, 100
// character exp, 25 DUST always (rate 1), an absent drop, 1 BLADE never (rate 0);
// S_FIXED costs 0 and always pays 10 soft currency; S_INVERTED costs 1 and
// draws from 50 up to 40 (maximum below minimum).
inline constexpr const char* kStage1 = "S1";
inline constexpr int kStage1Stamina = 3;
inline constexpr int kStage1PlayerExp = 10;
inline constexpr int kStage1CharacterExp = 100;
inline constexpr int kStage1Dust = 25;
inline constexpr const char* kStageFixed = "S_FIXED";
inline constexpr const char* kStageInverted = "S_INVERTED";

// Loot boxes: BOX_SOFT (soft; pack 0: 1 draw for 30, pack 1: 10 draws for 200;
// rewards 2 DUST weight 3, 1 HERO weight 1); BOX_HARD (hard; pack 0: 1 draw for
// 2, pack 1: 1 draw for 100; reward 1 ORE); BOX_NO_PACKS; BOX_NO_REWARDS;
// BOX_ZERO (soft; 0 draws for 10); BOX_GEAR (hard; 1 draw for 1; reward 1 BLADE).
inline constexpr const char* kBoxSoft = "BOX_SOFT";
inline constexpr const char* kBoxHard = "BOX_HARD";
inline constexpr const char* kBoxNoPacks = "BOX_NO_PACKS";
inline constexpr const char* kBoxNoRewards = "BOX_NO_REWARDS";
inline constexpr const char* kBoxZero = "BOX_ZERO";
inline constexpr const char* kBoxGear = "BOX_GEAR";

// Packages: PACK_GEMS gives 0 soft, 50 hard, 12 DUST, an absent entry, 2 HERO.
inline constexpr const char* kPackGems = "PACK_GEMS";
inline constexpr int kPackGemsHard = 50;
inline constexpr const char* kPackGold = "PACK_GOLD";  // 500 soft only
inline constexpr int kPackGoldSoft = 500;

// Helpers: "Ann" (level 3, HERO at level 2), "Zero" (level 0: skipped), "Nobody"
// (no character: skipped), "Bo" (level 1, HERO_PLUS at level 1).

}  // namespace small_game

// The account part every form of the small game shares: the level curve, the
// two currencies and the stage stamina above, the default formations
// (STAGE_FORMATION_A first) and no items. Set up.
std::unique_ptr<data::GameDatabase> MakeAccountGame();

// The small game: the account part, two formations, CHAR_A, CHAR_B, SWORD and
// SHARD. A new player starts with one SWORD, 25 SHARD (stacks 10, 10, 5; an
// absent entry is skipped), and CHAR_A and CHAR_B at positions 1 and 2 of
// FORMATION_1 (an absent start character holds position 0).
std::unique_ptr<data::GameDatabase> MakeSmallGame();

// The small game's item tier, items, stages, loot boxes, packages and helpers,
// added to a game MakeSmallGame made.
void AddSmallGameContent(data::GameDatabase& db);

// The service benchmarks' game: the account part and no start items, so that a
// registration writes the rows their bare loops write: HERO is the one start
// character, in STAGE_FORMATION_A. BENCH_STAGE is free and always drops 3 DUST
// and 3 SHARD (stacks of 99), 10..19 soft currency, 1 player exp and 30
// character exp; FODDER (character) and GEAR (equipment for "HAND") are of a
// 50-level tier of 100 exp a level that sells for 3, costs 1 a material unit
// and gives 10 exp as a material.
std::unique_ptr<data::GameDatabase> MakeBenchGame();

// A level curve from `from` at level 1 to `to` at the top, of the given growth.
data::Int32Attribute Curve(int32_t from, int32_t to, float growth = 1);
// The same value at every level.
inline data::Int32Attribute Flat(int32_t value) {
  return Curve(value, value);
}

}  // namespace qelvar::support
