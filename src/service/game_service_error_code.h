/*
 * Holds the failure codes as null-terminated constants that results carry in a string, each
 * starting with the same prefix. The rules hand one of them to Fail, which copies it into the
 * result's error; a code must therefore not be empty, or the failed result would read as a
 * success. The array at the end repeats the codes by hand, so a new constant has to be added there
 * as well. Compare codes as text, not as pointers.
 */
#pragma once
// The error codes a game service reports in GameServiceResult::error. Each is also
// the language key of the text shown to the player.

namespace qelvar::service::GameServiceErrorCode {

// Not a code itself, so ALL leaves it out. Each code spells the prefix out in its own literal, so
// changing this line alone changes no code.
inline constexpr const char* ERROR_PREFIX = "ERROR_";
// The spelling is part of the language key, so correcting it here alone would lose the text shown
// for it.
inline constexpr const char* UNKNOW = "ERROR_UNKNOW";
inline constexpr const char* EMPTY_USERNAME_OR_PASSWORD = "ERROR_EMPTY_USERNAME_OR_PASSWORD";
inline constexpr const char* EXISTED_USERNAME = "ERROR_EXISTED_USERNAME";
inline constexpr const char* EMPTY_PROFILE_NAME = "ERROR_EMPTY_PROFILE_NAME";
inline constexpr const char* EXISTED_PROFILE_NAME = "ERROR_EXISTED_PROFILE_NAME";
inline constexpr const char* INVALID_PROFILE_NAME = "ERROR_INVALID_PROFILE_NAME";
// A login gives this code both for an unknown username and for a wrong password, so the reply does
// not tell the two apart.
inline constexpr const char* INVALID_USERNAME_OR_PASSWORD = "ERROR_INVALID_USERNAME_OR_PASSWORD";
inline constexpr const char* INVALID_LOGIN_TOKEN = "ERROR_INVALID_LOGIN_TOKEN";
inline constexpr const char* INVALID_PLAYER_DATA = "ERROR_INVALID_PLAYER_DATA";
inline constexpr const char* INVALID_PLAYER_ITEM_DATA = "ERROR_INVALID_PLAYER_ITEM_DATA";
inline constexpr const char* INVALID_ITEM_DATA = "ERROR_INVALID_ITEM_DATA";
inline constexpr const char* INVALID_FORMATION_DATA = "ERROR_INVALID_FORMATION_DATA";
inline constexpr const char* INVALID_STAGE_DATA = "ERROR_INVALID_STAGE_DATA";
inline constexpr const char* INVALID_LOOT_BOX_DATA = "ERROR_INVALID_LOOT_BOX_DATA";
inline constexpr const char* INVALID_IAP_PACKAGE_DATA = "ERROR_INVALID_IAP_PACKAGE_DATA";
inline constexpr const char* INVALID_EQUIP_POSITION = "ERROR_INVALID_EQUIP_POSITION";
inline constexpr const char* INVALID_BATTLE_SESSION = "ERROR_INVALID_BATTLE_SESSION";
inline constexpr const char* NOT_ENOUGH_SOFT_CURRENCY = "ERROR_NOT_ENOUGH_SOFT_CURRENCY";
inline constexpr const char* NOT_ENOUGH_HARD_CURRENCY = "ERROR_NOT_ENOUGH_HARD_CURRENCY";
inline constexpr const char* NOT_ENOUGH_STAGE_STAMINA = "ERROR_NOT_ENOUGH_STAGE_STAMINA";
inline constexpr const char* NOT_ENOUGH_ITEMS = "ERROR_NOT_ENOUGH_ITEMS";
inline constexpr const char* CANNOT_EVOLVE = "ERROR_CANNOT_EVOLVE";
inline constexpr const char* NOT_AVAILABLE = "ERROR_NOT_AVAILABLE";

// Every code above, in table order (for the language table and its tests).
inline constexpr const char* ALL[] = {
    UNKNOW, EMPTY_USERNAME_OR_PASSWORD, EXISTED_USERNAME, EMPTY_PROFILE_NAME, EXISTED_PROFILE_NAME, INVALID_PROFILE_NAME,
    INVALID_USERNAME_OR_PASSWORD, INVALID_LOGIN_TOKEN, INVALID_PLAYER_DATA, INVALID_PLAYER_ITEM_DATA,
    INVALID_ITEM_DATA, INVALID_FORMATION_DATA, INVALID_STAGE_DATA, INVALID_LOOT_BOX_DATA,
    INVALID_IAP_PACKAGE_DATA, INVALID_EQUIP_POSITION, INVALID_BATTLE_SESSION, NOT_ENOUGH_SOFT_CURRENCY,
    NOT_ENOUGH_HARD_CURRENCY, NOT_ENOUGH_STAGE_STAMINA, NOT_ENOUGH_ITEMS, CANNOT_EVOLVE, NOT_AVAILABLE,
};

}  // namespace qelvar::service::GameServiceErrorCode
