#include "service/local/docstore/doc_store_storage.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/core/random.h"
#include "service/game_service_error_code.h"
#include "service/local/docstore/db_records.h"

namespace qelvar::service::local::docstore {

using namespace qelvar::player;
using platform::core::LogError;
using platform::docdb::Collection;
using platform::docdb::Condition;
using platform::docdb::ReadTransaction;
using platform::docdb::Status;
using platform::docdb::WriteTransaction;

namespace {

// Equality on these goes through an index instead of a scan of the collection.
struct IndexedFields {
  Collection DocStoreStorage::Collections::*collection;
  std::vector<const char*> fields;
};

const std::vector<IndexedFields>& Indexes() {
  using C = DocStoreStorage::Collections;
  static const std::vector<IndexedFields> indexes = {
      {&C::player, {field::Id, field::LoginToken, field::ProfileName}},
      {&C::playerItem, {field::Id, field::PlayerId, field::EquipItemId}},
      {&C::playerAuth, {field::PlayerId, field::Username}},
      {&C::playerCurrency, {field::PlayerId}},
      {&C::playerStamina, {field::PlayerId}},
      {&C::playerFormation, {field::PlayerId}},
      {&C::playerUnlockItem, {field::PlayerId}},
      {&C::playerClearStage, {field::PlayerId}},
      {&C::playerBattle, {field::PlayerId, field::Session}},
  };
  return indexes;
}

void Check(const Status& status, const char* what) {
  if (!status) throw StorageError(std::string(what) + ": " + status.message);
}

template <class T>
T Checked(platform::docdb::Result<T> result, const char* what) {
  Check(result.status, what);
  return std::move(result.value);
}

void PutText(Document& document, const char* name, const std::string& value) {
  if (value.empty()) {
    document.erase(name);
  } else {
    document[name] = value;
  }
}

template <class Db, class Client>
std::shared_ptr<Client> Fresh(const Document& document) {
  auto record = std::make_shared<Client>();
  Client::CloneTo(Db::FromDocument(document), *record);
  return record;
}

template <class Db, class Client>
std::shared_ptr<Client> FreshOrNone(const std::optional<Document>& document) {
  return document ? Fresh<Db, Client>(*document) : nullptr;
}

// The record operations of one open store transaction. Reads see the writes made
// before them in the same transaction.
class DocStoreTransaction final : public StorageTransaction {
 public:
  DocStoreTransaction(const DocStoreStorage::Collections& cols, ReadTransaction& read,
                      WriteTransaction* write, DocStoreStorage::Touched& touched)
      : c_(cols), read_(read), write_(write), touched_(touched) {}

  // --- player ---------------------------------------------------------------

  PlayerPtr FindPlayer(const std::string& id) override {
    return FreshOrNone<DbPlayer, Player>(FindOne(c_.player, Condition::Where(field::Id, id)));
  }

  PlayerPtr FindPlayerByLoginToken(const std::string& playerId, const std::string& loginToken) override {
    // Empty text would match every document without the field.
    if (playerId.empty() || loginToken.empty()) return nullptr;
    return FreshOrNone<DbPlayer, Player>(FindOne(c_.player, PlayerWithToken(playerId, loginToken)));
  }

  bool HasPlayerWithLoginToken(const std::string& playerId, const std::string& loginToken) override {
    if (playerId.empty() || loginToken.empty()) return false;
    return FindOne(c_.player, PlayerWithToken(playerId, loginToken)).has_value();
  }

  bool IsProfileNameTaken(const std::string& profileName) override {
    return FindOne(c_.player, Condition::Where(field::ProfileName, profileName)).has_value();
  }

  void InsertPlayer(const Player& p) override { Insert(c_.player, ToDb<DbPlayer>(p).ToDocument()); }

  void UpdatePlayer(const Player& p) override {
    Modify(c_.player, p.id, [&](Document& d) {
      PutText(d, field::ProfileName, p.profileName);
      PutText(d, field::LoginToken, p.loginToken);
      d[field::Exp] = p.exp;
      PutText(d, field::SelectedFormation, p.selectedFormation);
    });
  }

