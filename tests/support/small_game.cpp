/*
 * Builds the tests' game databases in code. Objects are made through the database's Make, filled
 * in, linked to each other by address, listed in the database's tables, and then Setup is run.
 * AddAccount is the common first step of the three functions that return a new database, while
 * AddSmallGameContent extends an existing one and sets it up a second time. Beside ordinary
 * content stand entries with a null item, a zero count or reversed bounds, which give the cases
 * their edge conditions.
 */
#include "support/small_game.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace qelvar::support {

using namespace small_game;

namespace {

// A stackable kind that is neither character nor equipment.
struct MaterialItem : data::BaseItem {
  const char* ClassName() const override { return "MaterialItem"; }
  std::string ToJson() const override { return "{}"; }
};

// A stackable item with a level tier and fixed prices, fed to others as material.
struct StackedMaterial : data::BaseActorItem {
  // A member because GetSpecificItemEvolve returns a reference, which would dangle if it named a
  // local.
  data::CharacterItemEvolve noEvolve;
  int32_t MaxStack() const override { return maxStack; }
  const char* ClassName() const override { return "StackedMaterial"; }
  const data::SpecificItemEvolve& GetSpecificItemEvolve() const override { return noEvolve; }
  std::string ToJson() const override { return "{}"; }
};

// Fills in the account part but does not call Setup; the caller does that once the rest of its
// content is in place.
void AddAccount(data::GameDatabase& db) {
  db.playerMaxLevel = kPlayerMaxLevel;
  db.playerExpTable = Curve(100, 1000);

  db.softCurrency.id = kSoft;
  db.softCurrency.startAmount = kSoftStart;
  db.hardCurrency.id = kHard;
  db.hardCurrency.startAmount = kHardStart;

  db.stageStamina.id = kStamina;
  db.stageStamina.maxAmountTable = Curve(kStaminaMaxAtLevel1, 30);
  db.stageStamina.recoverUnit = data::StaminaUnit::Minutes;
  db.stageStamina.recoverDuration = 5;
}

// Makes the item without listing it: the caller still sets its tier and adds it to db.items. Both
// users of this helper get kOreMaxStack, so DUST stacks to 10 just like ORE. The fixed values
// stand in for the tier's, so ORE sells for 3 although its tier says 7.
StackedMaterial& Material(data::GameDatabase& db, const char* id, int32_t rewardExp, int32_t sellPrice) {
  auto& material = db.Make<StackedMaterial>();
  material.id = id;
  material.maxStack = kOreMaxStack;
  material.useFixRewardExp = true;
  material.fixRewardExp = rewardExp;
  material.useFixSellPrice = true;
  material.fixSellPrice = sellPrice;
  return material;
}

// The bounds are stored as given, without a check or a swap, which S_INVERTED relies on. The
// maximum itself is not paid unless it equals the minimum: 10 and 20 pay 10 to 19, while 10 and 10
// pay 10. The caller adds the stage to db.stages.
data::Stage& MakeStage(data::GameDatabase& db, const char* id, int32_t stamina, int32_t minSoft,
                       int32_t maxSoft) {
  auto& stage = db.Make<data::Stage>();
  stage.id = id;
  stage.requireStamina = stamina;
  stage.randomSoftCurrencyMinAmount = minSoft;
  stage.randomSoftCurrencyMaxAmount = maxSoft;
  return stage;
}

// Empty packs or rewards are kept as they are, so a box with nothing to buy or nothing to win can
// be made. The caller adds the box to db.lootBoxes.
data::LootBox& MakeBox(data::GameDatabase& db, const char* id, data::LootBoxRequirementType type,
                       std::vector<data::LootBoxPack> packs, std::vector<data::LootBoxReward> rewards) {
  auto& box = db.Make<data::LootBox>();
  box.id = id;
  box.requirementType = type;
  box.lootboxPacks = std::move(packs);
  box.lootboxRewards = std::move(rewards);
  return box;
}

}  // namespace

data::Int32Attribute Curve(int32_t from, int32_t to, float growth) {
  data::Int32Attribute curve;
  curve.minValue = from;
  curve.maxValue = to;
  curve.growth = growth;
  return curve;
}

// Leaves stageFormations alone, so the default formations apply here, whereas MakeSmallGame
// assigns its own two.
std::unique_ptr<data::GameDatabase> MakeAccountGame() {
  auto db = std::make_unique<data::GameDatabase>();
  AddAccount(*db);
  db->Setup();
  return db;
}

