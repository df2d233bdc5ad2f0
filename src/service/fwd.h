#pragma once
// The types of service, named for headers that only point at them.

namespace qelvar::service {

class BaseGameService;
class ServiceEvent;
struct AuthListResult;
struct AvailableIapPackageListResult;
struct AvailableLootBoxListResult;
struct Caller;
struct ClearStageListResult;
struct CurrencyListResult;
struct CurrencyResult;
struct FinishStageResult;
struct FormationListResult;
struct FriendListResult;
struct GameServiceResult;
struct ItemListResult;
struct ItemResult;
struct OperationInfo;
struct PlayerResult;
struct ServiceTimeResult;
struct StaminaListResult;
struct StartStageResult;
struct UnlockItemListResult;

}  // namespace qelvar::service
