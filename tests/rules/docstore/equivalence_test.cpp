// Both local back ends over one seeded run of random operations (the script the
// invariant run draws from): several players, every operation the local service
// answers, valid and invalid arguments. After
// every operation both give the same error or the same result, and they end with
// the same visible player state. Ids are random on each side: a result is
// compared with every GUID in it renamed by its first appearance on that side,
// and arguments name records by those names. Both sides draw from sources with
// the same seed, so their random rewards match.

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
#include "support/random_operations.h"
#include "support/small_game.h"
#include "support/temp_folder.h"

namespace qelvar::rules_testing {
namespace {

using namespace qelvar::service;
using namespace support::small_game;
using player::PlayerPtr;
using support::BackendEnv;

constexpr uint64_t kRuleSeed = 424242;
constexpr unsigned kScriptSeed = 20261223;
constexpr int kOperations = 3000;
constexpr int kStateCheckEvery = 250;

// One back end with its own file, preferences, clock, rule draws and client caches.
struct Side {
  Side(std::string label, const std::filesystem::path& folder, const data::GameDatabase& content)
      : name(std::move(label)),
        preferences(platform::core::PreferencesSettings{folder / (name + "-preferences.json")}),
        clock(platform::core::MillisecondsFromCivil(2026, 5, 1, 12)),
        random(kRuleSeed),
        caches(content) {}

  // A GUID's name on this side; other text is itself.
  std::string Canon(const std::string& text) {
    if (!platform::core::IsGuid(text)) return text;
    auto [it, added] = named.try_emplace(text, "#" + std::to_string(named.size()));
    if (added) real[it->second] = text;
    return it->second;
  }
  // The real text of a name; text that names nothing is itself.
  std::string Real(const std::string& text) const {
    auto it = real.find(text);
    return it == real.end() ? text : it->second;
  }

  std::string name;
  platform::core::Preferences preferences;
  platform::core::ManualClock clock;
  platform::core::RandomSource random;
  player::PlayerCaches caches;
  std::unique_ptr<BaseGameService> service;
  std::map<std::string, std::string> named;  // GUID -> name
  std::map<std::string, std::string> real;   // name -> GUID
};

// A result in words, GUIDs renamed.
class Describe {
 public:
  explicit Describe(Side& side) : side_(side) {}
  std::string Text() const { return out_.str(); }

  Describe& Error(const GameServiceResult& r) {
    out_ << "error=" << r.error << ";";
    return *this;
  }
  Describe& Field(const char* key, const std::string& value) {
    out_ << key << "=" << side_.Canon(value) << ";";
    return *this;
  }
  Describe& Field(const char* key, int64_t value) {
    out_ << key << "=" << value << ";";
    return *this;
  }
  Describe& Record(const PlayerPtr& p) {
    if (!p) return Field("player", "none");
    return Field("id", p->id)
        .Field("profileName", p->profileName)
        .Field("loginToken", p->loginToken)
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
template <class R>
requires requires(R r) {
  r.list;
}
std::string Words(Side& s, const R& r) {
  return Describe(s).Error(r).List("list", r.list).Text();
}

class BackendEquivalence : public ::testing::Test {
 protected:
  void SetUp() override {
    content_ = support::MakeSmallGame();
    support::AddSmallGameContent(*content_);
    sqlite_ = std::make_unique<Side>("Sqlite", folder_, *content_);
    docs_ = std::make_unique<Side>("DocumentStore", folder_, *content_);
    sqlite_->service = support::SqliteBackend().make(BackendEnv{
        folder_, *content_, sqlite_->preferences, sqlite_->clock, sqlite_->random, sqlite_->caches});
    docs_->service = support::DocumentStoreBackend().make(
        BackendEnv{folder_, *content_, docs_->preferences, docs_->clock, docs_->random, docs_->caches});
  }
  void TearDown() override {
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
      SignIn(side, as);
      std::optional<R> answer;
      int answers = 0;
      call(
          side, [&](const R& r) { answer = r, ++answers; },
          [&](const std::string& error) {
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
      words[i] = Words(side, *answer);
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
    current->id = side.Real(as->id);
    current->loginToken = side.Real(as->token);
    side.caches.SetCurrentPlayer(current);
    side.service->SetPrefsLogin(current->id, current->loginToken);
  }

  // The operation with the ids it names (the run's names) made that side's real ids.
  template <class Op>
  static Op OnSide(Op call, const Side& side) {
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

  bool Step();
  bool SameState();

  support::TempFolder tempFolder_{"equivalence"};
  std::filesystem::path folder_ = tempFolder_.path();
  std::unique_ptr<data::GameDatabase> content_;
  std::unique_ptr<Side> sqlite_, docs_;
  support::RandomOperations script_{{.seed = kScriptSeed}};
  int step_ = 0;
};

bool BackendEquivalence::Step() {
  const int delay = script_.Between(0, 4);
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
        if (got)
          script_.Learn(operation, as, *got, [&](const std::string& id) { return sqlite_->Canon(id); });
        return same;
      },
      operation);
}

// Every list of every account.
bool BackendEquivalence::SameState() {
  for (const support::ScriptAccount& account : script_.Accounts()) {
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
          s.service->Call(op::ValidateLoginToken{.refreshToken = false}, ok, fail);
        });
    if (!same) return false;
  }
  return true;
}

TEST_F(BackendEquivalence, OneSeededRunGivesTheSameAnswersOnBothLocalBackEnds) {
  platform::core::LogCapture quiet({.silenceStderr = true});
  for (step_ = 0; step_ < kOperations; ++step_) {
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