  void UpdatePlayerLoginToken(const Player& p) override {
    Modify(c_.player, p.id, [&](Document& d) { PutText(d, field::LoginToken, p.loginToken); });
  }

  void UpdatePlayerProfileName(const Player& p) override {
    Modify(c_.player, p.id, [&](Document& d) { PutText(d, field::ProfileName, p.profileName); });
  }

  void UpdatePlayerSelectedFormation(const Player& p) override {
    Modify(c_.player, p.id, [&](Document& d) { PutText(d, field::SelectedFormation, p.selectedFormation); });
  }

  void UpdatePlayerExp(const Player& p) override {
    Modify(c_.player, p.id, [&](Document& d) { d[field::Exp] = p.exp; });
  }

  // --- playerAuth -----------------------------------------------------------

  bool HasAuth(const std::string& type, const std::string& username) override {
    return FindOne(c_.playerAuth, AuthOf(type, username)).has_value();
  }

  PlayerAuthPtr FindAuth(const std::string& type, const std::string& username) override {
    return FreshOrNone<DbPlayerAuth, PlayerAuth>(FindOne(c_.playerAuth, AuthOf(type, username)));
  }

  std::vector<PlayerAuthPtr> ListAuths(const std::string& playerId) override {
    return DbPlayerAuth::CloneList(Find(c_.playerAuth, OfPlayer(playerId)));
  }

  void InsertAuth(const PlayerAuth& a) override { Insert(c_.playerAuth, ToDb<DbPlayerAuth>(a).ToDocument()); }

  // --- playerItem -----------------------------------------------------------

  std::vector<PlayerItemPtr> ListItems(const std::string& playerId) override {
    return DbPlayerItem::CloneList(Find(c_.playerItem, OfPlayer(playerId)));
  }

  PlayerItemPtr FindItem(const std::string& id) override {
    return FreshOrNone<DbPlayerItem, PlayerItem>(FindOne(c_.playerItem, Condition::Where(field::Id, id)));
  }

  std::vector<PlayerItemPtr> ListNotFullStacks(const std::string& playerId, const std::string& dataId,
                                               int32_t maxStack) override {
    return DbPlayerItem::CloneList(
        Find(c_.playerItem, OfPlayer(playerId).Equal(field::DataId, dataId).Less(field::Amount, maxStack)));
  }

  PlayerItemPtr FindItemByEquipper(const std::string& playerId, const std::string& equipItemId,
                                   const std::string& equipPosition) override {
    return FreshOrNone<DbPlayerItem, PlayerItem>(
        FindOne(c_.playerItem, OfPlayer(playerId)
                                   .Equal(field::EquipItemId, equipItemId)
                                   .Equal(field::EquipPosition, equipPosition)));
  }

  void InsertItem(const PlayerItem& i) override { Insert(c_.playerItem, ToDb<DbPlayerItem>(i).ToDocument()); }

  // The whole document is replaced by the record.
  void UpdateItem(const PlayerItem& i) override { Update(c_.playerItem, ToDb<DbPlayerItem>(i).ToDocument()); }

  void UpdateItemExp(const PlayerItem& i) override {
    Modify(c_.playerItem, i.id, [&](Document& d) { d[field::Exp] = i.exp; });
  }

  void UpdateItemEquipment(const PlayerItem& i) override {
    Modify(c_.playerItem, i.id, [&](Document& d) {
      PutText(d, field::EquipItemId, i.equipItemId);
      PutText(d, field::EquipPosition, i.equipPosition);
    });
  }

  void DeleteItem(const std::string& id) override {
    ++touched_.writes;
    Checked(Writer().Delete(c_.playerItem, id), "cannot delete an item");
  }

  void DeleteItemsOfPlayer(const std::string& playerId) override {
    DeleteWhere(c_.playerItem, OfPlayer(playerId));
  }

  // --- playerCurrency -------------------------------------------------------

  std::vector<PlayerCurrencyPtr> ListCurrencies(const std::string& playerId) override {
    return DbPlayerCurrency::CloneList(Find(c_.playerCurrency, OfPlayer(playerId)));
  }

  PlayerCurrencyPtr FindCurrency(const std::string& playerId, const std::string& dataId) override {
    return FreshOrNone<DbPlayerCurrency, PlayerCurrency>(
        FindOne(c_.playerCurrency, OfKind(playerId, dataId)));
  }

