#pragma once
// The documents of the nine collections. Each record has the field interface of
// its client record, so the client record's CloneTo copies in both directions;
// a document's fields are stored under the record's field names ("Id",
// "PlayerId", ...). Empty text is left out of a document: the store treats
// empty and absent alike, and so do the records read back.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/docdb/document.h"
#include "player/player.h"
#include "player/player_auth.h"
#include "player/player_battle.h"
#include "player/player_clear_stage.h"
#include "player/player_currency.h"
#include "player/player_formation.h"
#include "player/player_item.h"
#include "player/player_pair.h"
#include "player/player_stamina.h"
#include "player/player_unlock_item.h"

namespace qelvar::service::local::docstore {

using platform::docdb::Document;

// Field names of the documents.
namespace field {
// These spellings are part of the saved data. If one changes, documents already written keep the
// old key, and a lookup under the new one finds nothing. The storage source spells its index
// fields as literals of its own, so a change here does not reach them. Inside a record class the
// bare name Id finds the member function, so the constants need their field:: prefix there.
inline constexpr const char* Id = "Id";
inline constexpr const char* PlayerId = "PlayerId";
inline constexpr const char* DataId = "DataId";
inline constexpr const char* ProfileName = "ProfileName";
inline constexpr const char* LoginToken = "LoginToken";
inline constexpr const char* Exp = "Exp";
inline constexpr const char* SelectedFormation = "SelectedFormation";
inline constexpr const char* MainCharacter = "MainCharacter";
inline constexpr const char* MainCharacterExp = "MainCharacterExp";
inline constexpr const char* Type = "Type";
inline constexpr const char* Username = "Username";
inline constexpr const char* Password = "Password";
inline constexpr const char* Amount = "Amount";
inline constexpr const char* EquipItemId = "EquipItemId";
inline constexpr const char* EquipPosition = "EquipPosition";
inline constexpr const char* PurchasedAmount = "PurchasedAmount";
inline constexpr const char* RecoveredTime = "RecoveredTime";
inline constexpr const char* Position = "Position";
inline constexpr const char* ItemId = "ItemId";
inline constexpr const char* BestRating = "BestRating";
inline constexpr const char* Session = "Session";
inline constexpr const char* BattleResult = "BattleResult";
inline constexpr const char* Rating = "Rating";
inline constexpr const char* PairPlayerId = "PairPlayerId";
}  // namespace field

// Every record offers the same three conversions:
//   Document ToDocument() const;
//   static Db... FromDocument(const Document&);   throws StorageError on a damaged field
//   static std::vector<ClientPtr> CloneList(const std::vector<Document>&);   fresh client records, same order

class DbPlayer : public player::IPlayer {
 public:
  // The store compares text with case, accents and surrounding spaces ignored, so a search for the
  // profile name "Anna" also matches " anna ". The record itself keeps the text exactly as it was
  // set.
  std::string id, profileName, loginToken;
  // The zero matters: a default-constructed record would otherwise hold an indeterminate number
  // until something sets it. The numbers of the other records start at zero for the same reason.
  int32_t exp = 0;
  // Both are plain text, and nothing here ties them to an existing formation or character. Empty
  // text means that no value is set, since a document cannot tell empty from absent.
  std::string selectedFormation, mainCharacter;
  int32_t mainCharacterExp = 0;

  Document ToDocument() const;
  // Returns by value, and the fields are strings and numbers of the record's own, so the result
  // stays valid after the document is gone.
  static DbPlayer FromDocument(const Document& document);
  // The elements are client records behind the interface pointer type, not DbPlayer objects, so a
  // caller cannot reach the public fields through them and has to use the getters and setters.
  static std::vector<player::PlayerPtr> CloneList(const std::vector<Document>& documents);

