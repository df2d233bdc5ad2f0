/*
 * Picks seeded random operations and keeps the knowledge they are drawn from. A run takes an
 * account from Actor and an operation from Next or NextGameOperation, carries it out itself, then
 * reports the answer through Learn, which fills the accounts, items and sessions for later picks.
 * The picks share the generator `script_`, so a sequence repeats only when the seed, the order of
 * calls and the learned answers are the same. Repeated table entries and the Chance calls set how
 * often invalid values appear.
 */
#include "support/random_operations.h"

#include <algorithm>
#include <sstream>

#include "support/remote_backend.h"
#include "support/small_game.h"

namespace qelvar::support {

using namespace small_game;
namespace op = service::op;

namespace {

const std::vector<std::string> kUsernames = {"u0", "u1", "u2", "u3", "u4", "u5", ""};
// A repeated entry weighs more in OneOf: "pw" comes up in 3 of 5 picks, so that many sign-ins use
// the same password.
const std::vector<std::string> kPasswords = {"pw", "pw", "pw", "bad", ""};
const std::vector<std::string> kDevices = {"dev0", "dev1", "dev2", ""};
const std::vector<std::string> kProfileNames = {"ann", "bo", "cy", "dee", "eve", ""};
const std::vector<std::string> kStages = {kStage1, kStage1, kStageFixed, kStageInverted, "NO_STAGE", ""};
const std::vector<std::string> kBoxes = {kBoxSoft, kBoxSoft, kBoxHard, kBoxNoPacks, kBoxNoRewards,
                                         kBoxZero, kBoxGear, kBoxGear, "NO_BOX"};
const std::vector<std::string> kPackages = {kPackGems, kPackGold, "NO_PACK", ""};
const std::vector<std::string> kFormations = {kFormation1, kFormation1, kFormation2, "NO_FORMATION", ""};
const std::vector<std::string> kPositions = {"HAND", "HAND", "BACK", "HEAD", ""};
const std::vector<std::string> kCharacters = {kCharA, kCharB, kHero, kHeroPlus};
const std::vector<std::string> kEquipment = {kSword, kBlade};
const std::vector<int32_t> kAmounts = {-1, 0, 1, 1, 2, 3, 5, 10, 50};
const std::vector<int> kBattleResults = {0, 1, 2,
                                         2, 2, 7};  // none, lose, win and a value that is none of them
const std::vector<int32_t> kDead = {-1, 0, 0, 1, 2, 5};

}  // namespace

RandomOperations::RandomOperations(Settings settings) : settings_(settings), script_(settings.seed) {}

// The distribution is made anew for each call, so the only state carried between picks is
// `script_`.
bool RandomOperations::Chance(double p) {
  return std::bernoulli_distribution(p)(script_);
}

int RandomOperations::Between(int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(script_);
}

// The pointer leads into `accounts_` or to `stale_`. It holds until a newly learned account makes
// the vector grow, or until a later call refills `stale_`.
const ScriptAccount* RandomOperations::Actor() {
  if (accounts_.empty() || Chance(0.04)) return nullptr;
  ScriptAccount& chosen = accounts_[static_cast<size_t>(Between(0, static_cast<int>(accounts_.size()) - 1))];
  if (!chosen.staleToken.empty() && Chance(0.05)) {
    // The stale token goes into a copy, so the known account keeps its current one. Learn
    // recognises this case by the address of `stale_`, so that object itself must be returned.
    stale_ = chosen;
    stale_.token = chosen.staleToken;
    return &stale_;
  }
  return &chosen;
}

// `kinds` narrows only the actor's own items. When there are some, about 85% of picks take one of
// them, 9% (0.15 x 0.6) any known item of any owner or kind, and 6% an id that names no item.
std::string RandomOperations::AnyItem(const ScriptAccount* as, const std::vector<std::string>& kinds) {
  std::vector<std::string> own, anyone;
  for (const auto& [name, known] : items_) {
    anyone.push_back(name);
    const bool wanted = kinds.empty() || std::find(kinds.begin(), kinds.end(), known.dataId) != kinds.end();
    if (as && known.owner == as->id && wanted) own.push_back(name);
  }
  // OneOf needs a list that is not empty, so the emptiness test comes first; it also skips the
  // Chance draw.
  if (!own.empty() && Chance(0.85)) return OneOf(own);
  if (!anyone.empty() && Chance(0.6)) return OneOf(anyone);
  return OneOf(std::vector<std::string>{"", "no-such-item", kForeignGuid});
}

service::ItemAmounts RandomOperations::Amounts(const ScriptAccount* as,
                                               const std::vector<std::string>& kinds) {
  service::ItemAmounts amounts;
  const int entries =
      settings_.entriesPerCall <= 1 ? (Chance(0.9) ? 1 : 0) : Between(0, settings_.entriesPerCall);
  // Amounts are keyed by item id, so drawing an id twice overwrites its amount and leaves fewer
  // entries than `entries`.
  for (int i = 0; i < entries; ++i) amounts[AnyItem(as, kinds)] = OneOf(kAmounts);
  return amounts;
}

std::string RandomOperations::AnySession(const ScriptAccount* as) {
  // Walks from the newest session back, taking each of the actor's own with 85%: the newest in 85%
  // of calls, the one before in about 13% (0.15 x 0.85). Sessions are not dropped once finished,
  // so an old one can be drawn again.
  for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) {
    if (as && it->second == as->id && Chance(0.85)) return it->first;
  }
  if (!sessions_.empty() && Chance(0.7)) return OneOf(sessions_).first;
  return "no-session";
}

