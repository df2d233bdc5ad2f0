// The one transaction of an operation, on every store: a failed result takes
// back what the operation wrote, unless it asked to keep it; a throw takes back
// everything and answers "ERROR_UNKNOW".

#include <stdexcept>

#include "platform/core/log.h"

#include "game_rules_fixture.h"

namespace qelvar::rules_testing {
namespace {

class OneTransaction : public GameRulesTest {
 protected:
  // Pays 7 of the soft currency, then answers as told.
  ItemResult PayThen(const char* error, bool keep, bool throws) {
    return service::local::InTransaction<ItemResult>(
        Storage(), *content_, service::local::TransactionKind::Write, [&](StorageTransaction& txn) {
          player::PlayerCurrencyPtr soft = txn.FindCurrency(Me(), kSoft);
          soft->amount -= 7;
          txn.UpdateCurrencyAmount(*soft);
          if (throws) throw std::runtime_error("a fault halfway");
          if (keep) txn.KeepChangesOnFailure();
          return error ? service::Fail<ItemResult>(error) : ItemResult{};
        });
  }
};
INSTANTIATE_TEST_SUITE_P(Backends, OneTransaction, ::testing::ValuesIn(AllBackends()), BackendName);

TEST_P(OneTransaction, AFailureTakesBackWhatWasWritten) {
  SignedIn();
  struct Case {
    const char* what;
    const char* error;
    bool keep;
    bool throws;
    const char* answer;
    int balance;
  };
  const Case cases[] = {
      {.what = "a success keeps it", .error = nullptr, .keep = false, .throws = false, .answer = "",
       .balance = kSoftStart - 7},
      {.what = "a failure takes it back", .error = Code::NOT_ENOUGH_ITEMS, .keep = false, .throws = false,
       .answer = Code::NOT_ENOUGH_ITEMS, .balance = kSoftStart - 7},
      {.what = "a failure that asks keeps it", .error = Code::NOT_ENOUGH_STAGE_STAMINA, .keep = true,
       .throws = false, .answer = Code::NOT_ENOUGH_STAGE_STAMINA, .balance = kSoftStart - 14},
      {.what = "a throw takes it back", .error = nullptr, .keep = true, .throws = true, .answer = Code::UNKNOW,
       .balance = kSoftStart - 14},
  };
  platform::core::LogCapture quiet({.silenceStderr = true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PayThen(c.error, c.keep, c.throws).error, c.answer);
    EXPECT_EQ(Balance(kSoft), c.balance);
  }
}

}  // namespace
}  // namespace qelvar::rules_testing