  // The getters return copies, so changing the returned string leaves the record as it was, and a
  // copy taken earlier does not follow a later setter call. The override keyword makes the build
  // fail if the client interface changes a signature.
  std::string Id() const override { return id; }
  void SetId(const std::string& value) override { id = value; }
  std::string ProfileName() const override { return profileName; }
  void SetProfileName(const std::string& value) override { profileName = value; }
  std::string LoginToken() const override { return loginToken; }
  void SetLoginToken(const std::string& value) override { loginToken = value; }
  int32_t Exp() const override { return exp; }
  void SetExp(int32_t value) override { exp = value; }
  std::string SelectedFormation() const override { return selectedFormation; }
  void SetSelectedFormation(const std::string& value) override { selectedFormation = value; }
  std::string MainCharacter() const override { return mainCharacter; }
  void SetMainCharacter(const std::string& value) override { mainCharacter = value; }
  int32_t MainCharacterExp() const override { return mainCharacterExp; }
  void SetMainCharacterExp(int32_t value) override { mainCharacterExp = value; }
};

// The collection behind this record is indexed on PlayerId and Username, so both the accounts of
// one player and the account of one name are found without a scan. Type has no index of its own.
class DbPlayerAuth : public player::IPlayerAuth {
 public:
  std::string id, playerId, type, username;
  // The setter does no hashing, so the caller has to pass the finished hash. A store condition on
  // text ignores case, so an exact comparison of hashes needs the value read back into this field.
  std::string password;  // the salted hash

  Document ToDocument() const;
  static DbPlayerAuth FromDocument(const Document& document);
  static std::vector<player::PlayerAuthPtr> CloneList(const std::vector<Document>& documents);

  std::string Id() const override { return id; }
  void SetId(const std::string& value) override { id = value; }
  std::string PlayerId() const override { return playerId; }
  void SetPlayerId(const std::string& value) override { playerId = value; }
  std::string Type() const override { return type; }
  void SetType(const std::string& value) override { type = value; }
  std::string Username() const override { return username; }
  void SetUsername(const std::string& value) override { username = value; }
  std::string Password() const override { return password; }
  // Stores the text unchanged; handing it a plain password would put that plain password into the
  // document.
  void SetPassword(const std::string& value) override { password = value; }
};

// The collection is indexed on EquipItemId besides Id and PlayerId, so the items that refer to a
// given item are found without a scan.
class DbPlayerItem : public player::IPlayerItem {
 public:
  std::string id, playerId, dataId;
  // Two independent counters: setting one never touches the other, and neither setter stops at
  // zero or at a maximum.
  int32_t amount = 0, exp = 0;
  // When these are set back to empty text, they disappear from the document on the next save
  // rather than staying there as empty strings.
  std::string equipItemId, equipPosition;

  Document ToDocument() const;
  static DbPlayerItem FromDocument(const Document& document);
  static std::vector<player::PlayerItemPtr> CloneList(const std::vector<Document>& documents);

  std::string Id() const override { return id; }
  void SetId(const std::string& value) override { id = value; }
  std::string PlayerId() const override { return playerId; }
  void SetPlayerId(const std::string& value) override { playerId = value; }
  std::string DataId() const override { return dataId; }
  void SetDataId(const std::string& value) override { dataId = value; }
  int32_t Amount() const override { return amount; }
  void SetAmount(int32_t value) override { amount = value; }
  int32_t Exp() const override { return exp; }
  void SetExp(int32_t value) override { exp = value; }
  std::string EquipItemId() const override { return equipItemId; }
  void SetEquipItemId(const std::string& value) override { equipItemId = value; }
  std::string EquipPosition() const override { return equipPosition; }
  void SetEquipPosition(const std::string& value) override { equipPosition = value; }
};

// One record carries the amount of one DataId for one player. Nothing here prevents two records
// with the same pair of PlayerId and DataId, so code that inserts has to look for an existing one
// first.
class DbPlayerCurrency : public player::IPlayerCurrency {
 public:
  std::string id, playerId, dataId;
  // The two amounts are stored side by side with no rule between them. Code that changes one and
  // expects the other to follow has to set both.
  int32_t amount = 0, purchasedAmount = 0;

