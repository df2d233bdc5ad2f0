// A long seeded run of random operations of one player, drawn from the script
// the back-end equivalence run draws from, with the invariants of the saved
// state checked after each: no negative amount, no stack above its maximum, no
// equipment on two characters, only own characters in formations, balances that
// the results account for, and a failed call that saved nothing.

#include <set>
#include <sstream>
#include <type_traits>
#include <variant>

#include "game_rules_fixture.h"
#include "player/player_currency_change.h"
#include "support/random_operations.h"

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

  // Reads the store afresh and compares it with the client's view in reported_ and with the
  // ledger. A failed ASSERT leaves just this function, so the caller has to look at HasFailure
  // afterwards.
  void CheckInvariants() {
    std::vector<PlayerItemPtr> items = StoredItems();
    std::map<std::string, PlayerItemPtr> byId;
    for (const PlayerItemPtr& item : items) byId[item->id] = item;
    // Pairs of wearer id and position; emplace reports false for a pair already seen, which is how
    // a doubled slot shows.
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
    // Keyed by formation and item together: a character may stand in both formations, but not at
    // two positions of one.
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
      // The sum starts from the set-up grants alone, so the starting balance must itself be a
      // ledger line. With two grants of 100, a start line of 100 and a line of -30, it comes to
      // 270.
      int64_t ledger = setUpGrants_[currency];
      for (const auto& line : Ledger()) {
        if (line->dataId == currency) ledger += line->change;
      }
      EXPECT_EQ(ledger, Balance(currency)) << currency << ": the ledger accounts for every change";
    }
    EXPECT_GE(StoredStamina()->amount, 0);
  }

  // What a client does with a result: take the balances it reports.
  void Take(const std::vector<player::PlayerCurrencyPtr>& currencies) {
    // Currencies absent from a result keep their last reported amount, so a change that a result
    // leaves out shows up as a mismatch in CheckInvariants.
    for (const auto& c : currencies) reported_[c->dataId] = c->amount;
  }

  // The test takes the lines past an earlier count as the new ones, which needs the query to
  // return older lines first and in a steady order.
  std::vector<player::PlayerCurrencyChangePtr> Ledger() {
    std::vector<player::PlayerCurrencyChangePtr> lines;
    InStorage([&](StorageTransaction& txn) {
      lines = txn.List<player::PlayerCurrencyChange>(
          service::local::Query::Of<player::PlayerCurrencyChange>().Equal("playerId", Me()));
    });
    return lines;
  }

  std::map<std::string, int32_t> reported_;
  // What the set-up writes added to balances, beside the rules.
  std::map<std::string, int64_t> setUpGrants_;
};
INSTANTIATE_TEST_SUITE_P(Backends, RandomOps, ::testing::ValuesIn(AllBackends()), BackendName);

