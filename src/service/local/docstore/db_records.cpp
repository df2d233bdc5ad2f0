#include "service/local/docstore/db_records.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "service/local/game_storage.h"

namespace qelvar::service::local::docstore {

using namespace qelvar::player;

namespace {

// Throws for a field of the wrong kind, naming the document by its id. The id is read here
// directly and not with Text, which would call this function again, without end, if the id itself
// were the damaged field; "?" stands in for it then.
[[noreturn]] void Damaged(const Document& document, const char* name, const char* expected) {
  std::string id = "?";
  if (auto it = document.find(field::Id); it != document.end() && it->is_string())
    id = it->get<std::string>();
  throw StorageError("document '" + id + "' is damaged: its \"" + name + "\" is not " + expected);
}

// Leaves empty text out of the document, also removing a value set before. Absent and empty text
// therefore mean the same to a reader.
void PutText(Document& document, const char* name, const std::string& value) {
  if (value.empty()) {
    document.erase(name);
  } else {
    document[name] = value;
  }
}

// The counterpart of PutText: a missing or null field gives empty text, and only a value of
// another kind is damage.
std::string Text(const Document& document, const char* name) {
  auto it = document.find(name);
  if (it == document.end() || it->is_null()) return {};
  if (!it->is_string()) Damaged(document, name, "text");
  return it->get<std::string>();
}

// Reads an integer at full width. A missing or null field counts as 0, so documents written before
// a field existed still load.
int64_t Int64(const Document& document, const char* name) {
  auto it = document.find(name);
  if (it == document.end() || it->is_null()) return 0;
  // Has to be tested before is_number_integer, which is also true for unsigned values in
  // nlohmann::json. Otherwise 9,223,372,036,854,775,808, one above the int64_t maximum, would turn
  // negative instead of being reported.
  if (it->is_number_unsigned()) {
    const uint64_t value = it->get<uint64_t>();
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      Damaged(document, name, "a 64-bit integer");
    return static_cast<int64_t>(value);
  }
  // A number with a fraction part, even 5.0, is held as floating point and is refused here, not
  // rounded.
  if (!it->is_number_integer()) Damaged(document, name, "an integer");
  return it->get<int64_t>();
}

// Cut to the low 32 bits, as the SQL file's reader does.
int32_t Int32(const Document& document, const char* name) {
  // A value beyond 32 bits does not throw but wraps: 4,294,967,297 reads as 1 and 4,294,967,295 as
  // -1.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Int64(document, name))));
}

// Cuts like Int32 but keeps the result unsigned, so 4,294,967,295 stays as it is and a stored -1
// reads as that same number.
uint32_t UInt32(const Document& document, const char* name) {
  return static_cast<uint32_t>(static_cast<uint64_t>(Int64(document, name)));
}

// Starts from an explicit object, since a default nlohmann::json value is null. An empty id is
// left out like any other empty text.
Document NewDocument(const std::string& id) {
  Document document = Document::object();
  PutText(document, field::Id, id);
  return document;
}

// Makes one new shared record per document, in the same order. Each document is first read into
// its Db type, and Client::CloneTo copies that into the record. One damaged document throws and so
// fails the whole list.
template <class Client, class Db>
std::vector<std::shared_ptr<Client>> Clones(const std::vector<Document>& documents) {
  std::vector<std::shared_ptr<Client>> list;
  list.reserve(documents.size());
  for (const Document& document : documents) {
    auto record = std::make_shared<Client>();
    Client::CloneTo(Db::FromDocument(document), *record);
    list.push_back(std::move(record));
  }
  return list;
}

}  // namespace

// --- DbPlayer ---------------------------------------------------------------

Document DbPlayer::ToDocument() const {
  Document d = NewDocument(id);
  PutText(d, field::ProfileName, profileName);
  // Written as the record holds it; no digest is made here, so the caller has to pass the token in
  // its stored form.
  PutText(d, field::LoginToken, loginToken);
  // Written without a test for zero, unlike the texts, so the field is present in every document
  // made here.
  d[field::Exp] = exp;
  PutText(d, field::SelectedFormation, selectedFormation);
  PutText(d, field::MainCharacter, mainCharacter);
  d[field::MainCharacterExp] = mainCharacterExp;
  return d;
}

// Order does not matter here, as each field is found by name. Fields of the document that are not
// named are ignored and would be lost if the result were written back as a whole.
DbPlayer DbPlayer::FromDocument(const Document& d) {
  DbPlayer r;
  r.id = Text(d, field::Id);
  r.profileName = Text(d, field::ProfileName);
  r.loginToken = Text(d, field::LoginToken);
  r.exp = Int32(d, field::Exp);
  r.selectedFormation = Text(d, field::SelectedFormation);
  r.mainCharacter = Text(d, field::MainCharacter);
  r.mainCharacterExp = Int32(d, field::MainCharacterExp);
  return r;
}

std::vector<PlayerPtr> DbPlayer::CloneList(const std::vector<Document>& documents) {
  return Clones<Player, DbPlayer>(documents);
}

// --- DbPlayerAuth -----------------------------------------------------------

Document DbPlayerAuth::ToDocument() const {
  Document d = NewDocument(id);
  PutText(d, field::PlayerId, playerId);
  PutText(d, field::Type, type);
  PutText(d, field::Username, username);
  // Expects the hash that the account rules make; nothing is hashed at this level.
  PutText(d, field::Password, password);
  return d;
}

// The hash is read back too, since checking a password needs it. Removing it for the client is
// left to the rule that lists the accounts.
DbPlayerAuth DbPlayerAuth::FromDocument(const Document& d) {
  DbPlayerAuth r;
  r.id = Text(d, field::Id);
  r.playerId = Text(d, field::PlayerId);
  r.type = Text(d, field::Type);
  r.username = Text(d, field::Username);
  r.password = Text(d, field::Password);
  return r;
}

std::vector<PlayerAuthPtr> DbPlayerAuth::CloneList(const std::vector<Document>& documents) {
  return Clones<PlayerAuth, DbPlayerAuth>(documents);
}

// --- DbPlayerItem -----------------------------------------------------------

Document DbPlayerItem::ToDocument() const {
  Document d = NewDocument(id);
  PutText(d, field::PlayerId, playerId);
  PutText(d, field::DataId, dataId);
  d[field::Amount] = amount;
  d[field::Exp] = exp;
  // An item with both equip texts empty has neither field in its document, so a search for such
  // items has to look for absent fields, not for empty text.
  PutText(d, field::EquipItemId, equipItemId);
  PutText(d, field::EquipPosition, equipPosition);
  return d;
}

DbPlayerItem DbPlayerItem::FromDocument(const Document& d) {
  DbPlayerItem r;
  r.id = Text(d, field::Id);
  r.playerId = Text(d, field::PlayerId);
  r.dataId = Text(d, field::DataId);
  r.amount = Int32(d, field::Amount);
  r.exp = Int32(d, field::Exp);
  r.equipItemId = Text(d, field::EquipItemId);
  r.equipPosition = Text(d, field::EquipPosition);
  return r;
}

std::vector<PlayerItemPtr> DbPlayerItem::CloneList(const std::vector<Document>& documents) {
  return Clones<PlayerItem, DbPlayerItem>(documents);
}

// --- DbPlayerCurrency -------------------------------------------------------

Document DbPlayerCurrency::ToDocument() const {
  Document d = NewDocument(id);
  PutText(d, field::PlayerId, playerId);
  PutText(d, field::DataId, dataId);
  d[field::Amount] = amount;
  // Kept apart from the balance, because a reset to the start data adds it to the start amount; if
  // it were lost, the purchased part would be gone.
  d[field::PurchasedAmount] = purchasedAmount;
  return d;
}

DbPlayerCurrency DbPlayerCurrency::FromDocument(const Document& d) {
  DbPlayerCurrency r;
  r.id = Text(d, field::Id);
  r.playerId = Text(d, field::PlayerId);
  r.dataId = Text(d, field::DataId);
  r.amount = Int32(d, field::Amount);
  r.purchasedAmount = Int32(d, field::PurchasedAmount);
  return r;
}

std::vector<PlayerCurrencyPtr> DbPlayerCurrency::CloneList(const std::vector<Document>& documents) {
  return Clones<PlayerCurrency, DbPlayerCurrency>(documents);
}

// --- DbPlayerStamina --------------------------------------------------------

Document DbPlayerStamina::ToDocument() const {
  Document d = NewDocument(id);
  PutText(d, field::PlayerId, playerId);
  PutText(d, field::DataId, dataId);
  d[field::Amount] = amount;
  // A 64-bit value, written at full width.
  d[field::RecoveredTime] = recoveredTime;
  return d;
}

DbPlayerStamina DbPlayerStamina::FromDocument(const Document& d) {
  DbPlayerStamina r;
  r.id = Text(d, field::Id);
  r.playerId = Text(d, field::PlayerId);
  r.dataId = Text(d, field::DataId);
  r.amount = Int32(d, field::Amount);
  // The only number in these records read with Int64; Int32 would keep just the low half of the
  // time.
  r.recoveredTime = Int64(d, field::RecoveredTime);
  return r;
}

std::vector<PlayerStaminaPtr> DbPlayerStamina::CloneList(const std::vector<Document>& documents) {
  return Clones<PlayerStamina, DbPlayerStamina>(documents);
}

// --- DbPlayerFormation ------------------------------------------------------

Document DbPlayerFormation::ToDocument() const {
  Document d = NewDocument(id);
  PutText(d, field::PlayerId, playerId);
  PutText(d, field::DataId, dataId);
  // Position 0 is a real place, the first one, and is written like any other. A document without
  // the field would also read as position 0.
  d[field::Position] = position;
  // A position whose character was removed has an empty item id, so its document stays but loses
  // this field.
  PutText(d, field::ItemId, itemId);
  return d;
}

DbPlayerFormation DbPlayerFormation::FromDocument(const Document& d) {
  DbPlayerFormation r;
  r.id = Text(d, field::Id);
  r.playerId = Text(d, field::PlayerId);
  r.dataId = Text(d, field::DataId);
  r.position = Int32(d, field::Position);
  r.itemId = Text(d, field::ItemId);
  return r;
}

std::vector<PlayerFormationPtr> DbPlayerFormation::CloneList(const std::vector<Document>& documents) {
  return Clones<PlayerFormation, DbPlayerFormation>(documents);
}

// --- DbPlayerUnlockItem -----------------------------------------------------

Document DbPlayerUnlockItem::ToDocument() const {
  Document d = NewDocument(id);
  PutText(d, field::PlayerId, playerId);
  PutText(d, field::DataId, dataId);
  d[field::Amount] = amount;
  return d;
}

DbPlayerUnlockItem DbPlayerUnlockItem::FromDocument(const Document& d) {
  DbPlayerUnlockItem r;
  r.id = Text(d, field::Id);
  r.playerId = Text(d, field::PlayerId);
  r.dataId = Text(d, field::DataId);
  // A missing amount reads as 0, not as 1.
  r.amount = Int32(d, field::Amount);
  return r;
}

std::vector<PlayerUnlockItemPtr> DbPlayerUnlockItem::CloneList(const std::vector<Document>& documents) {
  return Clones<PlayerUnlockItem, DbPlayerUnlockItem>(documents);
}

// --- DbPlayerClearStage -----------------------------------------------------

Document DbPlayerClearStage::ToDocument() const {
  Document d = NewDocument(id);
  PutText(d, field::PlayerId, playerId);
  PutText(d, field::DataId, dataId);
  // Only the rating is kept with the stage id; a document without one reads as rating 0.
  d[field::BestRating] = bestRating;
  return d;
}

DbPlayerClearStage DbPlayerClearStage::FromDocument(const Document& d) {
  DbPlayerClearStage r;
  r.id = Text(d, field::Id);
  r.playerId = Text(d, field::PlayerId);
  r.dataId = Text(d, field::DataId);
  r.bestRating = Int32(d, field::BestRating);
  return r;
}

std::vector<PlayerClearStagePtr> DbPlayerClearStage::CloneList(const std::vector<Document>& documents) {
  return Clones<PlayerClearStage, DbPlayerClearStage>(documents);
}

// --- DbPlayerBattle ---------------------------------------------------------

Document DbPlayerBattle::ToDocument() const {
  Document d = NewDocument(id);
  PutText(d, field::PlayerId, playerId);
  PutText(d, field::DataId, dataId);
  PutText(d, field::Session, session);
  // Unsigned in the record, so it goes into the document as a non-negative number.
  d[field::BattleResult] = battleResult;
  d[field::Rating] = rating;
  return d;
}

DbPlayerBattle DbPlayerBattle::FromDocument(const Document& d) {
  DbPlayerBattle r;
  r.id = Text(d, field::Id);
  r.playerId = Text(d, field::PlayerId);
  r.dataId = Text(d, field::DataId);
  r.session = Text(d, field::Session);
  // Read with UInt32 to match: through Int32 a value with the top bit set, such as 2,147,483,648,
  // would become negative on the way.
  r.battleResult = UInt32(d, field::BattleResult);
  r.rating = Int32(d, field::Rating);
  return r;
}

std::vector<PlayerBattlePtr> DbPlayerBattle::CloneList(const std::vector<Document>& documents) {
  return Clones<PlayerBattle, DbPlayerBattle>(documents);
}

// --- DbPlayerPair -----------------------------------------------------------

Document DbPlayerPair::ToDocument() const {
  // The link is written in one direction, from playerId to pairPlayerId; exchanging the two gives
  // a different document.
  Document d = NewDocument(id);
  PutText(d, field::PlayerId, playerId);
  PutText(d, field::PairPlayerId, pairPlayerId);
  return d;
}

DbPlayerPair DbPlayerPair::FromDocument(const Document& d) {
  DbPlayerPair r;
  r.id = Text(d, field::Id);
  r.playerId = Text(d, field::PlayerId);
  r.pairPlayerId = Text(d, field::PairPlayerId);
  return r;
}

// Passes on both ids only; the players they refer to are not loaded.
std::vector<PlayerPairPtr> DbPlayerPair::CloneList(const std::vector<Document>& documents) {
  return Clones<PlayerPair, DbPlayerPair>(documents);
}

}  // namespace qelvar::service::local::docstore