  Document ToDocument() const;
  static DbPlayerCurrency FromDocument(const Document& document);
  static std::vector<player::PlayerCurrencyPtr> CloneList(const std::vector<Document>& documents);

  std::string Id() const override { return id; }
  void SetId(const std::string& value) override { id = value; }
  std::string PlayerId() const override { return playerId; }
  void SetPlayerId(const std::string& value) override { playerId = value; }
  std::string DataId() const override { return dataId; }
  void SetDataId(const std::string& value) override { dataId = value; }
  int32_t Amount() const override { return amount; }
  void SetAmount(int32_t value) override { amount = value; }
  int32_t PurchasedAmount() const override { return purchasedAmount; }
  void SetPurchasedAmount(int32_t value) override { purchasedAmount = value; }
};

class DbPlayerStamina : public player::IPlayerStamina {
 public:
  std::string id, playerId, dataId;
  int32_t amount = 0;
  // Kept in 64 bits from the interface to the document. Passing it through an int32_t on the way
  // would lose anything above 2147483647.
  int64_t recoveredTime = 0;

  Document ToDocument() const;
  static DbPlayerStamina FromDocument(const Document& document);
  static std::vector<player::PlayerStaminaPtr> CloneList(const std::vector<Document>& documents);

  std::string Id() const override { return id; }
  void SetId(const std::string& value) override { id = value; }
  std::string PlayerId() const override { return playerId; }
  void SetPlayerId(const std::string& value) override { playerId = value; }
  std::string DataId() const override { return dataId; }
  void SetDataId(const std::string& value) override { dataId = value; }
  int32_t Amount() const override { return amount; }
  void SetAmount(int32_t value) override { amount = value; }
  int64_t RecoveredTime() const override { return recoveredTime; }
  // Independent of SetAmount: a change of the amount leaves the time as it was, so code that needs
  // the two to agree must set both before it saves the record.
  void SetRecoveredTime(int64_t value) override { recoveredTime = value; }
};

class DbPlayerFormation : public player::IPlayerFormation {
 public:
  std::string id, playerId, dataId;
  // A document without a position reads back as 0, which is the same as a stored 0, so the two
  // cases cannot be told apart afterwards.
  int32_t position = 0;
  // Empty text stands for no item. It is left out of the document, and the record read back has it
  // empty again.
  std::string itemId;

  Document ToDocument() const;
  static DbPlayerFormation FromDocument(const Document& document);
  static std::vector<player::PlayerFormationPtr> CloneList(const std::vector<Document>& documents);

  std::string Id() const override { return id; }
  void SetId(const std::string& value) override { id = value; }
  std::string PlayerId() const override { return playerId; }
  void SetPlayerId(const std::string& value) override { playerId = value; }
  std::string DataId() const override { return dataId; }
  void SetDataId(const std::string& value) override { dataId = value; }
  int32_t Position() const override { return position; }
  void SetPosition(int32_t value) override { position = value; }
  std::string ItemId() const override { return itemId; }
  void SetItemId(const std::string& value) override { itemId = value; }
};

// Has the same shape as the currency record without the purchased amount, but a collection of its
// own, so a DataId in one says nothing about the other.
class DbPlayerUnlockItem : public player::IPlayerUnlockItem {
 public:
  std::string id, playerId, dataId;
  int32_t amount = 0;

  Document ToDocument() const;
  static DbPlayerUnlockItem FromDocument(const Document& document);
  static std::vector<player::PlayerUnlockItemPtr> CloneList(const std::vector<Document>& documents);

