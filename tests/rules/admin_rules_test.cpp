// An operator's changes of a player (qelvar-server admin), on every back end:
// balances with their ledger lines and never below 0, items granted in stacks,
// and a taken character that leaves its formation positions and equipment.

#include <gmock/gmock.h>

#include "game_rules_fixture.h"
#include "player/player_currency_change.h"

namespace qelvar::rules_testing {
namespace {

using ::testing::ElementsAre;

// The server runs these on its store (qelvar-server admin, tests/server/admin_test.cpp).
constexpr const char* kOnTheStore = "operator changes run on a store's rules, not through the protocol";

// Runs each case below once per back end. Change passes operator rules through a write transaction
// of the store itself, and LedgerLines reads back what they left in the ledger.
class AdminRules : public GameRulesTest {
 protected:
  service::local::GameRules& Rules() {
    // The reference form of dynamic_cast throws std::bad_cast when service_ is not a
    // LocalGameService, so every case here names QELVAR_NOT_REMOTE before it calls this.
    return dynamic_cast<service::local::LocalGameService&>(*service_).Rules();
  }
  // One operator change in its own transaction, kept when it succeeds.
  template <class Fn>
  auto Change(Fn&& fn) {
    // Declared outside the transaction body so that the rule's full answer outlives it. The type
    // is whatever fn returns, which therefore has to be default constructible and offer Success().
    decltype(fn(std::declval<StorageTransaction&>())) result;
    const std::string failure =
        Storage().Transact(service::local::TransactionKind::Write, [&](service::local::RecordTransaction& records) {
          StorageTransaction txn(records, *content_);
          result = fn(txn);
          // The body's answer follows the rule's: a refused change returns false here, while its
          // error code still reaches the caller through result.
          return result.Success();
        });
    // Transact's text speaks of the store, not of the rule. A refusal such as
    // NOT_ENOUGH_HARD_CURRENCY must leave it empty and show up in result.error alone.
    EXPECT_EQ(failure, "");
    return result;
  }
  std::vector<std::string> LedgerLines() {
    // Flattens each ledger record to "currency change balance reason", so a grant of 250 on a
    // balance of 100 reads "GOLD 250 350 admin: refund" and a whole ledger can be compared in one
    // matcher.
    std::vector<std::string> lines;
    InStorage([&](StorageTransaction& txn) {
      for (const auto& line : txn.List<player::PlayerCurrencyChange>(
               service::local::Query::Of<player::PlayerCurrencyChange>().Equal("playerId", Me())))
        lines.push_back(line->dataId + " " + std::to_string(line->change) + " " + std::to_string(line->balance) +
                        " " + line->reason);
    });
    return lines;
  }
};
INSTANTIATE_TEST_SUITE_P(Backends, AdminRules, ::testing::ValuesIn(AllBackends()), BackendName);

TEST_P(AdminRules, BalancesChangeWithALedgerLineAndNeverGoBelowZero) {
  QELVAR_NOT_REMOTE(kOnTheStore);
  SignedIn();
  struct Case {
    const char* what;
    const char* currency;
    int64_t change;
    const char* error;  // "" when it goes through
    int32_t balance;
  };
  // The order matters, because all cases change the same player. The take of kHardStart leaves 0,
  // which is what makes the next take of 1 too much; the last grant likewise starts from the 350
  // the first one left. For a currency the game does not know, Balance is expected to give -1.
  const Case cases[] = {
      {"a grant", kSoft, 250, "", kSoftStart + 250},
      {"a take of the whole balance", kHard, -kHardStart, "", 0},
      {"a take of more than is there", kHard, -1, Code::NOT_ENOUGH_HARD_CURRENCY, 0},
      {"an unknown currency", "SHELLS", 5, Code::INVALID_ITEM_DATA, -1},
      {"a grant beyond the range stops at its top", kSoft, int64_t{1} << 40, "", 2147483647},
  };
  for (const Case& c : cases) {
    const service::CurrencyResult result =
        Change([&](StorageTransaction& txn) { return Rules().ChangeBalance(txn, Me(), c.currency, c.change, "admin: refund"); });
    EXPECT_EQ(result.error, c.error) << c.what;
    EXPECT_EQ(Balance(c.currency), c.balance) << c.what;
  }
  // Two lines come from the new player and three from the changes that went through; the two
  // refused cases add none. The capped grant is recorded with what was really added: 2147483647 -
  // 350 = 2147483297, not the requested 2^40.
  EXPECT_THAT(LedgerLines(), ElementsAre("GOLD 100 100 NewPlayer", "GEM 5 5 NewPlayer", "GOLD 250 350 admin: refund",
                                         "GEM -5 0 admin: refund", "GOLD 2147483297 2147483647 admin: refund"));
  // The currency and amount are valid here, so the refusal can come just from the player id.
  EXPECT_EQ(Change([&](StorageTransaction& txn) { return Rules().ChangeBalance(txn, "nobody", kSoft, 1, "admin"); })
                .error,
            Code::INVALID_PLAYER_DATA);
}

TEST_P(AdminRules, GrantedItemsFillStacksAndUnlockTheirKind) {
  QELVAR_NOT_REMOTE(kOnTheStore);
  SignedIn();
  // 13 ore is more than one stack holds: the first is filled to kOreMaxStack, which is 10, and the
  // remaining 3 open a second. Both are new records, hence two createItems.
  const ItemResult granted = Change([&](StorageTransaction& txn) { return Rules().GrantItem(txn, Me(), kOre, 13); });
  ASSERT_TRUE(granted.Success()) << granted.error;
  EXPECT_EQ(Stacks(kOre), (std::vector<int32_t>{kOreMaxStack, 3}));
  EXPECT_EQ(granted.createItems.size(), 2u);
  bool unlocked = false;
  InStorage([&](StorageTransaction& txn) { unlocked = txn.FindUnlockItem(Me(), kOre) != nullptr; });
  EXPECT_TRUE(unlocked);
  EXPECT_EQ(Change([&](StorageTransaction& txn) { return Rules().GrantItem(txn, Me(), "NO_ITEM", 1); }).error,
            Code::INVALID_ITEM_DATA);
  // An amount of 0 is refused for a grant, while TakeItem accepts 0 and removes the whole record.
  EXPECT_EQ(Change([&](StorageTransaction& txn) { return Rules().GrantItem(txn, Me(), kOre, 0); }).error,
            Code::INVALID_ITEM_DATA);
}

TEST_P(AdminRules, ATakenCharacterLeavesItsFormationAndItsEquipment) {
  QELVAR_NOT_REMOTE(kOnTheStore);
  SignedIn();
  PlayerItemPtr hero = Give(kHero);
  PlayerItemPtr blade = Give(kBlade);
  PlayerItemPtr ore = Give(kOre, 5);
  Place(hero->id, kFormation1, 2);
  Wear(blade, hero->id, "HAND");

  // One more than the 5 in the stack: the take is refused outright instead of removing what is
  // there, as the next take still finds all 5.
  EXPECT_EQ(Change([&](StorageTransaction& txn) { return Rules().TakeItem(txn, Me(), ore->id, 6); }).error,
            Code::NOT_ENOUGH_ITEMS);
  // A partial take keeps the record and reports it as updated: 5 - 2 leaves 3.
  EXPECT_EQ(Change([&](StorageTransaction& txn) { return Rules().TakeItem(txn, Me(), ore->id, 2); }).updateItems.size(),
            1u);
  EXPECT_EQ(Stored(ore->id)->amount, 3);

  // Amount 0 takes the whole item, so the hero's record is deleted rather than updated.
  const ItemResult taken = Change([&](StorageTransaction& txn) { return Rules().TakeItem(txn, Me(), hero->id, 0); });
  ASSERT_TRUE(taken.Success()) << taken.error;
  EXPECT_THAT(taken.deleteItemIds, ElementsAre(hero->id));
  EXPECT_EQ(Stored(hero->id), nullptr);
  // The blade itself stays with the player; just its link to the deleted hero is emptied.
  EXPECT_EQ(Stored(blade->id)->equipItemId, "");
  EXPECT_EQ(Positions(kFormation1)[2], "");
  // The record is gone by now, so repeating the take is an error and not a silent success.
  EXPECT_EQ(Change([&](StorageTransaction& txn) { return Rules().TakeItem(txn, Me(), hero->id, 0); }).error,
            Code::INVALID_PLAYER_ITEM_DATA);
  EXPECT_THAT(LedgerLines(), ElementsAre("GOLD 100 100 NewPlayer", "GEM 5 5 NewPlayer")) << "items take no ledger line";
}

}  // namespace
}  // namespace qelvar::rules_testing
