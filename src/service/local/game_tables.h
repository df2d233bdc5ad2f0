#pragma once
// The tables every store of the game records keeps, and their look-up indexes,
// described once for every SQL dialect: the SQL file, the server's stores and
// PostgreSQL make their statements from these and the record kinds.

#include <array>
#include <span>
#include <string>

#include "player/record_kind.h"

namespace qelvar::service::local {

// A look-up index of one table. Indexes change no row.
struct TableIndex {
  const char* name;
  const char* table;
  std::array<const char*, 3> columns;  // up to three; unused ones null
  bool unique = false;
  // A condition on the rows it covers (a partial index); null for all rows.
  const char* where = nullptr;
};

// The eleven tables of the game records: the nine of the player's state, the
// ledger of currency changes and the store receipts granted. Stored files rely
// on them exactly: they are created when missing and never altered.
std::span<const player::RecordKind* const> GameTables();
std::span<const TableIndex> GameIndexes();

// "CREATE [UNIQUE] INDEX IF NOT EXISTS name ON table (a, b)[ WHERE ...]", with
// `extraColumn` after the described ones when given.
std::string CreateIndexSql(const TableIndex& index, const char* extraColumn = nullptr);

}  // namespace qelvar::service::local