service::AnyOperation RandomOperations::Next(const ScriptAccount* as) {
  const int kind = Between(0, 34);
  // Kinds 15 to 30 are the sixteen game operations, shifted to 0 to 15: kind 20 becomes 5, a
  // StartStage. They make up 16 of the 35 kinds.
  if (kind >= 15 && kind <= 30) return GameOperation(kind - 15, as);
  switch (kind) {
    case 0:
    case 1:
      return op::Register{.username = OneOf(kUsernames), .password = OneOf(kPasswords)};
    case 2:
    case 3:
      return op::Login{.username = OneOf(kUsernames), .password = OneOf(kPasswords)};
    case 4:
      return op::RegisterOrLogin{.username = OneOf(kUsernames), .password = OneOf(kPasswords)};
    case 5:
      return op::GuestLogin{.deviceId = OneOf(kDevices)};
    case 6:
      return op::ValidateLoginToken{.refreshToken = Chance(0.5)};
    case 7:
      return op::SetProfileName{.profileName = OneOf(kProfileNames)};
    case 8:
      return op::GetItemList{};
    case 9:
      return op::GetAuthList{};
    case 10:
      return op::GetCurrencyList{};
    case 11:
      return op::GetStaminaList{};
    case 12:
      return op::GetFormationList{};
    case 13:
      return op::GetUnlockItemList{};
    case 14:
      return op::GetClearStageList{};
    case 31:
      return op::GetAvailableLootBoxList{};
    case 32:
      return op::GetAvailableIapPackageList{};
    case 33:
      switch (Between(0, 2)) {
        case 0:
          return op::GetHelperList{};
        case 1:
          return op::GetFriendList{};
        default:
          return op::GetFriendRequestList{};
      }
    // Only kind 34 arrives here. The target may be the actor's own account, as it is drawn from
    // all known ones.
    default: {
      const std::string target =
          !accounts_.empty() && Chance(0.8) ? OneOf(accounts_).id : std::string("nobody");
      switch (Between(0, 3)) {
        case 0:
          return op::FriendRequest{.targetPlayerId = target};
        case 1:
          return op::FriendAccept{.targetPlayerId = target};
        case 2:
          return op::FriendDecline{.targetPlayerId = target};
        default:
          return op::FriendDelete{.targetPlayerId = target};
      }
    }
  }
}

service::AnyOperation RandomOperations::NextGameOperation(const ScriptAccount* as) {
  // The upper bound must match the last kind of GameOperation, where 15 falls to the default case.
  return GameOperation(Between(0, 15), as);
}