std::unique_ptr<data::GameDatabase> MakeSmallGame() {
  auto db = std::make_unique<data::GameDatabase>();
  AddAccount(*db);
  db->stageFormations = {data::Formation{kFormation1, "First", ""},
                         data::Formation{kFormation2, "Second", ""}};

  auto& charA = db->Make<data::CharacterItem>();
  charA.id = kCharA;
  auto& charB = db->Make<data::CharacterItem>();
  charB.id = kCharB;
  auto& sword = db->Make<data::EquipmentItem>();
  sword.id = kSword;
  sword.equippablePositions = {"HAND"};
  auto& shard = db->Make<MaterialItem>();
  shard.id = kShard;
  shard.maxStack = kShardMaxStack;
  db->items = {&charA, &charB, &sword, &shard};

  db->startItems = {data::ItemAmount{&sword, 1}, data::ItemAmount{&shard, kShardStart},
                    data::ItemAmount{nullptr, 3}};
  db->startCharacters = {nullptr, &charA, &charB};
  db->Setup();
  return db;
}

// Items and the tier are appended to what the game already has, so CHAR_A, CHAR_B, SWORD and SHARD
// stay; stages, loot boxes, packages and fake players are replaced. Call it once per database,
// since a second call would list the same item ids twice.
void AddSmallGameContent(data::GameDatabase& db) {
  auto& tier = db.Make<data::ItemTier>();
  tier.id = "T1";
  tier.maxLevel = kTierMaxLevel;
  tier.expTable = Flat(kTierExpPerLevel);
  tier.sellPriceTable = Flat(kTierSellPrice);
  tier.levelUpPriceTable = Flat(kTierLevelUpPrice);
  tier.rewardExpTable = Flat(kTierRewardExp);
  tier.evolvePrice = kEvolvePrice;

  auto& ore = Material(db, kOre, kOreRewardExp, kOreSellPrice);
  auto& dust = Material(db, kDust, kDustRewardExp, 1);
  ore.itemTier = &tier;
  dust.itemTier = &tier;

  // Made before HERO, whose evolveInfo needs its address.
  auto& heroPlus = db.Make<data::CharacterItem>();
  heroPlus.id = kHeroPlus;
  heroPlus.itemTier = &tier;
  auto& hero = db.Make<data::CharacterItem>();
  hero.id = kHero;
  hero.itemTier = &tier;
  hero.evolveInfo.evolveItem = &heroPlus;
  hero.evolveInfo.requiredMaterials = {data::ItemAmount{&ore, kHeroEvolveOre}};
  auto& blade = db.Make<data::EquipmentItem>();
  blade.id = kBlade;
  blade.itemTier = &tier;
  blade.equippablePositions = {"HAND", "BACK"};
  // The element type is spelled out because the pointers are of different classes, and a plain
  // braced list could not deduce a common one.
  for (const data::BaseItem* item :
       std::initializer_list<const data::BaseItem*>{&hero, &heroPlus, &blade, &ore, &dust})
    db.items.push_back(item);
  db.itemTiers.push_back(&tier);

  auto& stage1 = MakeStage(db, kStage1, kStage1Stamina, 10, 20);
  stage1.rewardPlayerExp = kStage1PlayerExp;
  stage1.rewardCharacterExp = kStage1CharacterExp;
  data::ItemDrop dustDrop;
  dustDrop.item = &dust;
  // 25 units at a stack size of 10 need at least three stacks, for example 10, 10 and 5.
  dustDrop.amount = kStage1Dust;
  dustDrop.randomRate = 1;
  // The item is left unset while the rate is 1, so it is the missing item and not chance that
  // keeps this drop from paying.
  data::ItemDrop absentDrop;
  absentDrop.amount = 1;
  absentDrop.randomRate = 1;
  data::ItemDrop bladeDrop;
  bladeDrop.item = &blade;
  bladeDrop.amount = 1;
  bladeDrop.randomRate = 0;
  stage1.rewardItems = {dustDrop, absentDrop, bladeDrop};
  auto& fixed = MakeStage(db, kStageFixed, 0, 10, 10);
  auto& inverted = MakeStage(db, kStageInverted, 1, 50, 40);
  db.stages = {&stage1, &fixed, &inverted};

  using Type = data::LootBoxRequirementType;
  // Weights are relative within a box: in BOX_SOFT the weights 3 and 1 give DUST three draws in
  // four and HERO one in four.
  auto reward = [](const data::BaseItem* item, int32_t amount, int32_t weight) {
    return data::LootBoxReward{data::ItemAmount{item, amount}, weight};
  };
  // Each pack is a draw count, then a price. The starting 100 GOLD pays for the 30 pack three
  // times but not for the 200 one; in BOX_HARD, 5 GEM cover the pack at 2 twice and never the one
  // at 100.
  auto& boxSoft = MakeBox(db, kBoxSoft, Type::RequireSoftCurrency, {{1, 30}, {10, 200}},
                          {reward(&dust, 2, 3), reward(&hero, 1, 1)});
  auto& boxHard = MakeBox(db, kBoxHard, Type::RequireHardCurrency, {{1, 2}, {1, 100}}, {reward(&ore, 1, 1)});
  auto& noPacks = MakeBox(db, kBoxNoPacks, Type::RequireSoftCurrency, {}, {reward(&dust, 1, 1)});
  auto& noRewards = MakeBox(db, kBoxNoRewards, Type::RequireSoftCurrency, {{1, 1}}, {});
  auto& zero = MakeBox(db, kBoxZero, Type::RequireSoftCurrency, {{0, 10}}, {reward(&dust, 1, 1)});
  auto& gear = MakeBox(db, kBoxGear, Type::RequireHardCurrency, {{1, 1}}, {reward(&blade, 1, 1)});
  db.lootBoxes = {&boxSoft, &boxHard, &noPacks, &noRewards, &zero, &gear};

  auto& gems = db.Make<data::IapPackage>();
  gems.productId = kPackGems;
  gems.rewardHardCurrency = kPackGemsHard;
  // The null entry sits between two real ones, so a case can see that HERO is still granted after
  // it.
  gems.rewardItems = {data::ItemAmount{&dust, 12}, data::ItemAmount{nullptr, 5}, data::ItemAmount{&hero, 2}};
  auto& gold = db.Make<data::IapPackage>();
  gold.productId = kPackGold;
  gold.rewardSoftCurrency = kPackGoldSoft;
  db.iapPackages = {&gems, &gold};

  db.fakePlayers = {data::FakePlayer{"Ann", 3, &hero, 2}, data::FakePlayer{"Zero", 0, &hero, 1},
                    data::FakePlayer{"Nobody", 2, nullptr, 1}, data::FakePlayer{"Bo", 1, &heroPlus, 1}};
  // Needed again, because the Setup in MakeSmallGame ran before this content existed.
  db.Setup();
}

