#include "server/sql_write_transaction.h"

namespace qelvar::server {

void SqlWriteTransaction::Nested(const std::function<bool()>& body) {
  execute_("SAVEPOINT nested");
  bool keep = false;
  try {
    keep = body();
  } catch (...) {
    // A failed statement leaves a PostgreSQL transaction unusable until the rollback to the savepoint.
    execute_("ROLLBACK TO nested");
    execute_("RELEASE nested");
    throw;
  }
  if (!keep) execute_("ROLLBACK TO nested");
  execute_("RELEASE nested");
}

}  // namespace qelvar::server