  std::string Id() const override { return id; }
  void SetId(const std::string& value) override { id = value; }
  std::string PlayerId() const override { return playerId; }
  void SetPlayerId(const std::string& value) override { playerId = value; }
  std::string DataId() const override { return dataId; }
  void SetDataId(const std::string& value) override { dataId = value; }
  int32_t Amount() const override { return amount; }
  void SetAmount(int32_t value) override { amount = value; }
};

class DbPlayerClearStage : public player::IPlayerClearStage {
 public:
  std::string id, playerId, dataId;
  // Zero is also what a document without a rating gives, so it does not prove that a rating was
  // ever saved.
  int32_t bestRating = 0;

  Document ToDocument() const;
  static DbPlayerClearStage FromDocument(const Document& document);
  static std::vector<player::PlayerClearStagePtr> CloneList(const std::vector<Document>& documents);

  std::string Id() const override { return id; }
  void SetId(const std::string& value) override { id = value; }
  std::string PlayerId() const override { return playerId; }
  void SetPlayerId(const std::string& value) override { playerId = value; }
  std::string DataId() const override { return dataId; }
  void SetDataId(const std::string& value) override { dataId = value; }
  int32_t BestRating() const override { return bestRating; }
  // Replaces the value even when the new one is lower: after 3, a call with 2 leaves 2. Keeping
  // the best is up to the caller, who has to compare before setting.
  void SetBestRating(int32_t value) override { bestRating = value; }
};

class DbPlayerBattle : public player::IPlayerBattle {
 public:
  // Session is indexed along with PlayerId, so a battle can be found from its session text alone
  // without scanning the battles of other players.
  std::string id, playerId, dataId, session;
  // Unsigned here and in the interface, unlike the other numbers of these records. Keep both ends
  // unsigned, or a value above 2147483647 would turn negative on the way through.
  uint32_t battleResult = 0;
  int32_t rating = 0;

  Document ToDocument() const;
  static DbPlayerBattle FromDocument(const Document& document);
  static std::vector<player::PlayerBattlePtr> CloneList(const std::vector<Document>& documents);

  std::string Id() const override { return id; }
  void SetId(const std::string& value) override { id = value; }
  std::string PlayerId() const override { return playerId; }
  void SetPlayerId(const std::string& value) override { playerId = value; }
  std::string DataId() const override { return dataId; }
  void SetDataId(const std::string& value) override { dataId = value; }
  std::string Session() const override { return session; }
  void SetSession(const std::string& value) override { session = value; }
  uint32_t BattleResult() const override { return battleResult; }
  void SetBattleResult(uint32_t value) override { battleResult = value; }
  int32_t Rating() const override { return rating; }
  void SetRating(int32_t value) override { rating = value; }
};

// Friend pairs have a record but no collection.
class DbPlayerPair : public player::IPlayerPair {
 public:
  // The storage has no branch for this record's collection. Saving pairs would take a collection
  // member, a line in the opening list, an index entry and a branch in the table lookup, as the
  // lookup throws for a table it does not know.
  std::string id, playerId, pairPlayerId;

  Document ToDocument() const;
  static DbPlayerPair FromDocument(const Document& document);
  static std::vector<player::PlayerPairPtr> CloneList(const std::vector<Document>& documents);

  std::string Id() const override { return id; }
  void SetId(const std::string& value) override { id = value; }
  std::string PlayerId() const override { return playerId; }
  void SetPlayerId(const std::string& value) override { playerId = value; }
  std::string PairPlayerId() const override { return pairPlayerId; }
  void SetPairPlayerId(const std::string& value) override { pairPlayerId = value; }
};

// A client record copied into its document record, ready to be stored.
template <class Db, class Client>
Db ToDb(const Client& client) {
  // Db is named by the caller and Client is deduced, as in ToDb<DbPlayerItem>(item). The record
  // starts with empty text and zero numbers, so a field that CloneTo does not copy keeps that
  // default.
  Db record;
  Client::CloneTo(client, record);
  return record;
}

}  // namespace qelvar::service::local::docstore
