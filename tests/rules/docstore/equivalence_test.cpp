// Both local back ends over one seeded run of random operations: several players,
// every operation the local service answers, valid and invalid arguments. After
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
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/guid.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "player/player_caches.h"
#include "service/local/sqlite/sqlite_game_service.h"
#include "support/backends.h"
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

// A player of the run, by its names (the same on both sides while they agree).
struct Account {
  std::string username;  // empty for a guest
  std::string id;
  std::string token;
  std::string staleToken;
};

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
  bool Both(const char* what, const Account* as, Call call, std::optional<R>* sqliteAnswer = nullptr) {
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

  void SignIn(Side& side, const Account* as) {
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

  // --- picks ---
  template <class T>
  const T& OneOf(const std::vector<T>& options) {
    return options[std::uniform_int_distribution<size_t>(0, options.size() - 1)(script_)];
  }
  bool Chance(double p) { return std::bernoulli_distribution(p)(script_); }
  int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(script_); }

  // An item id: mostly one of the actor's own (maybe used up), of a wanted kind
  // when kinds are given; sometimes anyone's, sometimes none at all.
  std::string AnyItem(const Account* as, const std::vector<std::string>& kinds = {}) {
    std::vector<std::string> own, anyone;
    for (const auto& [name, known] : items_) {
      anyone.push_back(name);
      const bool wanted = kinds.empty() || std::find(kinds.begin(), kinds.end(), known.dataId) != kinds.end();
      if (as && known.owner == as->id && wanted) own.push_back(name);
    }
    if (!own.empty() && Chance(0.85)) return OneOf(own);
    if (!anyone.empty() && Chance(0.6)) return OneOf(anyone);
    return OneOf(std::vector<std::string>{"", "no-such-item", kForeignGuid});
  }
  ItemAmounts Amounts(const Account* as, const std::vector<std::string>& kinds = {}) {
    // One entry only: several are walked in id order, and ids sort differently on each side.
    ItemAmounts amounts;
    if (Chance(0.9)) amounts[AnyItem(as, kinds)] = OneOf(std::vector<int32_t>{-1, 0, 1, 1, 2, 3, 5, 10, 50});
    return amounts;
  }
  // Mostly the actor's latest battle.
  std::string AnySession(const Account* as) {
    for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) {
      if (as && it->second == as->id && Chance(0.85)) return it->first;
    }
    if (!sessions_.empty() && Chance(0.7)) return OneOf(sessions_).first;
    return "no-session";
  }
  // Text argument: names become each side's real text.
  struct Arg {
    std::string name;
    std::string On(const Side& side) const { return side.Real(name); }
  };

  // The account an operation runs as: mostly a signed-in one, sometimes a stale
  // token or nobody.
  const Account* Actor(Account& stale) {
    if (accounts_.empty() || Chance(0.04)) return nullptr;
    Account& chosen = accounts_[static_cast<size_t>(Between(0, static_cast<int>(accounts_.size()) - 1))];
    if (!chosen.staleToken.empty() && Chance(0.05)) {
      stale = chosen;
      stale.token = chosen.staleToken;
      return &stale;
    }
    return &chosen;
  }

  void Learn(const std::vector<player::PlayerItemPtr>& list) {
    for (const auto& item : list) {
      items_[sqlite_->Canon(item->id)] = Known{sqlite_->Canon(item->playerId), item->dataId};
    }
  }
  void SignedIn(const PlayerResult& r, const std::string& username) {
    if (!r.Success() || !r.player) return;
    const std::string id = sqlite_->Canon(r.player->id);
    const std::string token = sqlite_->Canon(r.player->loginToken);
    for (Account& account : accounts_) {
      if (account.id == id) {
        if (account.token != token) account.staleToken = account.token;
        account.token = token;
        return;
      }
    }
    accounts_.push_back(Account{username, id, token, ""});
  }

  bool Step();
  bool SameState();

  static constexpr const char* kForeignGuid = "00000000-0000-4000-8000-000000000000";

  support::TempFolder tempFolder_{"equivalence"};
  std::filesystem::path folder_ = tempFolder_.path();
  std::unique_ptr<data::GameDatabase> content_;
  std::unique_ptr<Side> sqlite_, docs_;
  std::mt19937 script_{kScriptSeed};
  int step_ = 0;
  std::vector<Account> accounts_;
  struct Known {
    std::string owner, dataId;
  };
  std::map<std::string, Known> items_;                         // by name
  std::vector<std::pair<std::string, std::string>> sessions_;  // name and owner
};