// Uses literals for its own content, so changing the small game's stage or tier constants leaves
// the benchmarks alone; only the account part is shared.
std::unique_ptr<data::GameDatabase> MakeBenchGame() {
  auto db = std::make_unique<data::GameDatabase>();
  AddAccount(*db);
  auto& hero = db->Make<data::CharacterItem>();
  hero.id = "HERO";
  db->items.push_back(&hero);
  db->startCharacters = {&hero};

  auto& stage = db->Make<data::Stage>();
  stage.id = "BENCH_STAGE";
  stage.randomSoftCurrencyMinAmount = 10;
  stage.randomSoftCurrencyMaxAmount = 20;
  stage.rewardPlayerExp = 1;
  stage.rewardCharacterExp = 30;
  // Both drops have rate 1, so each run gives the same items: 3 of each kind, filling a stack of
  // 99 after 33 runs.
  for (const char* id : {"DUST", "SHARD"}) {
    auto& material = db->Make<MaterialItem>();
    material.id = id;
    material.maxStack = 99;
    db->items.push_back(&material);
    data::ItemDrop drop;
    drop.item = &material;
    drop.amount = 3;
    drop.randomRate = 1;
    stage.rewardItems.push_back(drop);
  }
  db->stages.push_back(&stage);

  auto& tier = db->Make<data::ItemTier>();
  tier.id = "TIER";
  tier.maxLevel = 50;
  tier.expTable = Flat(100);
  tier.levelUpPriceTable = Flat(1);
  // With 100 exp a level, ten level-1 units fed as material make up one level, at a price of 10.
  tier.rewardExpTable = Flat(10);
  tier.sellPriceTable = Flat(3);
  auto& fodder = db->Make<data::CharacterItem>();
  fodder.id = "FODDER";
  fodder.itemTier = &tier;
  auto& gear = db->Make<data::EquipmentItem>();
  gear.id = "GEAR";
  gear.itemTier = &tier;
  gear.equippablePositions = {"HAND"};
  db->items.push_back(&fodder);
  db->items.push_back(&gear);
  db->Setup();
  return db;
}

}  // namespace qelvar::support