  void InsertCurrency(const PlayerCurrency& c) override {
    Insert(c_.playerCurrency, ToDb<DbPlayerCurrency>(c).ToDocument());
  }

  void UpdateCurrencyAmount(const PlayerCurrency& c) override {
    Modify(c_.playerCurrency, c.Id(), [&](Document& d) { d[field::Amount] = c.amount; });
  }

  // --- playerStamina --------------------------------------------------------

  std::vector<PlayerStaminaPtr> ListStaminas(const std::string& playerId) override {
    return DbPlayerStamina::CloneList(Find(c_.playerStamina, OfPlayer(playerId)));
  }

  PlayerStaminaPtr FindStamina(const std::string& playerId, const std::string& dataId) override {
    return FreshOrNone<DbPlayerStamina, PlayerStamina>(FindOne(c_.playerStamina, OfKind(playerId, dataId)));
  }

  void InsertStamina(const PlayerStamina& s) override {
    Insert(c_.playerStamina, ToDb<DbPlayerStamina>(s).ToDocument());
  }

  void UpdateStamina(const PlayerStamina& s) override {
    Modify(c_.playerStamina, s.Id(), [&](Document& d) {
      d[field::Amount] = s.amount;
      d[field::RecoveredTime] = s.recoveredTime;
    });
  }

  void DeleteStaminasOfPlayer(const std::string& playerId) override {
    DeleteWhere(c_.playerStamina, OfPlayer(playerId));
  }

  // --- playerFormation ------------------------------------------------------

  std::vector<PlayerFormationPtr> ListFormations(const std::string& playerId) override {
    return DbPlayerFormation::CloneList(Find(c_.playerFormation, OfPlayer(playerId)));
  }

  std::vector<std::string> ListFormationItemIds(const std::string& playerId,
                                                const std::string& dataId) override {
    std::vector<std::string> ids;
    for (const Document& d : Find(c_.playerFormation, OfKind(playerId, dataId)))
      ids.push_back(DbPlayerFormation::FromDocument(d).itemId);
    return ids;
  }

  PlayerFormationPtr FindFormationByItem(const std::string& playerId, const std::string& dataId,
                                         const std::string& itemId) override {
    return FreshOrNone<DbPlayerFormation, PlayerFormation>(
        FindOne(c_.playerFormation, OfKind(playerId, dataId).Equal(field::ItemId, itemId)));
  }

  PlayerFormationPtr FindFormationAtPosition(const std::string& playerId, const std::string& dataId,
                                             int32_t position) override {
    return FreshOrNone<DbPlayerFormation, PlayerFormation>(
        FindOne(c_.playerFormation, OfKind(playerId, dataId).Equal(field::Position, position)));
  }

  void InsertFormation(const PlayerFormation& f) override {
    Insert(c_.playerFormation, ToDb<DbPlayerFormation>(f).ToDocument());
  }

  void UpdateFormationItem(const PlayerFormation& f) override {
    Modify(c_.playerFormation, f.Id(), [&](Document& d) { PutText(d, field::ItemId, f.itemId); });
  }

  void DeleteFormationsOfPlayer(const std::string& playerId) override {
    DeleteWhere(c_.playerFormation, OfPlayer(playerId));
  }

  // --- playerUnlockItem -----------------------------------------------------

  std::vector<PlayerUnlockItemPtr> ListUnlockItems(const std::string& playerId) override {
    return DbPlayerUnlockItem::CloneList(Find(c_.playerUnlockItem, OfPlayer(playerId)));
  }

  // By key: the record's id is made of the player and the item kind.
  PlayerUnlockItemPtr FindUnlockItem(const std::string& playerId, const std::string& dataId) override {
    return FreshOrNone<DbPlayerUnlockItem, PlayerUnlockItem>(
        FindById(c_.playerUnlockItem, PlayerUnlockItem::GetId(playerId, dataId)));
  }

  void InsertUnlockItem(const PlayerUnlockItem& u) override {
    Insert(c_.playerUnlockItem, ToDb<DbPlayerUnlockItem>(u).ToDocument());
  }

