/*
 * Lets a header name the player types and their shared pointers without including the record
 * headers. The aliases repeat those in the record headers, which C++ allows as long as both name
 * the same type.
 */
#pragma once
// The types of player, named for headers that only point at them.

#include <memory>

namespace qelvar::player {

// Incomplete here: code that creates one of these records or reads its members must include that
// record's own header.
class GameDataRecord;
class GrantedReceipt;
class Player;
class PlayerActivity;
class PlayerAuth;
class PlayerBattle;
class PlayerCaches;
class PlayerClearStage;
class PlayerCurrency;
class PlayerFormation;
class PlayerFriendRequest;
class PlayerItem;
class PlayerItemSort;
class PlayerPair;
class PlayerStamina;
class PlayerUnlockItem;
struct FieldDescriptor;
struct RecordKind;
template <class T>
class RecordMap;

using PlayerPtr = std::shared_ptr<Player>;
using PlayerAuthPtr = std::shared_ptr<PlayerAuth>;
using PlayerBattlePtr = std::shared_ptr<PlayerBattle>;
using PlayerClearStagePtr = std::shared_ptr<PlayerClearStage>;
using PlayerCurrencyPtr = std::shared_ptr<PlayerCurrency>;
using PlayerFormationPtr = std::shared_ptr<PlayerFormation>;
using PlayerItemPtr = std::shared_ptr<PlayerItem>;
using PlayerPairPtr = std::shared_ptr<PlayerPair>;
using PlayerStaminaPtr = std::shared_ptr<PlayerStamina>;
using PlayerUnlockItemPtr = std::shared_ptr<PlayerUnlockItem>;

}  // namespace qelvar::player
