/*
 * Describes the server's own records field by field and gathers them, with the game and friend
 * records, into the table and index lists from which the schema code makes a store. The
 * descriptions and both lists are statics built on first use, so the references and spans handed
 * out stay valid after the call. What is added here reaches a new database by itself, but an
 * existing one only through a migration in server_schema.cpp.
 */
#include "server/server_records.h"

#include <array>
#include <vector>

#include "player/player_activity.h"
#include "player/player_friend_request.h"
#include "player/player_pair.h"
#include "service/local/game_tables.h"

namespace qelvar::server {

using player::ComputedId;
using player::Field;
using player::FieldDescriptor;
using player::kStored;
using player::RecordKind;

// The order of the fields matters: after migrating, the schema code compares the columns in the
// database with the stored fields by name and position. A field added, renamed or moved here makes
// it refuse existing databases until a migration changes their columns too.
const RecordKind& ServerAccount::Kind() {
  static const FieldDescriptor fields[] = {
      Field<&ServerAccount::id>("id", "Id", kStored),
      Field<&ServerAccount::playerId>("playerId", "PlayerId", kStored),
      Field<&ServerAccount::userName>("userName", "UserName", kStored),
      Field<&ServerAccount::passwordHash>("passwordHash", "PasswordHash", kStored),
      Field<&ServerAccount::createdAt>("createdAt", "CreatedAt", kStored),
  };
  static const RecordKind kind{"serverAccount", fields};
  return kind;
}

const RecordKind& ServerSession::Kind() {
  static const FieldDescriptor fields[] = {
      Field<&ServerSession::id>("id", "Id", kStored),
      Field<&ServerSession::playerId>("playerId", "PlayerId", kStored),
      Field<&ServerSession::expiresAt>("expiresAt", "ExpiresAt", kStored),
  };
  static const RecordKind kind{"serverSession", fields};
  return kind;
}

// The struct has no id member: Id() joins player and key, so player "p1" with key "k7" has the id
// "p1_k7", and a retry under that key leads to the same row.
const RecordKind& ServerIdempotentAnswer::Kind() {
  static const FieldDescriptor fields[] = {
      ComputedId<ServerIdempotentAnswer>(),
      Field<&ServerIdempotentAnswer::playerId>("playerId", "PlayerId", kStored),
      Field<&ServerIdempotentAnswer::key>("key", "Key", kStored),
      Field<&ServerIdempotentAnswer::answer>("answer", "Answer", kStored),
      Field<&ServerIdempotentAnswer::createdAt>("createdAt", "CreatedAt", kStored),
  };
  static const RecordKind kind{"serverIdempotentAnswer", fields};
  return kind;
}

// A failure has an id of its own beside accountId, so one account can have many rows.
const RecordKind& ServerLoginFailure::Kind() {
  static const FieldDescriptor fields[] = {
      Field<&ServerLoginFailure::id>("id", "Id", kStored),
      Field<&ServerLoginFailure::accountId>("accountId", "AccountId", kStored),
      Field<&ServerLoginFailure::failedAt>("failedAt", "FailedAt", kStored),
  };
  static const RecordKind kind{"serverLoginFailure", fields};
  return kind;
}

const RecordKind& ServerPurchase::Kind() {
  static const FieldDescriptor fields[] = {
      Field<&ServerPurchase::id>("id", "Id", kStored),
      Field<&ServerPurchase::playerId>("playerId", "PlayerId", kStored),
      Field<&ServerPurchase::productId>("productId", "ProductId", kStored),
      Field<&ServerPurchase::grantedAt>("grantedAt", "GrantedAt", kStored),
  };
  static const RecordKind kind{"serverPurchase", fields};
  return kind;
}

std::span<const RecordKind* const> ServerTables() {
  // Sized by what it holds: a game table more cannot overrun it.
  static const std::vector<const RecordKind*> tables = [] {
    // GameTables() is called twice here, so both calls must give a view of the same storage for
    // the iterators to belong together.
    std::vector<const RecordKind*> all(service::local::GameTables().begin(), service::local::GameTables().end());
    for (const RecordKind* kind :
         {&player::PlayerPair::Kind(), &player::PlayerFriendRequest::Kind(), &player::PlayerActivity::Kind(),
          &ServerAccount::Kind(), &ServerSession::Kind(), &ServerIdempotentAnswer::Kind(),
          &ServerLoginFailure::Kind(), &ServerPurchase::Kind()}) {
      all.push_back(kind);
    }
    return all;
  }();
  return tables;
}

std::span<const service::local::TableIndex> ServerIndexes() {
  using service::local::TableIndex;
  static const auto indexes = [] {
    // The schema code makes these only in a new database; an existing one gets its indexes from
    // the migrations, which repeat serverAccount_playerId and player_profileName_unique as SQL
    // text. The filter on the last entry leaves empty names out, so many players can have none.
    static const TableIndex kOwn[] = {
        {"playerPair_playerId", "playerPair", {"playerId"}},
        {"playerFriendRequest_pairPlayerId", "playerFriendRequest", {"pairPlayerId"}},
        {"playerActivity_lastActive", "playerActivity", {"lastActive"}},
        // A player's finished battles stay: finding the running one by its session must not scan them.
        {"playerBattle_session", "playerBattle", {"session"}},
        {"serverSession_expiresAt", "serverSession", {"expiresAt"}},
        {"serverIdempotentAnswer_createdAt", "serverIdempotentAnswer", {"createdAt"}},
        {"serverLoginFailure_accountId", "serverLoginFailure", {"accountId"}},
        {"serverLoginFailure_failedAt", "serverLoginFailure", {"failedAt"}},
        {"serverAccount_playerId", "serverAccount", {"playerId"}},
        // Several writers at once (PostgreSQL) could otherwise both take a free name.
        {"player_profileName_unique", "player", {"profileName"}, true, "profileName <> ''"},
    };
    std::vector<TableIndex> all;
    for (const TableIndex& index : service::local::GameIndexes()) all.push_back(index);
    for (const TableIndex& index : kOwn) all.push_back(index);
    return all;
  }();
  return indexes;
}

}  // namespace qelvar::server
