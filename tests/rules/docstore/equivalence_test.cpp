// Both local back ends over one seeded run of random operations (the script the
// invariant run draws from): several players, every operation the local service
// answers, valid and invalid arguments. After
// every operation both give the same error or the same result, and they end with
// the same visible player state. Ids are random on each side: a result is
// compared with every GUID in it renamed by its first appearance on that side,
// and arguments name records by those names. Both sides draw from sources with
// the same seed, so their random rewards match.
//
// A second run adds the remote back end, over a game server whose rules draw
// from the same seed: one player's game operations (items, stages, formations,
// loot boxes, packages) give the same answers on all three. Accounts are the
// server's there (its own tokens and sessions), so that run signs its player
// in once on each side and compares no tokens.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/guid.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "player/player_caches.h"
#include "service/local/sqlite/sqlite_game_service.h"
#include "support/backends.h"
#include "support/remote_backend.h"
#include "support/random_operations.h"
#include "support/small_game.h"
#include "support/temp_folder.h"

namespace qelvar::rules_testing {
namespace {

using namespace qelvar::service;
using namespace support::small_game;
using player::PlayerPtr;
using support::BackendEnv;

// Drives several game service back ends through one generated sequence of calls and fails at the
// first answer that differs. Each Side holds one back end with its own clock, random source and
// caches. A call goes out with ids turned into that side's GUIDs by Real, and its answer comes
// back as text with GUIDs turned into names by Canon, so two texts can be compared directly. The
// first side's answers are fed back to the script through Learn, so later operations can use the
// records they created. This works while all sides name their GUIDs in the same order, so a
// mismatch has to end the run.
constexpr uint64_t kRuleSeed = 424242;
constexpr unsigned kScriptSeed = 20261223;
constexpr int kOperations = 3000;
// With 3000 operations the state is compared after operation 250, 500 and so on up to 3000. One
// check makes eight calls per account on each side, so a small value here slows the run a lot.
constexpr int kStateCheckEvery = 250;

// One back end with its own file, preferences, clock, rule draws and client caches.
struct Side {
  // The preferences path is built from the member name, not from label, which has been moved from
  // by then. That relies on name being declared before preferences, since members are initialised
  // in declaration order. Both the start time and the seed must be equal on every side, or times
  // and random rewards would differ.
  Side(std::string label, const std::filesystem::path& folder, const data::GameDatabase& content)
      : name(std::move(label)),
        preferences(platform::core::PreferencesSettings{folder / (name + "-preferences.json")}),
        clock(platform::core::MillisecondsFromCivil(2026, 5, 1, 12)),
        random(kRuleSeed),
        caches(content) {}

  // A GUID's name on this side; other text is itself.
  std::string Canon(const std::string& text) {
    if (!platform::core::IsGuid(text)) return text;
    // The size is read before the insertion, so the first GUID becomes #0, the next new one #1,
    // and a GUID seen before gets its old name back without using up a number.
    auto [it, added] = named.try_emplace(text, "#" + std::to_string(named.size()));
    if (added) real[it->second] = text;
    return it->second;
  }
  // The real text of a name; text that names nothing is itself.
  std::string Real(const std::string& text) const {
    // Unknown text has to pass through unchanged: operations also carry data ids, user names and
    // deliberately invalid ids in the same string members, and those must reach the service as
    // written.
    auto it = real.find(text);
    return it == real.end() ? text : it->second;
  }

  std::string name;
  // When false, Describe still writes the loginToken key but with an empty value, so tokens that
  // differ between sides cannot fail the comparison.
  bool tokens = true;  // login tokens are part of the compared answers
  platform::core::Preferences preferences;
  // Time moves here just when a test calls Advance. Every side is advanced by the same amount,
  // which keeps stored times such as recoveredTime comparable.
  platform::core::ManualClock clock;
  platform::core::RandomSource random;
  player::PlayerCaches caches;
  // Declared after the preferences, clock, random source and caches it is built with, so it is
  // destroyed before them.
  std::unique_ptr<BaseGameService> service;
  // Canon fills this map and its inverse together and nothing removes entries, so the name of a
  // deleted record still leads to its old GUID and can be used as a stale argument.
  std::map<std::string, std::string> named;  // GUID -> name
  std::map<std::string, std::string> real;   // name -> GUID
  // Stays null in the two-sided run, which signs in per call through SignIn instead.
  player::PlayerPtr me;                      // the game run's player on this side
};

// A result in words, GUIDs renamed.
class Describe {
 public:
  // Writing a field may give a GUID its name, so the order of the fields decides the numbering.
  // Each result type must therefore be written in one fixed order for every side.
  explicit Describe(Side& side) : side_(side) {}
  std::string Text() const { return out_.str(); }

