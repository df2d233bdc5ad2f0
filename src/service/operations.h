#pragma once
// Every game operation described once: its arguments, its result type, its name
// (the event TARGET of the wire form), the frame's log name, where its caller's
// credentials come from and the storage access it needs. The frame, every back
// end, the remote back end and the server are driven from these types.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <variant>

#include "service/described.h"
#include "service/game_service_result.h"

namespace qelvar::service {

// Item id to amount, walked in key order.
using ItemAmounts = std::map<std::string, int32_t>;

// Whose credentials the frame hands the back end with a call.
enum class CallerSource : uint8_t {
  None,           // accounts, content lists: nobody is signed in yet or it does not matter
  CurrentPlayer,  // the signed-in player of the caches
  Preferences,    // the stored login (resuming a session)
};

// The storage transaction an operation needs on the local back ends.
enum class Access : uint8_t { None, Read, Write };

struct OperationInfo {
  const char* name;     // the operation and, when `event`, its event TARGET
  const char* logName;  // logged as "Call Service: " + logName; none: a quiet call without events
  CallerSource caller;
  Access access;
  bool event;  // forwarded as a custom event by the remote back end
  const char* target;  // the event TARGET when it differs from the name
};

// A player's credentials as the frame hands them to a back end.
struct Caller {
  std::string playerId;
  std::string loginToken;
  // Set only by the game server, which checks its own session tokens before
  // the rules run: the rules then take the player id as proven.
  bool verified = false;
};

namespace op {

#define QELVAR_OPERATION(Type, ResultType, log, caller, access, event)               \
  using Result = ResultType;                                                       \
  static constexpr OperationInfo kInfo{#Type, log, CallerSource::caller, Access::access, event, #Type}

// --- accounts ---------------------------------------------------------------

struct Register {
  QELVAR_OPERATION(Register, PlayerResult, "Register", None, Write, false);
  std::string username;
  std::string password;
  static constexpr auto kMembers =
      std::make_tuple(Describe("username", &Register::username), Describe("password", &Register::password));
};

struct Login {
  QELVAR_OPERATION(Login, PlayerResult, "Login", None, Write, false);
  std::string username;
  std::string password;
  static constexpr auto kMembers =
      std::make_tuple(Describe("username", &Login::username), Describe("password", &Login::password));
};

struct RegisterOrLogin {
  QELVAR_OPERATION(RegisterOrLogin, PlayerResult, "RegisterOrLogin", None, Write, false);
  std::string username;
  std::string password;
  static constexpr auto kMembers = std::make_tuple(Describe("username", &RegisterOrLogin::username),
                                                   Describe("password", &RegisterOrLogin::password));
};

struct GuestLogin {
  QELVAR_OPERATION(GuestLogin, PlayerResult, "GuestLogin", None, Write, false);
  std::string deviceId;
  static constexpr auto kMembers = std::make_tuple(Describe("deviceId", &GuestLogin::deviceId));
};

struct ValidateLoginToken {
  QELVAR_OPERATION(ValidateLoginToken, PlayerResult, "ValidateLoginToken", Preferences, Write, false);
  bool refreshToken = false;
  static constexpr auto kMembers = std::make_tuple(Describe("refreshToken", &ValidateLoginToken::refreshToken));
};

struct SetProfileName {
  QELVAR_OPERATION(SetProfileName, PlayerResult, "SetProfileName", CurrentPlayer, Write, false);
  std::string profileName;
  static constexpr auto kMembers = std::make_tuple(Describe("profileName", &SetProfileName::profileName));
};

// --- the seven lists --------------------------------------------------------

#define QELVAR_LIST_OPERATION(Type, ResultType, event)                 \
  struct Type {                                                        \
    QELVAR_OPERATION(Type, ResultType, #Type, CurrentPlayer, Read, event); \
    static constexpr std::tuple<> kMembers{};                          \
  }

QELVAR_LIST_OPERATION(GetAuthList, AuthListResult, false);
QELVAR_LIST_OPERATION(GetItemList, ItemListResult, true);
QELVAR_LIST_OPERATION(GetCurrencyList, CurrencyListResult, true);
QELVAR_LIST_OPERATION(GetStaminaList, StaminaListResult, true);
QELVAR_LIST_OPERATION(GetFormationList, FormationListResult, true);
QELVAR_LIST_OPERATION(GetUnlockItemList, UnlockItemListResult, true);
QELVAR_LIST_OPERATION(GetClearStageList, ClearStageListResult, true);

#undef QELVAR_LIST_OPERATION

// The service clock; quiet, so that the loading indicator does not flash for it.
struct GetServiceTime {
  using Result = ServiceTimeResult;
  static constexpr OperationInfo kInfo{"GetServiceTime", nullptr, CallerSource::None, Access::None, true,
                                       "ServiceTime"};
  static constexpr std::tuple<> kMembers{};
};

// --- items ------------------------------------------------------------------

struct LevelUpItem {
  QELVAR_OPERATION(LevelUpItem, ItemResult, "LevelUpItem", CurrentPlayer, Write, true);
  std::string itemId;
  ItemAmounts materials;
  static constexpr auto kMembers =
      std::make_tuple(Describe("itemId", &LevelUpItem::itemId), Describe("materials", &LevelUpItem::materials));
};

struct EvolveItem {
  QELVAR_OPERATION(EvolveItem, ItemResult, "EvolveItem", CurrentPlayer, Write, true);
  std::string itemId;
  ItemAmounts materials;
  static constexpr auto kMembers =
      std::make_tuple(Describe("itemId", &EvolveItem::itemId), Describe("materials", &EvolveItem::materials));
};

struct SellItems {
  QELVAR_OPERATION(SellItems, ItemResult, "SellItems", CurrentPlayer, Write, true);
  ItemAmounts items;
  static constexpr auto kMembers = std::make_tuple(Describe("items", &SellItems::items));
};

struct EquipItem {
  QELVAR_OPERATION(EquipItem, ItemResult, "EquipItem", CurrentPlayer, Write, true);
  std::string characterId;
  std::string equipmentId;
  std::string equipPosition;
  static constexpr auto kMembers = std::make_tuple(Describe("characterId", &EquipItem::characterId),
                                                   Describe("equipmentId", &EquipItem::equipmentId),
                                                   Describe("equipPosition", &EquipItem::equipPosition));
};

struct UnEquipItem {
  QELVAR_OPERATION(UnEquipItem, ItemResult, "UnEquipItem", CurrentPlayer, Write, true);
  std::string equipmentId;
  static constexpr auto kMembers = std::make_tuple(Describe("equipmentId", &UnEquipItem::equipmentId));
};

// --- stages -----------------------------------------------------------------

struct StartStage {
  QELVAR_OPERATION(StartStage, StartStageResult, "StartStage", CurrentPlayer, Write, true);
  std::string stageDataId;
  static constexpr auto kMembers = std::make_tuple(Describe("stageDataId", &StartStage::stageDataId));
};

struct FinishStage {
  QELVAR_OPERATION(FinishStage, FinishStageResult, "FinishStage", CurrentPlayer, Write, true);
  std::string session;
  uint16_t battleResult = 0;
  int32_t deadCharacters = 0;
  static constexpr auto kMembers = std::make_tuple(Describe("session", &FinishStage::session),
                                                   Describe("battleResult", &FinishStage::battleResult),
                                                   Describe("deadCharacters", &FinishStage::deadCharacters));
};

struct ReviveCharacters {
  QELVAR_OPERATION(ReviveCharacters, CurrencyResult, "ReviveCharacters", CurrentPlayer, Write, true);
  static constexpr std::tuple<> kMembers{};
};

// --- formations, loot boxes, packages ---------------------------------------

struct SelectFormation {
  QELVAR_OPERATION(SelectFormation, PlayerResult, "SelectFormation", CurrentPlayer, Write, true);
  std::string formationName;
  static constexpr auto kMembers = std::make_tuple(Describe("formationName", &SelectFormation::formationName));
};

struct SetFormation {
  QELVAR_OPERATION(SetFormation, FormationListResult, "SetFormation", CurrentPlayer, Write, true);
  std::string characterId;
  std::string formationName;
  int32_t position = 0;
  static constexpr auto kMembers = std::make_tuple(Describe("characterId", &SetFormation::characterId),
                                                   Describe("formationName", &SetFormation::formationName),
                                                   Describe("position", &SetFormation::position));
};

struct OpenLootBox {
  QELVAR_OPERATION(OpenLootBox, ItemResult, "OpenLootBox", CurrentPlayer, Write, true);
  std::string lootBoxDataId;
  int32_t packIndex = 0;
  static constexpr auto kMembers = std::make_tuple(Describe("lootBoxDataId", &OpenLootBox::lootBoxDataId),
                                                   Describe("packIndex", &OpenLootBox::packIndex));
};

struct OpenIapPackage_iOS {
  QELVAR_OPERATION(OpenIapPackage_iOS, ItemResult, "OpenIAPPackage_iOS", CurrentPlayer, Write, false);
  std::string iapPackageDataId;
  std::string receipt;
  static constexpr auto kMembers = std::make_tuple(Describe("iapPackageDataId", &OpenIapPackage_iOS::iapPackageDataId),
                                                   Describe("receipt", &OpenIapPackage_iOS::receipt));
};

struct OpenIapPackage_Android {
  QELVAR_OPERATION(OpenIapPackage_Android, ItemResult, "DoOpenIAPPackage_Android", CurrentPlayer, Write, false);
  std::string iapPackageDataId;
  std::string data;
  std::string signature;
  static constexpr auto kMembers =
      std::make_tuple(Describe("iapPackageDataId", &OpenIapPackage_Android::iapPackageDataId),
                      Describe("data", &OpenIapPackage_Android::data),
                      Describe("signature", &OpenIapPackage_Android::signature));
};

struct GetAvailableLootBoxList {
  QELVAR_OPERATION(GetAvailableLootBoxList, AvailableLootBoxListResult, "GetAvailableLootBoxList", None, None, true);
  static constexpr std::tuple<> kMembers{};
};

struct GetAvailableIapPackageList {
  QELVAR_OPERATION(GetAvailableIapPackageList, AvailableIapPackageListResult, "GetAvailableIapPackageList", None,
                   None, true);
  static constexpr std::tuple<> kMembers{};
};

// --- helpers and friends ----------------------------------------------------

struct GetHelperList {
  QELVAR_OPERATION(GetHelperList, FriendListResult, "GetRandomPlayerList", CurrentPlayer, Read, true);
  static constexpr std::tuple<> kMembers{};
};

struct GetFriendList {
  QELVAR_OPERATION(GetFriendList, FriendListResult, "GetFriendList", CurrentPlayer, Read, true);
  static constexpr std::tuple<> kMembers{};
};

struct GetFriendRequestList {
  QELVAR_OPERATION(GetFriendRequestList, FriendListResult, "GetFriendRequestList", CurrentPlayer, Read, true);
  static constexpr std::tuple<> kMembers{};
};

#define QELVAR_FRIEND_OPERATION(Type)                                                   \
  struct Type {                                                                        \
    QELVAR_OPERATION(Type, GameServiceResult, "Send" #Type, CurrentPlayer, Write, true); \
    std::string targetPlayerId;                                                        \
    static constexpr auto kMembers = std::make_tuple(Describe("targetPlayerId", &Type::targetPlayerId)); \
  }

QELVAR_FRIEND_OPERATION(FriendRequest);
QELVAR_FRIEND_OPERATION(FriendAccept);
QELVAR_FRIEND_OPERATION(FriendDecline);
QELVAR_FRIEND_OPERATION(FriendDelete);

#undef QELVAR_FRIEND_OPERATION
#undef QELVAR_OPERATION

}  // namespace op

// Every operation, for one dispatch path through each back end.
using AnyOperation =
    std::variant<op::Register, op::Login, op::RegisterOrLogin, op::GuestLogin, op::ValidateLoginToken,
                 op::SetProfileName, op::GetAuthList, op::GetItemList, op::GetCurrencyList, op::GetStaminaList,
                 op::GetFormationList, op::GetUnlockItemList, op::GetClearStageList, op::GetServiceTime,
                 op::LevelUpItem, op::EvolveItem, op::SellItems, op::EquipItem, op::UnEquipItem, op::StartStage,
                 op::FinishStage, op::ReviveCharacters, op::SelectFormation, op::SetFormation, op::OpenLootBox,
                 op::OpenIapPackage_iOS, op::OpenIapPackage_Android, op::GetAvailableLootBoxList,
                 op::GetAvailableIapPackageList, op::GetHelperList, op::GetFriendList, op::GetFriendRequestList,
                 op::FriendRequest, op::FriendAccept, op::FriendDecline, op::FriendDelete>;

// Every result type, once each.
using AnyResult =
    std::variant<GameServiceResult, PlayerResult, ItemResult, ItemListResult, AuthListResult, CurrencyResult,
                 CurrencyListResult, StaminaListResult, FormationListResult, UnlockItemListResult,
                 ClearStageListResult, AvailableLootBoxListResult, AvailableIapPackageListResult,
                 FriendListResult, StartStageResult, FinishStageResult, ServiceTimeResult>;

// Calls fn with a default-made value of each operation type, in variant order
// (for tables of every operation: the server's paths, tests).
template <class Fn>
void ForEachOperationType(Fn&& fn) {
  [&]<size_t... I>(std::index_sequence<I...>) {
    (fn(std::variant_alternative_t<I, AnyOperation>{}), ...);
  }(std::make_index_sequence<std::variant_size_v<AnyOperation>>{});
}

}  // namespace qelvar::service
