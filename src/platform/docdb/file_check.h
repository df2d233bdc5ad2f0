#pragma once

// Inside the module only: the structure check of a store file at open.

#include <filesystem>

#include <lmdb.h>

#include "platform/docdb/status.h"

namespace qelvar::platform::docdb::detail {

// LMDB reads its two header pages before it maps the file, and divides by and maps
// what they say. A missing or empty file passes (LMDB makes it new); an existing
// one must have sound header pages: LMDB's marks, one page size of what LMDB can
// use, and a last page inside the file.
Status CheckFileHeader(const std::filesystem::path& path);

// LMDB trusts its file: a damaged page number or node offset makes it read outside
// the file (a crash), and a damaged free list makes it write over live pages. This
// walks every page the snapshot of `snapshot` (a read transaction of `env`, held
// while it runs) can reach, reading through the file, not the map, and follows
// nothing LMDB would not: a fault gives Storage with where it was found. A file
// this module wrote always passes; the walk costs one read of each used page.
Status CheckFileStructure(MDB_env* env, MDB_txn* snapshot);

}  // namespace qelvar::platform::docdb::detail
