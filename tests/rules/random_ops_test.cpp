// A long seeded run of random operations of one player, with the invariants of
// the saved state checked after each: no negative amount, no stack above its
// maximum, no equipment on two characters, only own characters in formations,
// balances that the results account for, and a failed call that saved nothing.

#include <random>
#include <set>
#include <sstream>

#include "game_rules_fixture.h"

namespace qelvar::rules_testing {
namespace {

constexpr uint32_t kOpsSeed = 7001;
constexpr int kOps = 1000;

class RandomOps : public GameRulesTest {
 protected:
  // Everything an operation may change, as one comparable text.
  std::string Snapshot() {
    std::ostringstream out;
    InStorage([&](StorageTransaction& txn) {
      player::PlayerPtr p = txn.FindPlayer(Me());
      out << "player " << p->exp << " " << p->selectedFormation << "\n";
      for (const auto& i : txn.ListItems(Me()))
        out << "item " << i->id << " " << i->dataId << " " << i->amount << " " << i->exp << " "
            << i->equipItemId << " " << i->equipPosition << "\n";
      for (const auto& c : txn.ListCurrencies(Me()))
        out << "currency " << c->dataId << " " << c->amount << "\n";
      for (const auto& f : txn.ListFormations(Me()))
        out << "formation " << f->dataId << " " << f->position << " " << f->itemId << "\n";
      for (const auto& s : txn.ListStaminas(Me()))
        out << "stamina " << s->amount << " " << s->recoveredTime << "\n";
      for (const auto& s : txn.ListClearStages(Me()))
        out << "clear " << s->dataId << " " << s->bestRating << "\n";
    });
    return out.str();
  }

  void CheckInvariants() {
    std::vector<PlayerItemPtr> items = StoredItems();
    std::map<std::string, PlayerItemPtr> byId;
    for (const PlayerItemPtr& item : items) byId[item->id] = item;
    std::set<std::pair<std::string, std::string>> wornSlots;
    for (const PlayerItemPtr& item : items) {
      SCOPED_TRACE(item->dataId + " " + item->id);
      EXPECT_GT(item->amount, 0);
      EXPECT_GE(item->exp, 0);
      const data::BaseItem* kind = content_->Items.Find(item->dataId);
      ASSERT_NE(kind, nullptr);
      EXPECT_LE(item->amount, kind->MaxStack());
      if (item->equipItemId.empty()) {
        EXPECT_EQ(item->equipPosition, "");
        continue;
      }
      auto wearer = byId.find(item->equipItemId);
      ASSERT_NE(wearer, byId.end()) << "worn by a character that is gone";
      EXPECT_TRUE(wearer->second->CharacterData());
      EXPECT_TRUE(item->EquipmentData());
      EXPECT_TRUE(wornSlots.emplace(item->equipItemId, item->equipPosition).second)
          << "two items in one slot";
    }
    std::set<std::pair<std::string, std::string>> placed;
    for (const auto& [formation, positions] : std::map<std::string, std::map<int32_t, std::string>>{
             {kFormation1, Positions(kFormation1)}, {kFormation2, Positions(kFormation2)}}) {
      for (const auto& [position, itemId] : positions) {
        if (itemId.empty()) continue;
        SCOPED_TRACE(formation + " " + std::to_string(position));
        auto character = byId.find(itemId);
        ASSERT_NE(character, byId.end()) << "a formation holds an item the player lacks";
        EXPECT_TRUE(character->second->CharacterData());
        EXPECT_TRUE(placed.emplace(formation, itemId).second) << "a character twice in one formation";
      }
    }
    for (const char* currency : {kSoft, kHard}) {
      EXPECT_GE(Balance(currency), 0);
      EXPECT_EQ(Balance(currency), reported_[currency])
          << currency << ": the results account for every change";
    }
    EXPECT_GE(StoredStamina()->amount, 0);
  }

  // What a client does with a result: take the balances it reports.
  void Take(const std::vector<player::PlayerCurrencyPtr>& currencies) {
    for (const auto& c : currencies) reported_[c->dataId] = c->amount;
  }