  Describe& Error(const GameServiceResult& r) {
    out_ << "error=" << r.error << ";";
    return *this;
  }
  Describe& Field(const char* key, const std::string& value) {
    // Every text value goes through Canon, so a new id field needs no special handling as long as
    // it is written with this overload.
    out_ << key << "=" << side_.Canon(value) << ";";
    return *this;
  }
  Describe& Field(const char* key, int64_t value) {
    out_ << key << "=" << value << ";";
    return *this;
  }
  Describe& Record(const PlayerPtr& p) {
    // A missing player becomes text of its own, so one side returning null and the other a record
    // shows up as a difference. Stamina and clear stage do the same; the other records are read
    // without a null check.
    if (!p) return Field("player", "none");
    return Field("id", p->id)
        .Field("profileName", p->profileName)
        .Field("loginToken", side_.tokens ? p->loginToken : std::string())
        .Field("exp", p->exp)
        .Field("selectedFormation", p->selectedFormation)
        .Field("mainCharacter", p->mainCharacter)
        .Field("mainCharacterExp", p->mainCharacterExp);
  }
  Describe& Record(const player::PlayerItemPtr& i) {
    return Field("item", i->id)
        .Field("playerId", i->playerId)
        .Field("dataId", i->dataId)
        .Field("amount", i->amount)
        .Field("exp", i->exp)
        .Field("equipItemId", i->equipItemId)
        .Field("equipPosition", i->equipPosition);
  }
  Describe& Record(const player::PlayerAuthPtr& a) {
    return Field("auth", a->playerId)
        .Field("type", a->type)
        .Field("username", a->username)
        .Field("pw", a->password);
  }
  Describe& Record(const player::PlayerCurrencyPtr& c) {
    return Field("currency", c->playerId)
        .Field("dataId", c->dataId)
        .Field("amount", c->amount)
        .Field("purchased", c->purchasedAmount);
  }
  Describe& Record(const player::PlayerStaminaPtr& s) {
    if (!s) return Field("stamina", "none");
    return Field("stamina", s->playerId)
        .Field("dataId", s->dataId)
        .Field("amount", s->amount)
        .Field("recovered", s->recoveredTime);
  }
  Describe& Record(const player::PlayerFormationPtr& f) {
    return Field("slot", f->playerId)
        .Field("dataId", f->dataId)
        .Field("position", f->position)
        .Field("item", f->itemId);
  }
  Describe& Record(const player::PlayerUnlockItemPtr& u) {
    return Field("unlock", u->playerId).Field("dataId", u->dataId).Field("amount", u->amount);
  }
  Describe& Record(const player::PlayerClearStagePtr& c) {
    if (!c) return Field("clear", "none");
    return Field("clear", c->playerId).Field("dataId", c->dataId).Field("best", c->bestRating);
  }
  Describe& Record(const std::string& text) { return Field("text", text); }
  // Entries are written in the order they arrive, so the same records in another order count as a
  // difference. A list of two string ids could read delete[text=#3;|text=#5;|], and an empty one
  // delete[].
  template <class T>
  Describe& List(const char* key, const std::vector<T>& list) {
    out_ << key << "[";
    for (const T& entry : list) {
      Record(entry);
      out_ << "|";
    }
    out_ << "]";
    return *this;
  }