service::AnyOperation RandomOperations::GameOperation(int kind, const ScriptAccount* as) {
  switch (kind) {
    case 0:
    case 1: {
      // The item is drawn before the materials. Swapping the two draws would give another script
      // for the same seed.
      std::string item = AnyItem(as);
      return op::LevelUpItem{.itemId = std::move(item),
                             .materials = Amounts(as, {kOre, kDust, kShard, kHero, kCharA})};
    }
    case 2: {
      std::string item = AnyItem(as, {kHero});
      return op::EvolveItem{.itemId = std::move(item), .materials = Amounts(as, {kOre})};
    }
    case 3:
      return op::SellItems{.items = Amounts(as)};
    case 4:
    case 5:
      return op::StartStage{.stageDataId = OneOf(kStages)};
    case 6:
    case 7: {
      std::string session = AnySession(as);
      const auto result = static_cast<uint16_t>(OneOf(kBattleResults));
      return op::FinishStage{
          .session = std::move(session), .battleResult = result, .deadCharacters = OneOf(kDead)};
    }
    case 8:
      return op::ReviveCharacters{};
    case 9:
      return op::SelectFormation{.formationName = OneOf(kFormations)};
    case 10: {
      std::string character = AnyItem(as, kCharacters);
      std::string equipment = AnyItem(as, kEquipment);
      return op::EquipItem{.characterId = std::move(character),
                           .equipmentId = std::move(equipment),
                           .equipPosition = OneOf(kPositions)};
    }
    case 11:
      return op::UnEquipItem{.equipmentId = AnyItem(as, kEquipment)};
    case 12:
    case 13: {
      std::string box = OneOf(kBoxes);
      // The index runs from -1 to 2, so a negative one is tried too.
      return op::OpenLootBox{.lootBoxDataId = std::move(box), .packIndex = Between(-1, 2)};
    }
    case 14: {
      // Receipts of the test store for the product, which every back end takes.
      std::string package = OneOf(kPackages);
      if (Chance(0.5)) {
        // The receipt is made while `package` still holds its text, as the next line moves it
        // away.
        std::string receipt = AppleReceipt(package);
        return op::OpenIapPackage_iOS{.iapPackageDataId = std::move(package), .receipt = std::move(receipt)};
      }
      auto [data, signature] = GooglePurchase(package);
      return op::OpenIapPackage_Android{
          .iapPackageDataId = std::move(package), .data = std::move(data), .signature = std::move(signature)};
    }
    default: {
      // In 15% of the calls the character is left empty; the other picks go through AnyItem, which
      // can also give an empty id.
      std::string character = Chance(0.15) ? std::string() : AnyItem(as, kCharacters);
      std::string formation = OneOf(kFormations);
      return op::SetFormation{.characterId = std::move(character),
                              .formationName = std::move(formation),
                              .position = Between(-1, 5)};
    }
  }
}

void RandomOperations::LearnItem(const std::string& id, const std::string& owner, const std::string& dataId) {
  items_[id] = Known{owner, dataId};
}

void RandomOperations::LearnAccount(const ScriptAccount& account) {
  accounts_.push_back(account);
}

void RandomOperations::LearnItems(const std::vector<player::PlayerItemPtr>& items, const Namer& name) {
  // Assigning by name replaces what was known, so an item listed again under another owner or data
  // id is not entered twice.
  for (const auto& item : items) items_[name(item->id)] = Known{name(item->playerId), item->dataId};
}

// Accounts are matched by id, not by username, so signing in again updates the known entry and
// keeps its first username.
void RandomOperations::SignedIn(const service::PlayerResult& answer, const std::string& username,
                                const Namer& name) {
  if (!answer.Success() || !answer.player) return;
  const std::string id = name(answer.player->id);
  const std::string token = name(answer.player->loginToken);
  for (ScriptAccount& account : accounts_) {
    if (account.id == id) {
      // The old token turns stale only when the sign-in gave a new one: after "t1" then "t2",
      // `staleToken` is "t1". An unchanged token leaves the earlier stale one in place.
      if (account.token != token) account.staleToken = account.token;
      account.token = token;
      return;
    }
  }
  accounts_.push_back(ScriptAccount{username, id, token, ""});
}

std::string Describe(const service::AnyOperation& operation) {
  std::ostringstream out;
  // The visitor walks the members of whichever operation is held, so a new operation needs no code
  // here as long as its values fit one of the three forms below.
  std::visit(
      [&](const auto& o) {
        out << std::decay_t<decltype(o)>::kInfo.name;
        service::ForEachMember(o, [&](const char* field, const auto& value) {
          using Value = std::decay_t<decltype(value)>;
          out << " " << field << "=";
          if constexpr (std::is_same_v<Value, service::ItemAmounts>) {
            out << "{";
            for (const auto& [id, amount] : value) out << id << ":" << amount << ",";
            out << "}";
          } else if constexpr (std::is_same_v<Value, std::string>) {
            out << "'" << value << "'";
          } else {
            // The unary plus promotes small integer types, so they print as numbers and not as
            // characters; a bool prints as 0 or 1.
            out << +value;
          }
        });
      },
      operation);
  return out.str();
}

}  // namespace qelvar::support