  void DeleteUnlockItemsOfPlayer(const std::string& playerId) override {
    DeleteWhere(c_.playerUnlockItem, OfPlayer(playerId));
  }

  // --- playerClearStage -----------------------------------------------------

  std::vector<PlayerClearStagePtr> ListClearStages(const std::string& playerId) override {
    return DbPlayerClearStage::CloneList(Find(c_.playerClearStage, OfPlayer(playerId)));
  }

  PlayerClearStagePtr FindClearStage(const std::string& playerId, const std::string& dataId) override {
    return FreshOrNone<DbPlayerClearStage, PlayerClearStage>(
        FindById(c_.playerClearStage, PlayerClearStage::GetId(playerId, dataId)));
  }

  void InsertClearStage(const PlayerClearStage& s) override {
    Insert(c_.playerClearStage, ToDb<DbPlayerClearStage>(s).ToDocument());
  }

  void UpdateClearStageRating(const PlayerClearStage& s) override {
    Modify(c_.playerClearStage, s.Id(), [&](Document& d) { d[field::BestRating] = s.bestRating; });
  }

  void DeleteClearStagesOfPlayer(const std::string& playerId) override {
    DeleteWhere(c_.playerClearStage, OfPlayer(playerId));
  }

  // --- playerBattle ---------------------------------------------------------

  PlayerBattlePtr FindBattleBySession(const std::string& playerId, const std::string& session) override {
    return FreshOrNone<DbPlayerBattle, PlayerBattle>(
        FindOne(c_.playerBattle, OfPlayer(playerId).Equal(field::Session, session)));
  }

  void InsertBattle(const PlayerBattle& b) override {
    Insert(c_.playerBattle, ToDb<DbPlayerBattle>(b).ToDocument());
  }

  void UpdateBattleResult(const PlayerBattle& b) override {
    Modify(c_.playerBattle, b.id, [&](Document& d) {
      d[field::BattleResult] = b.battleResult;
      d[field::Rating] = b.rating;
    });
  }

  void DeleteBattlesWithResult(const std::string& playerId, uint32_t battleResult) override {
    DeleteWhere(c_.playerBattle, OfPlayer(playerId).Equal(field::BattleResult, battleResult));
  }

 private:
  static Condition OfPlayer(const std::string& playerId) {
    return Condition::Where(field::PlayerId, playerId);
  }
  static Condition OfKind(const std::string& playerId, const std::string& dataId) {
    return OfPlayer(playerId).Equal(field::DataId, dataId);
  }
  static Condition PlayerWithToken(const std::string& playerId, const std::string& loginToken) {
    return Condition::Where(field::Id, playerId).Equal(field::LoginToken, loginToken);
  }
  static Condition AuthOf(const std::string& type, const std::string& username) {
    return Condition::Where(field::Type, type).Equal(field::Username, username);
  }

  WriteTransaction& Writer() {
    if (write_ == nullptr) throw StorageError("a read-only transaction cannot save");
    return *write_;
  }

  std::optional<Document> FindById(const Collection& collection, const std::string& id) {
    ++touched_.reads;
    return Checked(read_.FindById(collection, id), "cannot read a document");
  }
  std::optional<Document> FindOne(const Collection& collection, const Condition& condition) {
    ++touched_.reads;
    return Checked(read_.FindOne(collection, condition), "cannot read a document");
  }
  std::vector<Document> Find(const Collection& collection, const Condition& condition) {
    auto found = Checked(read_.Find(collection, condition), "cannot read documents");
    touched_.reads += std::max<int>(1, static_cast<int>(found.size()));
    return found;
  }
  void Insert(const Collection& collection, const Document& document) {
    ++touched_.writes;
    Check(Writer().Insert(collection, document), "cannot insert a document");
  }
  // Like an SQL UPDATE: no document with the Id changes nothing.
  void Update(const Collection& collection, const Document& document) {
    ++touched_.writes;
    Checked(Writer().Update(collection, document), "cannot update a document");
  }
  // Sets some fields of a stored document and keeps the others.
  template <class Change>
  void Modify(const Collection& collection, const std::string& id, Change change) {
    WriteTransaction& writer = Writer();
    std::optional<Document> stored = FindById(collection, id);
    if (!stored) return;
    change(*stored);
    ++touched_.writes;
    Checked(writer.Update(collection, *stored), "cannot update a document");
  }
  void DeleteWhere(const Collection& collection, const Condition& condition) {
    touched_.writes +=
        static_cast<int>(Checked(Writer().DeleteWhere(collection, condition), "cannot delete documents"));
  }

