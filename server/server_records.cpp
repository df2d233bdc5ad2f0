#include "server/server_records.h"

#include <array>

#include "player/player_activity.h"
#include "player/player_friend_request.h"
#include "player/player_pair.h"
#include "service/local/sqlite/sqlite_storage.h"

namespace qelvar::server {

using player::ComputedId;
using player::Field;
using player::FieldDescriptor;
using player::kStored;
using player::RecordKind;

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
  static const auto tables = [] {
    std::array<const RecordKind*, 18> all{};
    size_t n = 0;
    for (const RecordKind* kind : service::local::sqlite::GameTables()) all[n++] = kind;
    for (const RecordKind* kind :
         {&player::PlayerPair::Kind(), &player::PlayerFriendRequest::Kind(), &player::PlayerActivity::Kind(),
          &ServerAccount::Kind(), &ServerSession::Kind(), &ServerIdempotentAnswer::Kind(),
          &ServerLoginFailure::Kind(), &ServerPurchase::Kind()}) {
      all[n++] = kind;
    }
    return all;
  }();
  return tables;
}

std::span<const char* const> ServerIndexes() {
  static const auto indexes = [] {
    static constexpr const char* kOwn[] = {
        "CREATE INDEX IF NOT EXISTS playerPair_playerId ON playerPair (playerId)",
        "CREATE INDEX IF NOT EXISTS playerFriendRequest_pairPlayerId ON playerFriendRequest (pairPlayerId)",
        "CREATE INDEX IF NOT EXISTS playerActivity_lastActive ON playerActivity (lastActive)",
        // A player's finished battles stay: finding the running one by its session must not scan them.
        "CREATE INDEX IF NOT EXISTS playerBattle_session ON playerBattle (session)",
        "CREATE INDEX IF NOT EXISTS serverSession_expiresAt ON serverSession (expiresAt)",
        "CREATE INDEX IF NOT EXISTS serverIdempotentAnswer_createdAt ON serverIdempotentAnswer (createdAt)",
        "CREATE INDEX IF NOT EXISTS serverLoginFailure_accountId ON serverLoginFailure (accountId)",
        "CREATE INDEX IF NOT EXISTS serverLoginFailure_failedAt ON serverLoginFailure (failedAt)",
    };
    std::array<const char*, 18> all{};
    size_t n = 0;
    for (const char* index : service::local::sqlite::GameIndexes()) all[n++] = index;
    for (const char* index : kOwn) all[n++] = index;
    return all;
  }();
  return indexes;
}

}  // namespace qelvar::server
