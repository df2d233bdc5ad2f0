#pragma once
// The suite's items, stages, loot boxes, packages and helpers, added to its
// account content. Every number the item and stage cases check comes from here.

#include "data/game_database.h"

namespace qelvar::rules_testing {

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
inline constexpr const char* kPackGold = "PACK_GOLD";  // 500 soft only

// Helpers: "Ann" (level 3, HERO at level 2), "Zero" (level 0: skipped), "Nobody"
// (no character: skipped), "Bo" (level 1, HERO_PLUS at level 1).

void AddGameRulesContent(data::GameDatabase& db);

}  // namespace qelvar::rules_testing