  const DocStoreStorage::Collections& c_;
  ReadTransaction& read_;
  WriteTransaction* write_;
  DocStoreStorage::Touched& touched_;
};

}  // namespace

DocStoreStorage::DocStoreStorage(DocStoreStorageSettings settings,
                                 platform::core::RandomSource* rewindOnRetry)
    : settings_(std::move(settings)), rewindOnRetry_(rewindOnRetry) {
  Open();
  if (!openFailure_.empty()) {
    LogError("Game storage cannot open its file: " + openFailure_);
    db_ = platform::docdb::Database();
  }
}

DocStoreStorage::~DocStoreStorage() = default;

void DocStoreStorage::Open() {
  platform::docdb::DatabaseSettings dbSettings;
  dbSettings.durability = settings_.durability;
  dbSettings.initialMapSize = settings_.initialMapSize;
  auto opened = platform::docdb::Database::Open(settings_.dbPath, dbSettings);
  if (!opened) {
    openFailure_ = opened.status.message;
    return;
  }
  db_ = std::move(opened.value);
  cols_ = Collections{db_.GetCollection("player"),           db_.GetCollection("playerItem"),
                      db_.GetCollection("playerAuth"),       db_.GetCollection("playerCurrency"),
                      db_.GetCollection("playerStamina"),    db_.GetCollection("playerFormation"),
                      db_.GetCollection("playerUnlockItem"), db_.GetCollection("playerClearStage"),
                      db_.GetCollection("playerBattle")};
  // Declaring the indexes also makes every collection, so a fresh file holds all nine.
  Status indexed = db_.Write([&](WriteTransaction& txn) {
    for (const IndexedFields& entry : Indexes()) {
      for (const char* name : entry.fields) {
        if (Status made = txn.EnsureTextIndex(cols_.*entry.collection, name); !made) return made;
      }
    }
    return Status::Ok();
  });
  if (!indexed) openFailure_ = "cannot set up '" + settings_.dbPath + "': " + indexed.message;
}

std::string DocStoreStorage::Transact(TransactionKind kind, const Body& body) {
  if (!db_.IsOpen()) {
    LogError("Game storage is not available: " + openFailure_);
    return GameServiceErrorCode::UNKNOW;
  }
  if (inTransaction_) {
    LogError("Game storage: a transaction was started inside another");
    return GameServiceErrorCode::UNKNOW;
  }
  inTransaction_ = true;
  std::optional<platform::core::RandomSource> drawsAtStart;
  if (rewindOnRetry_) drawsAtStart = *rewindOnRetry_;
  int runs = 0;
  bool declined = false;
  std::string thrown;
  auto run = [&](ReadTransaction& read, WriteTransaction* write) -> Status {
    if (runs++ > 0 && drawsAtStart) *rewindOnRetry_ = *drawsAtStart;
    declined = false;
    thrown.clear();
    lastTouched_ = {};
    DocStoreTransaction txn(cols_, read, write, lastTouched_);
    try {
      if (body(txn)) return Status::Ok();
      declined = true;
      return Status::Abort("the operation failed and saved nothing");
    } catch (const std::exception& e) {
      thrown = e.what();
    } catch (...) {
      thrown = "unknown exception";
    }
    return Status::Abort(thrown);
  };
  Status status = kind == TransactionKind::Write
                      ? db_.Write([&](WriteTransaction& txn) { return run(txn, &txn); })
                      : db_.Read([&](ReadTransaction& txn) { return run(txn, nullptr); });
  inTransaction_ = false;
  if (status.ok() || (declined && status.code == platform::docdb::ErrorCode::Aborted)) return {};
  LogError("Game storage failure, nothing was saved: " + (thrown.empty() ? status.message : thrown));
  return GameServiceErrorCode::UNKNOW;
}

}  // namespace qelvar::service::local::docstore