 private:
  Side& side_;
  std::ostringstream out_;
};

// Results without an overload of their own and without a list member end up here through their
// base class, and then nothing but their error is compared. A new result type with more content
// needs its own Words.
std::string Words(Side& s, const GameServiceResult& r) {
  return Describe(s).Error(r).Text();
}
std::string Words(Side& s, const PlayerResult& r) {
  return Describe(s).Error(r).Record(r.player).Text();
}
std::string Words(Side& s, const ItemResult& r) {
  return Describe(s)
      .Error(r)
      .List("currencies", r.updateCurrencies)
      .List("create", r.createItems)
      .List("update", r.updateItems)
      .List("delete", r.deleteItemIds)
      .Text();
}
std::string Words(Side& s, const CurrencyResult& r) {
  return Describe(s).Error(r).List("currencies", r.updateCurrencies).Text();
}
std::string Words(Side& s, const StartStageResult& r) {
  return Describe(s).Error(r).Record(r.stamina).Field("session", r.session).Text();
}
// An item listed under rewards and again under create or update keeps the name from its first
// mention, so the text also shows whether both sides mean the same item in both places.
std::string Words(Side& s, const FinishStageResult& r) {
  return Describe(s)
      .Error(r)
      .Record(r.player)
      .Field("rating", r.rating)
      .Field("playerExp", r.rewardPlayerExp)
      .Field("characterExp", r.rewardCharacterExp)
      .Field("soft", r.rewardSoftCurrency)
      .List("rewards", r.rewardItems)
      .List("currencies", r.updateCurrencies)
      .List("create", r.createItems)
      .List("update", r.updateItems)
      .List("delete", r.deleteItemIds)
      .Record(r.clearStage)
      .Text();
}
// Covers the list results in one template. For such a type it is an exact match and so is
// preferred to the base class overload, which would drop the list.
template <class R>
requires requires(R r) {
  r.list;
}
std::string Words(Side& s, const R& r) {
  return Describe(s).Error(r).List("list", r.list).Text();
}

// Both runs one call on the two sides and compares the answers, Step draws the next operation and
// runs it through Both, and SameState reads back what every known account can see.
class BackendEquivalence : public ::testing::Test {
 protected:
  void SetUp() override {
    content_ = support::MakeSmallGame();
    support::AddSmallGameContent(*content_);
    sqlite_ = std::make_unique<Side>("Sqlite", folder_, *content_);
    docs_ = std::make_unique<Side>("DocumentStore", folder_, *content_);
    // The services come after the Side objects because each is built over its own side's
    // preferences, clock, random source and caches.
    sqlite_->service = support::SqliteBackend().make(BackendEnv{
        folder_, *content_, sqlite_->preferences, sqlite_->clock, sqlite_->random, sqlite_->caches});
    docs_->service = support::DocumentStoreBackend().make(
        BackendEnv{folder_, *content_, docs_->preferences, docs_->clock, docs_->random, docs_->caches});
  }
  void TearDown() override {
    // Ends both services while the content and the temporary folder still exist.
    sqlite_.reset();
    docs_.reset();
  }

  // Runs one call on both sides as the given account (or signed out) and
  // compares the answers; false when they differ.
  template <class R, class Call>
  bool Both(const std::string& what, const support::ScriptAccount* as, Call call,
            std::optional<R>* sqliteAnswer = nullptr) {
    std::string words[2];
    Side* sides[2] = {sqlite_.get(), docs_.get()};
    for (int i = 0; i < 2; ++i) {
      Side& side = *sides[i];
      // Needed before every call: the current player is cleared after each one, and the account's
      // id and token are names that stand for different GUIDs on each side.
      SignIn(side, as);
      std::optional<R> answer;
      // Both callbacks count, so a call that stays silent or answers twice fails the test. Nothing
      // waits here: a local back end has to answer before Call returns.
      int answers = 0;
      call(
          side, [&](const R& r) { answer = r, ++answers; },
          [&](const std::string& error) {
            // A failure is turned into a default result that carries the error, so both callbacks
            // lead to the same comparison.
            R failed;
            failed.error = error;
            answer = failed;
            ++answers;
          });
      side.caches.SetCurrentPlayer(nullptr);
      if (answers != 1 || !answer) {
        ADD_FAILURE() << side.name << " answered " << answers << " times to " << what;
        return false;
      }
      // This also names the GUIDs that are new in the answer. Equal texts mean that both sides met
      // new GUIDs in the same places, so the numbering stays in step: after #11 the next new
      // record is #12 on both.
      words[i] = Words(side, *answer);
      // Stored before the comparison, so the caller gets the Sqlite answer even when the document
      // store then disagrees.
      if (i == 0 && sqliteAnswer) *sqliteAnswer = answer;
    }
    if (words[0] == words[1]) return true;
    ADD_FAILURE() << "operation " << step_ << " (" << what << ", script seed " << kScriptSeed
                  << ") differs:\n  Sqlite:        " << words[0] << "\n  DocumentStore: " << words[1];
    return false;
  }

