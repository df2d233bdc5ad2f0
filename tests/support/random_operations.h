#pragma once
// One seeded script of random operations over the small game (with its
// content), for the runs that check the rules over long sequences: the
// invariant run of one player and the run that compares the local back ends.
// The script picks the next operation and its arguments, valid ones mostly and
// invalid ones sometimes, from what the run told it: the accounts, items and
// battle sessions seen so far (less the items seen deleted), under the run's
// names for their ids. Running the operations and checking the answers is the
// run's own.

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "service/operations.h"

namespace qelvar::support {

// A player the script knows, by the run's names.
struct ScriptAccount {
  std::string username;  // empty for a guest
  std::string id;
  std::string token;
  std::string staleToken;  // the token it held before its last sign-in
};

class RandomOperations {
 public:
  struct Settings {
    uint32_t seed = 0;
    // The most item entries in one call's amounts. With one, a call has one
    // entry or none: several are walked in id order, and a run that renames its
    // ids would walk them in another order on each side.
    int entriesPerCall = 1;
  };
  explicit RandomOperations(Settings settings);

  // --- picks ---
  bool Chance(double p);
  int Between(int lo, int hi);
  template <class T>
  const T& OneOf(const std::vector<T>& options) {
    return options[std::uniform_int_distribution<size_t>(0, options.size() - 1)(script_)];
  }

  // The account the next operation runs as: mostly a known one, sometimes one
  // holding its stale token, sometimes nobody (nullptr).
  const ScriptAccount* Actor();
  // Any operation the local service answers.
  service::AnyOperation Next(const ScriptAccount* as);
  // One of the operations on a player's items, stages, formations, loot boxes
  // and packages.
  service::AnyOperation NextGameOperation(const ScriptAccount* as);

  // --- what the run tells ---
  // The run's name for an id of an answer (itself when the run keeps real ids).
  using Namer = std::function<std::string(const std::string&)>;
  // The answer to an operation the run made as `as`: accounts that signed in,
  // items and battle sessions it names, items it deleted.
  template <class Result>
  void Learn(const service::AnyOperation& operation, const ScriptAccount* as, const Result& answer,
             const Namer& name);
  void LearnItem(const std::string& id, const std::string& owner, const std::string& dataId);
  void LearnAccount(const ScriptAccount& account);

  const std::vector<ScriptAccount>& Accounts() const { return accounts_; }
  size_t ItemCount() const { return items_.size(); }
  size_t SessionCount() const { return sessions_.size(); }

  // An id that names nothing on any side.
  static constexpr const char* kForeignGuid = "00000000-0000-4000-8000-000000000000";

 private:
  struct Known {
    std::string owner, dataId;
  };

  service::AnyOperation GameOperation(int kind, const ScriptAccount* as);
  std::string AnyItem(const ScriptAccount* as, const std::vector<std::string>& kinds = {});
  service::ItemAmounts Amounts(const ScriptAccount* as, const std::vector<std::string>& kinds = {});
  std::string AnySession(const ScriptAccount* as);
  void SignedIn(const service::PlayerResult& answer, const std::string& username, const Namer& name);
  void LearnItems(const std::vector<player::PlayerItemPtr>& items, const Namer& name);

  Settings settings_;
  std::mt19937 script_;
  std::vector<ScriptAccount> accounts_;
  ScriptAccount stale_;                                        // the last actor with a stale token
  std::map<std::string, Known> items_;                         // by name
  std::vector<std::pair<std::string, std::string>> sessions_;  // name and owner
};

// An operation and its arguments in one line, for failure messages.
std::string Describe(const service::AnyOperation& operation);

template <class Result>
void RandomOperations::Learn(const service::AnyOperation& operation, const ScriptAccount* as,
                             const Result& answer, const Namer& name) {
  if constexpr (std::is_same_v<Result, service::PlayerResult>) {
    if (const auto* op = std::get_if<service::op::Register>(&operation)) SignedIn(answer, op->username, name);
    if (const auto* op = std::get_if<service::op::Login>(&operation)) SignedIn(answer, op->username, name);
    if (const auto* op = std::get_if<service::op::RegisterOrLogin>(&operation))
      SignedIn(answer, op->username, name);
    if (std::holds_alternative<service::op::GuestLogin>(operation)) SignedIn(answer, "", name);
    // A stale token never signs in.
    if (std::holds_alternative<service::op::ValidateLoginToken>(operation) && as != &stale_)
      SignedIn(answer, "", name);
  } else if constexpr (std::is_same_v<Result, service::ItemListResult>) {
    LearnItems(answer.list, name);
  } else if constexpr (std::is_same_v<Result, service::ItemResult> ||
                       std::is_same_v<Result, service::FinishStageResult>) {
    LearnItems(answer.createItems, name);
    LearnItems(answer.updateItems, name);
    for (const std::string& id : answer.deleteItemIds) items_.erase(name(id));
  } else if constexpr (std::is_same_v<Result, service::StartStageResult>) {
    if (answer.Success() && as) sessions_.emplace_back(name(answer.session), as->id);
  }
}

}  // namespace qelvar::support