  std::map<std::string, int32_t> reported_;
};
INSTANTIATE_TEST_SUITE_P(Backends, RandomOps, ::testing::ValuesIn(AllBackends()), BackendName);

TEST_P(RandomOps, InvariantsHoldAfterEveryOperation) {
  player::PlayerPtr other = NewPlayer("bob");
  SignedIn();
  PlayerItemPtr foreign = Give(kHero, 1, 0, other->id);
  reported_ = {{kSoft, kSoftStart}, {kHard, kHardStart}};
  std::mt19937 pick(kOpsSeed);
  auto below = [&](int n) { return static_cast<int>(pick() % static_cast<uint32_t>(n)); };
  auto anyItemId = [&]() -> std::string {
    std::vector<PlayerItemPtr> items = StoredItems();
    switch (below(10)) {
      case 0:
        return "no-such-item";
      case 1:
        return foreign->id;
      default:
        return items.empty() ? "no-such-item"
                             : items[static_cast<size_t>(below(static_cast<int>(items.size())))]->id;
    }
  };
  // Mostly an item that fits the call, so that calls also succeed.
  auto itemWhere = [&](const std::function<bool(const player::PlayerItem&)>& fits) -> std::string {
    std::vector<std::string> fitting;
    for (const PlayerItemPtr& item : StoredItems()) {
      if (fits(*item)) fitting.push_back(item->id);
    }
    if (fitting.empty() || below(5) == 0) return anyItemId();
    return fitting[static_cast<size_t>(below(static_cast<int>(fitting.size())))];
  };
  auto character = [&] { return itemWhere([](const player::PlayerItem& i) { return i.CharacterData(); }); };
  auto equipment = [&] { return itemWhere([](const player::PlayerItem& i) { return i.EquipmentData(); }); };
  auto someAmounts = [&]() {
    ItemAmounts amounts;
    for (int n = below(5); n > 0; --n) {
      std::string id;
      switch (below(3)) {
        case 0:
          id = itemWhere([](const player::PlayerItem& i) { return i.dataId == kOre; });
          break;
        case 1:
          id = character();
          break;  // some wear equipment
        default:
          id = anyItemId();
      }
      amounts[id] = below(12) - 2;  // 0 and below included
    }
    return amounts;
  };
  const std::vector<std::string> boxes = {kBoxSoft, kBoxHard, kBoxZero, kBoxNoPacks, kBoxGear, kBoxGear};
  const std::vector<std::string> stages = {kStage1, kStageFixed, kStageInverted};
  const std::vector<std::string> formations = {kFormation1, kFormation2};
  const std::vector<std::string> positions = {"HAND", "BACK", "FOOT"};
  std::string session;

  for (int op = 0; op < kOps; ++op) {
    clock_.Advance(below(10) * 60'000);
    const int kind = below(14);
    // Set-up writes go before the snapshot.
    if (kind == 2 && below(3) == 0) SetStamina(1000, clock_.NowMilliseconds());
    if (kind == 7 && below(2)) {
      SetCurrency(kSoft, reported_[kSoft] += 100);
      Give(kHero, 1, ExpForLevel(kTierMaxLevel));
      Give(kOre, 2);
      Give(kOre, 2);
    }
    const std::string before = Snapshot();
    const std::map<std::string, int32_t> balances = reported_;
    std::ostringstream what;
    what << "seed " << kOpsSeed << ", operation " << op << ": ";
    std::string error;
    // The change of a balance that a result states by itself, where it does.
    std::map<std::string, int64_t> stated;
    switch (kind) {
      case 0: {
        const std::string pack = below(2) ? kPackGold : kPackGems;
        what << "package " << pack;
        ItemResult r = below(2) ? OpenPackageIos(pack) : OpenPackageAndroid(pack);
        error = r.error;
        Take(r.updateCurrencies);
        stated = {{kSoft, pack == kPackGold ? 500 : 0}, {kHard, pack == kPackGems ? 50 : 0}};
        break;
      }
      case 1: {
        const std::string& box = boxes[static_cast<size_t>(below(static_cast<int>(boxes.size())))];
        const int pack = below(4) - 1;
        what << "loot box " << box << " pack " << pack;
        ItemResult r = OpenLootBox(box, pack);
        error = r.error;
        Take(r.updateCurrencies);
        if (r.Success()) {
          const data::LootBox* data = content_->LootBoxes.Find(box);
          const size_t index = pack < 0 || static_cast<size_t>(pack) >= data->lootboxPacks.size()
                                   ? 0
                                   : static_cast<size_t>(pack);
          const bool soft = data->requirementType == data::LootBoxRequirementType::RequireSoftCurrency;
          stated = {{soft ? kSoft : kHard, -data->lootboxPacks[index].price}};
        }
        break;
      }
      case 2: {
        const std::string& stage = stages[static_cast<size_t>(below(3))];
        what << "start " << stage;
        StartStageResult r = StartStage(stage);
        error = r.error;
        if (r.Success()) session = r.session;
        break;
      }
      case 3: {
        const uint16_t result = below(3) ? kWin : kLose;
        const int dead = below(6) - 1;
        what << "finish " << result << " with " << dead << " dead";
        FinishStageResult r = FinishStage(below(8) ? session : "no-such-session", result, dead);
        error = r.error;
        Take(r.updateCurrencies);
        if (r.Success()) {
          stated = {{kSoft, r.rewardSoftCurrency}};
          EXPECT_GE(r.rating, result == kWin ? 1 : 0);
          EXPECT_LE(r.rating, 3);
        }
        break;
      }
      case 4: {
        what << "revive";
        CurrencyResult r = Revive();
        error = r.error;
        Take(r.updateCurrencies);
        if (r.Success()) stated = {{kHard, -content_->revivePrice}};
        break;
      }
      case 5:
      case 6: {
        what << "level up";
        ItemResult r = LevelUp(below(2) ? character() : equipment(), someAmounts());
        error = r.error;
        Take(r.updateCurrencies);
        break;
      }
      case 7: {
        what << "evolve";
        ItemResult r =
            Evolve(itemWhere([](const player::PlayerItem& i) { return i.CanEvolve(); }), someAmounts());
        error = r.error;
        Take(r.updateCurrencies);
        break;
      }
      case 8: {
        what << "sell";
        ItemResult r = Sell(someAmounts());
        error = r.error;
        Take(r.updateCurrencies);
        break;
      }
      case 9:
      case 10: {
        const std::string wearer = character(), worn = equipment();
        const std::string& position = positions[static_cast<size_t>(below(3))];
        what << "equip " << worn << " on " << wearer << " at " << position;
        error = Equip(wearer, worn, position).error;
        break;
      }
      case 11: {
        what << "unequip";
        error = UnEquip(equipment()).error;
        break;
      }
      case 12: {
        const std::string placed = below(5) ? character() : std::string();
        const std::string& formation = formations[static_cast<size_t>(below(2))];
        const int position = below(5);
        what << "place " << placed << " in " << formation << " at " << position;
        error = SetFormation(placed, formation, position).error;
        break;
      }
      case 13: {
        const std::string formation =
            below(5) ? formations[static_cast<size_t>(below(2))] : "NO_SUCH_FORMATION";
        what << "select " << formation;
        error = SelectFormation(formation).error;
        break;
      }
    }
    SCOPED_TRACE(what.str() + (error.empty() ? "" : " -> " + error));
    // A start that lacks stamina still ends the running battle, which the snapshot leaves out.
    if (!error.empty()) {
      EXPECT_EQ(Snapshot(), before) << "a failed call saves nothing";
    }
    for (const auto& [currency, change] : stated)
      EXPECT_EQ(reported_[currency] - int64_t{balances.at(currency)}, change) << currency;
    CheckInvariants();
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace qelvar::rules_testing