  void SignIn(Side& side, const support::ScriptAccount* as) {
    if (!as) {
      side.caches.SetCurrentPlayer(nullptr);
      side.service->SetPrefsLogin("", "");
      return;
    }
    auto current = std::make_shared<player::Player>(content_.get());
    // Real leaves a token that was never handed out as it is, so an account with a wrong token is
    // sent to both sides with that same wrong token.
    current->id = side.Real(as->id);
    current->loginToken = side.Real(as->token);
    side.caches.SetCurrentPlayer(current);
    side.service->SetPrefsLogin(current->id, current->loginToken);
  }

  // The operation with the ids it names (the run's names) made that side's real ids.
  template <class Op>
  static Op OnSide(Op call, const Side& side) {
    // Works on a copy: the operation itself must keep the run's names, because it is used again
    // for the other side, for the failure message and for Learn.
    service::ForEachMember(call, [&](const char*, auto& value) {
      using Value = std::decay_t<decltype(value)>;
      if constexpr (std::is_same_v<Value, std::string>) {
        value = side.Real(value);
      } else if constexpr (std::is_same_v<Value, ItemAmounts>) {
        // Here the keys are the ids, so the map is rebuilt: an entry #4 with amount 2 becomes that
        // side's GUID for #4 with amount 2.
        ItemAmounts real;
        for (const auto& [id, amount] : value) real[side.Real(id)] = amount;
        value = std::move(real);
      }
    });
    return call;
  }

  bool Step();
  bool SameState();