bool BackendEquivalence::Step() {
  const std::vector<std::string> usernames = {"u0", "u1", "u2", "u3", "u4", "u5", ""};
  const std::vector<std::string> passwords = {"pw", "pw", "pw", "bad", ""};
  const std::vector<std::string> devices = {"dev0", "dev1", "dev2", ""};
  const std::vector<std::string> profileNames = {"ann", "bo", "cy", "dee", "eve", ""};
  const std::vector<std::string> stages = {kStage1, kStage1, kStageFixed, kStageInverted, "NO_STAGE", ""};
  const std::vector<std::string> boxes = {kBoxSoft,      kBoxSoft, kBoxHard, kBoxNoPacks,
                                          kBoxNoRewards, kBoxZero, "NO_BOX"};
  const std::vector<std::string> packages = {kPackGems, kPackGold, "NO_PACK", ""};
  const std::vector<std::string> formations = {kFormation1, kFormation1, kFormation2, "NO_FORMATION", ""};
  const std::vector<std::string> positions = {"HAND", "HAND", "BACK", "HEAD", ""};
  const std::vector<std::string> kCharacters = {kCharA, kCharB, kHero, kHeroPlus};

  const int delay = Between(0, 4);
  sqlite_->clock.Advance(delay * 60'000LL);
  docs_->clock.Advance(delay * 60'000LL);

  Account stale;
  const Account* as = Actor(stale);
  switch (Between(0, 34)) {
    case 0:
    case 1: {
      const std::string name = OneOf(usernames), password = OneOf(passwords);
      std::optional<PlayerResult> got;
      bool same = Both<PlayerResult>(
          "Register", nullptr,
          [&](Side& s, auto ok, auto fail) {
            s.service->Call(op::Register{.username = name, .password = password}, ok, fail);
          },
          &got);
      if (got) SignedIn(*got, name);
      return same;
    }
    case 2:
    case 3: {
      const std::string name = OneOf(usernames), password = OneOf(passwords);
      std::optional<PlayerResult> got;
      bool same = Both<PlayerResult>(
          "Login", nullptr,
          [&](Side& s, auto ok, auto fail) {
            s.service->Call(op::Login{.username = name, .password = password}, ok, fail);
          },
          &got);
      if (got) SignedIn(*got, name);
      return same;
    }
    case 4: {
      const std::string name = OneOf(usernames), password = OneOf(passwords);
      std::optional<PlayerResult> got;
      bool same = Both<PlayerResult>(
          "RegisterOrLogin", nullptr,
          [&](Side& s, auto ok, auto fail) {
            s.service->Call(op::RegisterOrLogin{.username = name, .password = password}, ok, fail);
          },
          &got);
      if (got) SignedIn(*got, name);
      return same;
    }
    case 5: {
      const std::string device = OneOf(devices);
      std::optional<PlayerResult> got;
      bool same = Both<PlayerResult>(
          "GuestLogin", nullptr,
          [&](Side& s, auto ok, auto fail) { s.service->Call(op::GuestLogin{.deviceId = device}, ok, fail); },
          &got);
      if (got) SignedIn(*got, "");
      return same;
    }
    case 6: {
      const bool refresh = Chance(0.5);
      std::optional<PlayerResult> got;
      bool same = Both<PlayerResult>(
          "ValidateLoginToken", as,
          [&](Side& s, auto ok, auto fail) {
            s.service->Call(op::ValidateLoginToken{.refreshToken = refresh}, ok, fail);
          },
          &got);
      if (got && as == &stale) return same;  // a stale token never signs in
      if (got) SignedIn(*got, "");
      return same;
    }
    case 7: {
      const std::string profileName = OneOf(profileNames);
      return Both<PlayerResult>("SetProfileName", as, [&](Side& s, auto ok, auto fail) {
        s.service->Call(op::SetProfileName{.profileName = profileName}, ok, fail);
      });
    }
    case 8: {
      std::optional<ItemListResult> got;
      bool same = Both<ItemListResult>(
          "GetItemList", as,
          [&](Side& s, auto ok, auto fail) { s.service->Call(op::GetItemList{}, ok, fail); }, &got);
      if (got) Learn(got->list);
      return same;
    }
    case 9:
      return Both<AuthListResult>("GetAuthList", as, [&](Side& s, auto ok, auto fail) {
        s.service->Call(op::GetAuthList{}, ok, fail);
      });
    case 10:
      return Both<CurrencyListResult>("GetCurrencyList", as, [&](Side& s, auto ok, auto fail) {
        s.service->Call(op::GetCurrencyList{}, ok, fail);
      });
    case 11:
      return Both<StaminaListResult>("GetStaminaList", as, [&](Side& s, auto ok, auto fail) {
        s.service->Call(op::GetStaminaList{}, ok, fail);
      });
    case 12:
      return Both<FormationListResult>("GetFormationList", as, [&](Side& s, auto ok, auto fail) {
        s.service->Call(op::GetFormationList{}, ok, fail);
      });
    case 13:
      return Both<UnlockItemListResult>("GetUnlockItemList", as, [&](Side& s, auto ok, auto fail) {
        s.service->Call(op::GetUnlockItemList{}, ok, fail);
      });
    case 14:
      return Both<ClearStageListResult>("GetClearStageList", as, [&](Side& s, auto ok, auto fail) {
        s.service->Call(op::GetClearStageList{}, ok, fail);
      });
    case 15:
    case 16: {
      const Arg item{AnyItem(as)};
      const ItemAmounts materials = Amounts(as, {kOre, kDust, kShard, kHero, kCharA});
      std::optional<ItemResult> got;
      bool same = Both<ItemResult>(
          "LevelUpItem", as,
          [&](Side& s, auto ok, auto fail) {
            ItemAmounts real;
            for (const auto& [id, amount] : materials) real[s.Real(id)] = amount;
            s.service->Call(op::LevelUpItem{.itemId = item.On(s), .materials = real}, ok, fail);
          },
          &got);
      if (got) Learn(got->updateItems);
      return same;
    }
    case 17: {
      const Arg item{AnyItem(as, {kHero})};
      const ItemAmounts materials = Amounts(as, {kOre});
      std::optional<ItemResult> got;
      bool same = Both<ItemResult>(
          "EvolveItem", as,
          [&](Side& s, auto ok, auto fail) {
            ItemAmounts real;
            for (const auto& [id, amount] : materials) real[s.Real(id)] = amount;
            s.service->Call(op::EvolveItem{.itemId = item.On(s), .materials = real}, ok, fail);
          },
          &got);
      if (got) Learn(got->createItems), Learn(got->updateItems);
      return same;
    }
    case 18: {
      const ItemAmounts items = Amounts(as);
      return Both<ItemResult>("SellItems", as, [&](Side& s, auto ok, auto fail) {
        ItemAmounts real;
        for (const auto& [id, amount] : items) real[s.Real(id)] = amount;
        s.service->Call(op::SellItems{.items = real}, ok, fail);
      });
    }
    case 19:
    case 20: {
      const std::string stage = OneOf(stages);
      std::optional<StartStageResult> got;
      bool same = Both<StartStageResult>(
          "StartStage", as,
          [&](Side& s, auto ok, auto fail) {
            s.service->Call(op::StartStage{.stageDataId = stage}, ok, fail);
          },
          &got);
      if (got && got->Success() && as) sessions_.emplace_back(sqlite_->Canon(got->session), as->id);
      return same;
    }
    case 21:
    case 22: {
      const Arg session{AnySession(as)};
      const uint16_t result = static_cast<uint16_t>(OneOf(std::vector<int>{0, 1, 2, 2, 2, 7}));
      const int32_t dead = OneOf(std::vector<int32_t>{-1, 0, 0, 1, 2, 5});
      std::optional<FinishStageResult> got;
      bool same = Both<FinishStageResult>(
          "FinishStage", as,
          [&](Side& s, auto ok, auto fail) {
            s.service->Call(
                op::FinishStage{.session = session.On(s), .battleResult = result, .deadCharacters = dead}, ok,
                fail);
          },
          &got);
      if (got) Learn(got->createItems), Learn(got->updateItems);
      return same;
    }
    case 23:
      return Both<CurrencyResult>("ReviveCharacters", as, [&](Side& s, auto ok, auto fail) {
        s.service->Call(op::ReviveCharacters{}, ok, fail);
      });
    case 24: {
      const std::string formation = OneOf(formations);
      return Both<PlayerResult>("SelectFormation", as, [&](Side& s, auto ok, auto fail) {
        s.service->Call(op::SelectFormation{.formationName = formation}, ok, fail);
      });
    }
    case 25: {
      const Arg character{AnyItem(as, kCharacters)}, equipment{AnyItem(as, {kSword, kBlade})};
      const std::string position = OneOf(positions);
      return Both<ItemResult>("EquipItem", as, [&](Side& s, auto ok, auto fail) {
        s.service->Call(
            op::EquipItem{
                .characterId = character.On(s), .equipmentId = equipment.On(s), .equipPosition = position},
            ok, fail);
      });
    }
    case 26: {
      const Arg equipment{AnyItem(as, {kSword, kBlade})};
      return Both<ItemResult>("UnEquipItem", as, [&](Side& s, auto ok, auto fail) {
        s.service->Call(op::UnEquipItem{.equipmentId = equipment.On(s)}, ok, fail);
      });
    }
    case 27:
    case 28: {
      const std::string box = OneOf(boxes);
      const int32_t pack = Between(-1, 2);
      std::optional<ItemResult> got;
      bool same = Both<ItemResult>(
          "OpenLootBox", as,
          [&](Side& s, auto ok, auto fail) {
            s.service->Call(op::OpenLootBox{.lootBoxDataId = box, .packIndex = pack}, ok, fail);
          },
          &got);
      if (got) Learn(got->createItems), Learn(got->updateItems);
      return same;
    }
    case 29: {
      const std::string package = OneOf(packages);
      const bool ios = Chance(0.5);
      std::optional<ItemResult> got;
      bool same = Both<ItemResult>(
          "OpenIapPackage", as,
          [&](Side& s, auto ok, auto fail) {
            if (ios) {
              s.service->Call(op::OpenIapPackage_iOS{.iapPackageDataId = package, .receipt = "receipt"}, ok,
                              fail);
            } else {
              s.service->Call(
                  op::OpenIapPackage_Android{
                      .iapPackageDataId = package, .data = "data", .signature = "signature"},
                  ok, fail);
            }
          },
          &got);
      if (got) Learn(got->createItems), Learn(got->updateItems);
      return same;
    }
    case 30: {
      const Arg character{Chance(0.15) ? std::string() : AnyItem(as, kCharacters)};
      const std::string formation = OneOf(formations);
      const int32_t position = Between(-1, 5);
      return Both<FormationListResult>("SetFormation", as, [&](Side& s, auto ok, auto fail) {
        s.service->Call(
            op::SetFormation{
                .characterId = character.On(s), .formationName = formation, .position = position},
            ok, fail);
      });
    }
    case 31:
      return Both<AvailableLootBoxListResult>(
          "GetAvailableLootBoxList", as,
          [&](Side& s, auto ok, auto fail) { s.service->Call(op::GetAvailableLootBoxList{}, ok, fail); });
    case 32:
      return Both<AvailableIapPackageListResult>(
          "GetAvailableIapPackageList", as,
          [&](Side& s, auto ok, auto fail) { s.service->Call(op::GetAvailableIapPackageList{}, ok, fail); });
    case 33: {
      const int which = Between(0, 2);
      return Both<FriendListResult>("friend lists", as, [&](Side& s, auto ok, auto fail) {
        if (which == 0) s.service->Call(op::GetHelperList{}, ok, fail);
        if (which == 1) s.service->Call(op::GetFriendList{}, ok, fail);
        if (which == 2) s.service->Call(op::GetFriendRequestList{}, ok, fail);
      });
    }
    default: {
      const Arg target{!accounts_.empty() && Chance(0.8) ? OneOf(accounts_).id : std::string("nobody")};
      const int which = Between(0, 3);
      return Both<GameServiceResult>("friend requests", as, [&](Side& s, auto ok, auto fail) {
        if (which == 0) s.service->Call(op::FriendRequest{.targetPlayerId = target.On(s)}, ok, fail);
        if (which == 1) s.service->Call(op::FriendAccept{.targetPlayerId = target.On(s)}, ok, fail);
        if (which == 2) s.service->Call(op::FriendDecline{.targetPlayerId = target.On(s)}, ok, fail);
        if (which == 3) s.service->Call(op::FriendDelete{.targetPlayerId = target.On(s)}, ok, fail);
      });
    }
  }
}

// Every list of every account.
bool BackendEquivalence::SameState() {
  for (const Account& account : accounts_) {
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
  EXPECT_GE(accounts_.size(), 4u);
  EXPECT_GE(items_.size(), 40u);
  EXPECT_GE(sessions_.size(), 20u);
}

}  // namespace
}  // namespace qelvar::rules_testing
