#pragma once
// The local back end of the service frame: every operation runs the game rules
// inside exactly one storage transaction and answers before the call returns.
// The SQL file and the document store differ only in the GameStorage they hand it.

#include "service/base_game_service.h"
#include "service/local/game_rules.h"

namespace qelvar::service::local {

// Kept under its old name for the programs and tests that set the hash cost.
using LocalServiceSettings = GameRulesSettings;

class LocalGameService : public BaseGameService {
 public:
  // Everything passed in lives at least as long as the service. The rules take
  // their time from the frame's clock.
  LocalGameService(GameStorage& storage, const data::GameDatabase& database, platform::core::Preferences& preferences,
                   const platform::core::Clock& clock, platform::core::RandomSource& random,
                   player::PlayerCaches& caches, LocalServiceSettings settings = {});
  ~LocalGameService() override;

  const data::GameDatabase& Database() const { return rules_.Database(); }
  GameRules& Rules() { return rules_; }
  // The records under the rules, for tools and tests that set up or inspect them.
  GameStorage& Storage() { return storage_; }

  // Runs one operation of the rules in its own transaction, without the frame
  // (no log line, no events, no caches): for tools and tests.
  template <class Op>
  typename Op::Result Run(const Caller& caller, const Op& operation) {
    if constexpr (Op::kInfo.access == Access::None) {
      return rules_.Handle(caller, operation);
    } else {
      constexpr TransactionKind kind =
          Op::kInfo.access == Access::Write ? TransactionKind::Write : TransactionKind::Read;
      return InTransaction<typename Op::Result>(storage_, rules_.Database(), kind, [&](StorageTransaction& txn) {
        return rules_.Handle(txn, caller, operation);
      });
    }
  }

 protected:
  void Dispatch(PendingCall call) override;

 private:
  GameStorage& storage_;
  GameRules rules_;
};

}  // namespace qelvar::service::local