  support::TempFolder tempFolder_{"equivalence"};
  std::filesystem::path folder_ = tempFolder_.path();
  std::unique_ptr<data::GameDatabase> content_;
  std::unique_ptr<Side> sqlite_, docs_;
  support::RandomOperations script_{{.seed = kScriptSeed}};
  int step_ = 0;
};

// Delay, actor and operation are drawn from one random sequence in this order. Adding, removing or
// reordering a draw changes every later operation of the run.
bool BackendEquivalence::Step() {
  const int delay = script_.Between(0, 4);
  // The delay is in minutes and the clock in milliseconds: a delay of 3 advances both sides by
  // 180,000.
  sqlite_->clock.Advance(delay * 60'000LL);
  docs_->clock.Advance(delay * 60'000LL);

  const support::ScriptAccount* as = script_.Actor();
  const AnyOperation operation = script_.Next(as);
  return std::visit(
      [&](const auto& call) {
        using R = typename std::decay_t<decltype(call)>::Result;
        std::optional<R> got;
        const bool same = Both<R>(
            support::Describe(operation), as,
            [&](Side& s, auto ok, auto fail) { s.service->Call(OnSide(call, s), ok, fail); }, &got);
        // The GUIDs in the answer were named by Words, so Canon normally just looks them up. If
        // Learn read an id that Words does not write, it would be named on the Sqlite side alone
        // and shift that side's numbering, so such a field has to be added to Words first.
        if (got)
          script_.Learn(operation, as, *got, [&](const std::string& id) { return sqlite_->Canon(id); });
        return same;
      },
      operation);
}

// Every list of every account.
bool BackendEquivalence::SameState() {
  for (const support::ScriptAccount& account : script_.Accounts()) {
    // The chain stops at the first difference, which Both has already reported.
    bool same =
        Both<ItemListResult>(
            "final items", &account,
            [&](Side& s, auto ok, auto fail) { s.service->Call(op::GetItemList{}, ok, fail); }) &&
        Both<AuthListResult>(
            "final auths", &account,
            [&](Side& s, auto ok, auto fail) { s.service->Call(op::GetAuthList{}, ok, fail); }) &&
        Both<CurrencyListResult>(
            "final currencies", &account,
            [&](Side& s, auto ok, auto fail) { s.service->Call(op::GetCurrencyList{}, ok, fail); }) &&
        Both<StaminaListResult>(
            "final staminas", &account,
            [&](Side& s, auto ok, auto fail) { s.service->Call(op::GetStaminaList{}, ok, fail); }) &&
        Both<FormationListResult>(
            "final formations", &account,
            [&](Side& s, auto ok, auto fail) { s.service->Call(op::GetFormationList{}, ok, fail); }) &&
        Both<UnlockItemListResult>(
            "final unlocks", &account,
            [&](Side& s, auto ok, auto fail) { s.service->Call(op::GetUnlockItemList{}, ok, fail); }) &&
        Both<ClearStageListResult>(
            "final clears", &account,
            [&](Side& s, auto ok, auto fail) { s.service->Call(op::GetClearStageList{}, ok, fail); }) &&
        Both<PlayerResult>("final player", &account, [&](Side& s, auto ok, auto fail) {
          // Asks for the player without a new token. Answers given here are not passed to Learn,
          // so the script would go on using the token it already knows.
          s.service->Call(op::ValidateLoginToken{.refreshToken = false}, ok, fail);
        });
    if (!same) return false;
  }
  return true;
}

// The operation with the ids it names (the run's names) made that side's real ids.
template <class Op>
Op OnSideOf(Op call, const Side& side) {
  // The same translation as BackendEquivalence::OnSide, for the other fixture. An operation member
  // of a new type that holds ids needs a branch in both.
  service::ForEachMember(call, [&](const char*, auto& value) {
    using Value = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<Value, std::string>) {
      value = side.Real(value);
    } else if constexpr (std::is_same_v<Value, ItemAmounts>) {
      ItemAmounts real;
      for (const auto& [id, amount] : value) real[side.Real(id)] = amount;
      value = std::move(real);
    }
  });
  return call;
}

// Like BackendEquivalence but for any number of sides, with one registered player per side. The
// first side, Sqlite, is the reference: the others are compared with it and the script learns its
// names.
class GameEquivalence : public ::testing::Test {
 protected:
  static constexpr int kGameOperations = 600;

  void SetUp() override {
    content_ = support::MakeSmallGame();
    support::AddSmallGameContent(*content_);
    for (const support::Backend& backend :
         {support::SqliteBackend(), support::DocumentStoreBackend(), support::RemoteBackend()}) {
      auto side = std::make_unique<Side>(backend.name, folder_, *content_);
      side->tokens = false;
      side->service = backend.make(BackendEnv{folder_, *content_, side->preferences, side->clock, side->random,
                                              side->caches, kRuleSeed});
      sides_.push_back(std::move(side));
    }
  }

  // One call on every side as that side's player; false when the answers differ.
  template <class R, class Call>
  bool All(const std::string& what, Call call, std::optional<R>* firstAnswer = nullptr) {
    std::vector<std::string> words;
    for (auto& side : sides_) {
      if (side->me) side->caches.SetCurrentPlayer(side->me);
      std::optional<R> answer;
      int answers = 0;
      call(*side, [&](const R& r) { answer = r, ++answers; },
           [&](const std::string& error) {
             R failed;
             failed.error = error;
             answer = failed, ++answers;
           });
      // The remote answer need not have arrived when Call returns, so this waits for the first
      // one. The count is checked afterwards.
      support::Settle(*side->service, [&] { return answers > 0; });
      if (answers != 1 || !answer) {
        ADD_FAILURE() << side->name << " answered " << answers << " times to " << what;
        return false;
      }
      words.push_back(Words(*side, *answer));
      // One entry in words means that the first side has just answered.
      if (firstAnswer && words.size() == 1) *firstAnswer = answer;
    }
    for (size_t i = 1; i < words.size(); ++i) {
      if (words[i] != words[0]) {
        ADD_FAILURE() << "operation " << step_ << " (" << what << ") differs:\n  " << sides_[0]->name << ": "
                      << words[0] << "\n  " << sides_[i]->name << ": " << words[i];
        return false;
      }
    }
    return true;
  }

  template <class Op>
  bool AllRun(const std::string& what, const Op& operation, std::optional<typename Op::Result>* first = nullptr) {
    return All<typename Op::Result>(
        what, [&](Side& s, auto ok, auto fail) { s.service->Call(OnSideOf(operation, s), ok, fail); }, first);
  }

  // Leaves out the auth list and the token check that SameState makes, since accounts and tokens
  // are not comparable with the server's.
  bool SameLists() {
    return AllRun("items", op::GetItemList{}) && AllRun("currencies", op::GetCurrencyList{}) &&
           AllRun("staminas", op::GetStaminaList{}) && AllRun("formations", op::GetFormationList{}) &&
           AllRun("unlocks", op::GetUnlockItemList{}) && AllRun("clears", op::GetClearStageList{});
  }

  support::TempFolder tempFolder_{"game-equivalence"};
  std::filesystem::path folder_ = tempFolder_.path();
  std::unique_ptr<data::GameDatabase> content_;
  std::vector<std::unique_ptr<Side>> sides_;
  support::RandomOperations script_{{.seed = kScriptSeed}};
  int step_ = 0;
};

TEST_F(GameEquivalence, OneSeededRunOfGameOperationsGivesTheSameAnswersOnAllThreeBackEnds) {
  platform::core::LogCapture quiet({.silenceStderr = true});
  for (auto& side : sides_) {
    std::optional<PlayerResult> registered;
    int answers = 0;
    side->service->Call(op::Register{.username = "alice", .password = "secret"},
                        [&](const PlayerResult& r) { registered = r, ++answers; });
    support::Settle(*side->service, [&] { return answers > 0; });
    ASSERT_TRUE(registered && registered->player) << side->name;
    side->me = registered->player;
    // Must come before any answer is described, so that the player is #0 on every side. The script
    // account below relies on that name.
    side->Canon(side->me->id);
    support::ActAs(*side->service, side->me->id, side->me->loginToken);
  }
  const support::ScriptAccount alice{"alice", "#0", "", ""};
  std::optional<ItemListResult> start;
  ASSERT_TRUE(AllRun("start items", op::GetItemList{}, &start));
  // The start items were not created by a scripted operation, so the script is told about them
  // here; otherwise it could not use them as arguments until a later answer listed them.
  for (const auto& item : start->list) script_.LearnItem(sides_[0]->Canon(item->id), alice.id, item->dataId);

  for (step_ = 0; step_ < kGameOperations; ++step_) {
    const int delay = script_.Between(0, 4);
    for (auto& side : sides_) side->clock.Advance(delay * 60'000LL);
    const AnyOperation operation = script_.NextGameOperation(&alice);
    const bool same = std::visit(
        [&](const auto& call) {
          using R = typename std::decay_t<decltype(call)>::Result;
          std::optional<R> got;
          const bool ok = AllRun(support::Describe(operation), call, &got);
          if (got) script_.Learn(operation, &alice, *got, [&](const std::string& id) { return sides_[0]->Canon(id); });
          return ok;
        },
        operation);
    ASSERT_TRUE(same);
  }
  ASSERT_TRUE(SameLists());
  EXPECT_GE(script_.ItemCount(), 20u);
  EXPECT_GE(script_.SessionCount(), 5u);
}

TEST_F(BackendEquivalence, OneSeededRunGivesTheSameAnswersOnBothLocalBackEnds) {
  platform::core::LogCapture quiet({.silenceStderr = true});
  for (step_ = 0; step_ < kOperations; ++step_) {
    // Stops at the first difference: after it the two sides may hold different records under one
    // name, and later failures would say nothing new.
    ASSERT_TRUE(Step());
    if ((step_ + 1) % kStateCheckEvery == 0) {
      ASSERT_TRUE(SameState());
    }
  }
  ASSERT_TRUE(SameState());
  // The run reached the interesting states, not only errors.
  EXPECT_GE(script_.Accounts().size(), 4u);
  EXPECT_GE(script_.ItemCount(), 40u);
  EXPECT_GE(script_.SessionCount(), 20u);
}

}  // namespace
}  // namespace qelvar::rules_testing