TEST_P(RandomOps, InvariantsHoldAfterEveryOperation) {
  player::PlayerPtr other = NewPlayer("bob");
  SignedIn();
  support::RandomOperations script({.seed = kOpsSeed, .entriesPerCall = 4});
  const support::ScriptAccount me{"alice", Me(), player_->loginToken, ""};
  const auto itself = [](const std::string& id) { return id; };
  // A hero owned by the other player gives the script an id that exists but belongs to someone
  // else.
  PlayerItemPtr foreign = Give(kHero, 1, 0, other->id);
  script.LearnItem(foreign->id, other->id, kHero);
  for (const PlayerItemPtr& item : StoredItems()) script.LearnItem(item->id, Me(), item->dataId);
  // Until a result reports a balance, the client's view is the start amounts. Both keys must be
  // present from here on, because the check of stated changes reads the copy with at(), which
  // throws on a missing key.
  reported_ = {{kSoft, kSoftStart}, {kHard, kHardStart}};

  for (int step = 0; step < kOps; ++step) {
    clock_.Advance(script.Between(0, 9) * 60'000);
    // Set-up writes go before the snapshot: now and then stamina for many
    // stages, and a hero at the top level with ore and the price to evolve it.
    if (script.Chance(1.0 / 42)) SetStamina(1000, clock_.NowMilliseconds());
    if (script.Chance(1.0 / 28)) {
      // Raising reported_ inside the argument moves the store and the expected balance together.
      // The same 100 goes to setUpGrants_, because this direct write has no ledger line to account
      // for it. At 1 in 28, about 36 of the 1000 steps do this.
      SetCurrency(kSoft, reported_[kSoft] += 100);
      setUpGrants_[kSoft] += 100;
      for (const PlayerItemPtr& given :
           {Give(kHero, 1, ExpForLevel(kTierMaxLevel)), Give(kOre, 2), Give(kOre, 2)})
        script.LearnItem(given->id, Me(), given->dataId);
    }
    const service::AnyOperation operation = script.NextGameOperation(&me);
    const std::string before = Snapshot();
    const std::map<std::string, int32_t> balances = reported_;
    const size_t linesBefore = Ledger().size();
    const char* name = "";
    std::string error;
    // The change of a balance that a result states by itself, where it does.
    std::map<std::string, int64_t> stated;
    // The visitor is compiled once for each operation type. The result lives only inside it, so
    // error, name and stated carry out what the checks below need.
    std::visit(
        [&](const auto& call) {
          using Op = std::decay_t<decltype(call)>;
          const typename Op::Result r = Send(call);
          error = r.error;
          name = Op::kInfo.name;
          if constexpr (requires { r.updateCurrencies; }) Take(r.updateCurrencies);
          script.Learn(operation, &me, r, itself);
          if constexpr (std::is_same_v<Op, op::OpenIapPackage_iOS> ||
                        std::is_same_v<Op, op::OpenIapPackage_Android>) {
            const std::string& pack = call.iapPackageDataId;
            // Both currencies are stated even when the amount is 0, so a package id that is
            // neither pack must leave both balances as they were.
            stated = {{kSoft, pack == kPackGold ? kPackGoldSoft : 0},
                      {kHard, pack == kPackGems ? kPackGemsHard : 0}};
          } else if constexpr (std::is_same_v<Op, op::OpenLootBox>) {
            if (r.Success()) {
              const data::LootBox* data = content_->LootBoxes.Find(call.lootBoxDataId);
              const int pack = call.packIndex;
              // An index outside the list is charged as the first pack: with two packs, -1 and 2
              // both give 0, while 1 stays 1.
              const size_t index = pack < 0 || static_cast<size_t>(pack) >= data->lootboxPacks.size()
                                       ? 0
                                       : static_cast<size_t>(pack);
              const bool soft = data->requirementType == data::LootBoxRequirementType::RequireSoftCurrency;
              stated = {{soft ? kSoft : kHard, -data->lootboxPacks[index].price}};
            }
          } else if constexpr (std::is_same_v<Op, op::FinishStage>) {
            if (r.Success()) {
              stated = {{kSoft, r.rewardSoftCurrency}};
              EXPECT_GE(r.rating, call.battleResult == kWin ? 1 : 0);
              EXPECT_LE(r.rating, 3);
            }
          } else if constexpr (std::is_same_v<Op, op::ReviveCharacters>) {
            if (r.Success()) stated = {{kHard, -content_->revivePrice}};
          }
        },
        operation);
    // Set after the call because it needs the error text; it covers the checks from here on, not
    // those inside Send.
    SCOPED_TRACE("seed " + std::to_string(kOpsSeed) + ", operation " + std::to_string(step) + ": " +
                 support::Describe(operation) + (error.empty() ? "" : " -> " + error));
    // A start that lacks stamina still ends the running battle, which the snapshot leaves out.
    if (!error.empty()) {
      EXPECT_EQ(Snapshot(), before) << "a failed call saves nothing";
    }
    // Operations that state nothing leave the map empty and skip this loop; their balances are
    // still compared in CheckInvariants.
    for (const auto& [currency, change] : stated)
      EXPECT_EQ(reported_[currency] - int64_t{balances.at(currency)}, change) << currency;
    const std::vector<player::PlayerCurrencyChangePtr> lines = Ledger();
    for (size_t i = linesBefore; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i]->reason, name);
      EXPECT_NE(lines[i]->change, 0);
      // Compared with the balance after the whole call, so two lines with different running
      // balances for one currency could not both pass.
      EXPECT_EQ(lines[i]->balance, Balance(lines[i]->dataId));
    }
    CheckInvariants();
    // Stops at the first failing step, since later steps would build on the broken state and bury
    // the cause.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace qelvar::rules_testing
