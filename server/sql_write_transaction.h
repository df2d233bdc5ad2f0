#pragma once
// The write transaction a server store hands the rule bodies, over one SQL
// connection (SQLite or PostgreSQL, which both keep savepoints): record
// operations pass through, nested bodies run in a savepoint.

#include <functional>
#include <string_view>

#include "server/server_store.h"

namespace qelvar::server {

class SqlWriteTransaction final : public ServerTransaction {
 public:
  // Runs one statement that gives no rows (the connections name it differently).
  using Execute = std::function<void(std::string_view sql)>;

  SqlWriteTransaction(service::local::RecordTransaction& connection, Execute execute, int slot)
      : c_(connection), execute_(std::move(execute)), slot_(slot) {}

  void Select(const service::local::Query& query, service::local::RecordSink& into) override {
    c_.Select(query, into);
  }
  bool Exists(const service::local::Query& query) override { return c_.Exists(query); }
  void Insert(const player::RecordKind& kind, const void* record) override { c_.Insert(kind, record); }
  void Update(const player::RecordKind& kind, const void* record, player::FieldMask fields) override {
    c_.Update(kind, record, fields);
  }
  void Delete(const service::local::Query& query) override { c_.Delete(query); }
  int Slot() const override { return slot_; }
  void Nested(const std::function<bool()>& body) override;

 private:
  service::local::RecordTransaction& c_;
  Execute execute_;
  int slot_;
};

}  // namespace qelvar::server
