#pragma once
// The types of service/local, named for headers that only point at them.

namespace qelvar::service::local {

class GameRules;
class GameStorage;
class LocalGameService;
class Query;
class RecordSink;
class RecordTransaction;
class StorageError;
class StorageTransaction;
struct GameRulesSettings;
struct ItemGrant;
struct PasswordHashSettings;

}  // namespace qelvar::service::local
