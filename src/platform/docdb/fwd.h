#pragma once
// The types of platform/docdb, named for headers that only point at them.

namespace qelvar::platform::docdb {

class Collection;
class Condition;
class Database;
class ReadTransaction;
class Value;
class WriteTransaction;
struct DatabaseSettings;
struct Status;

// The module's internals that its public headers name (opaque pointers).
namespace detail {
class Environment;
struct TxnState;
}  // namespace detail

}  // namespace qelvar::platform::docdb
