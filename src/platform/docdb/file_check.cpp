#include "platform/docdb/file_check.h"

#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qelvar::platform::docdb::detail {
namespace {

// LMDB's file format (data version 1) on a 64-bit machine. A page starts with its
// number (8 bytes), 2 unused, its flags (2), then the bounds of its free space
// (2 + 2) or, for an overflow page, how many pages it spans (4); a branch or leaf
// page goes on with 2-byte offsets of its nodes.
constexpr size_t kPageHeader = 16;
constexpr uint16_t kBranch = 0x01, kLeaf = 0x02, kOverflow = 0x04, kDirty = 0x10, kSubPage = 0x40;
// The two header pages hold the magic, the version, the map size, the free list's
// and the main database's records, the last page used and the transaction id.
constexpr uint32_t kMagic = 0xBEEFC0DE;
constexpr uint32_t kDataVersion = 1;
constexpr size_t kMetaMagic = kPageHeader, kMetaVersion = kPageHeader + 4, kMetaFreeDb = kPageHeader + 24,
                 kMetaMainDb = kMetaFreeDb + 48, kMetaLastPage = kMetaMainDb + 48,
                 kMetaTxnId = kMetaLastPage + 8;
// A database record: 4 unused, flags (2), depth (2), three page counts, entries, root.
constexpr size_t kDbRecordSize = 48, kDbFlags = 4, kDbDepth = 6, kDbRoot = 40;
constexpr uint64_t kNoPage = ~uint64_t{0};
// A node: data size (or, in a branch, the child page number) in 2 + 2 bytes and
// the flags' 2, the key's size (2), then the key and the data.
constexpr size_t kNodeHeader = 8;
constexpr uint16_t kBigData = 0x01, kSubData = 0x02, kDupData = 0x04;
// The only database kinds this module makes are plain and MDB_DUPSORT. The free
// list's flags also hold the store's open flags; it is never a value-list database.
constexpr uint16_t kDupSort = MDB_DUPSORT;
constexpr int kMaxDepth = 32;                               // LMDB's cursor stack
constexpr size_t kMinPageSize = 512, kMaxPageSize = 32768;  // what LMDB can use
constexpr uint16_t kMetaPage = 0x08;
constexpr uint16_t kFixedMap = MDB_FIXEDMAP;  // in the free list's flags: map at the stored address

template <class T>
T Load(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

size_t Even(size_t n) {
  return (n + 1) & ~size_t{1};
}

// LMDB finds keys by binary search and keeps them in order as it inserts: keys out
// of order make its cursors lose their place. Keys and values compare as bytes,
// then by length; the free list's keys are whole numbers (transaction ids).
int CompareKeys(std::string_view a, std::string_view b, bool wholeNumbers) {
  if (wholeNumbers && a.size() == 8 && b.size() == 8) {
    const uint64_t x = Load<uint64_t>(reinterpret_cast<const unsigned char*>(a.data()));
    const uint64_t y = Load<uint64_t>(reinterpret_cast<const unsigned char*>(b.data()));
    return x < y ? -1 : x > y;
  }
  const int bytes = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (bytes != 0) return bytes;
  return a.size() < b.size() ? -1 : a.size() > b.size();
}

// The keys a page may hold: from its separator in the parent (inclusive) to the
// next one (exclusive); none at the edges of the tree.
struct KeyRange {
  const std::string* from = nullptr;
  const std::string* below = nullptr;
};

struct Db {
  uint16_t flags = 0;
  uint16_t depth = 0;
  uint64_t root = kNoPage;
};

Db DbAt(const unsigned char* at) {
  return {Load<uint16_t>(at + kDbFlags), Load<uint16_t>(at + kDbDepth), Load<uint64_t>(at + kDbRoot)};
}

class Walker {
 public:
  Walker(int fd, size_t pageSize, uint64_t lastPage) : fd_(fd), pageSize_(pageSize), lastPage_(lastPage) {
    used_.assign(lastPage + 1, false);
    used_[0] = used_[1] = true;  // the header pages
  }

  const std::string& Fault() const { return fault_; }

  bool Tree(const Db& db, bool inMain, bool dupValues, const std::string& name) {
    // LMDB grows an empty tree from its recorded depth: an empty one is of depth 0.
    if (db.root == kNoPage)
      return db.depth == 0 || Fail(name + ": an empty tree of depth " + std::to_string(db.depth));
    if (db.depth < 1 || db.depth > kMaxDepth)
      return Fail(name + ": a tree depth of " + std::to_string(db.depth));
    const bool savedNumbers = wholeNumbers_;
    std::string savedLast = std::move(lastKey_);
    const bool savedHas = hasLastKey_;
    hasLastKey_ = false;
    const bool walked = Page(db.root, 0, db, inMain, dupValues, name, {});
    wholeNumbers_ = savedNumbers;
    lastKey_ = std::move(savedLast);
    hasLastKey_ = savedHas;
    return walked;
  }

  // The free list's page numbers name pages that no tree uses, each once.
  bool FreePages(const Db& db) {
    if (db.flags & kDupSort) return Fail("free list: flags " + std::to_string(db.flags));
    collectFree_ = true;
    wholeNumbers_ = true;
    bool walked = Tree(db, false, false, "free list");
    wholeNumbers_ = false;
    collectFree_ = false;
    if (!walked) return false;
    for (const std::string& list : freeLists_) {
      if (list.size() < 8 || list.size() % 8 != 0)
        return Fail("free list: a record of " + std::to_string(list.size()) + " bytes");
      const auto* at = reinterpret_cast<const unsigned char*>(list.data());
      const uint64_t count = Load<uint64_t>(at);
      if (count != list.size() / 8 - 1) return Fail("free list: a record that miscounts its pages");
      for (uint64_t i = 1; i <= count; ++i) {
        const uint64_t page = Load<uint64_t>(at + 8 * i);
        if (!Claim(page, 1))
          return Fail("free list: page " + std::to_string(page) + " is in use or past the end");
      }
    }
    return true;
  }

 private:
  bool Fail(std::string fault) {
    if (fault_.empty()) fault_ = std::move(fault);
    return false;
  }

  // Marks pages [first, first + count) as used; false when one is past the end or already used.
  bool Claim(uint64_t first, uint64_t count) {
    if (first < 2 || first > lastPage_ || count == 0 || count > lastPage_ - first + 1) return false;
    for (uint64_t page = first; page < first + count; ++page) {
      if (used_[page]) return false;
      used_[page] = true;
    }
    return true;
  }

  bool Read(uint64_t page, size_t pages, std::vector<unsigned char>& into) {
    into.resize(pages * pageSize_);
    const off_t offset = static_cast<off_t>(page * pageSize_);
    size_t done = 0;
    while (done < into.size()) {
      ssize_t got = pread(fd_, into.data() + done, into.size() - done, offset + static_cast<off_t>(done));
      if (got <= 0) return Fail("page " + std::to_string(page) + " cannot be read");
      done += static_cast<size_t>(got);
    }
    return true;
  }

  // Leaf keys in tree order: each above the one before and inside its page's range.
  bool InOrder(std::string_view key, const KeyRange& range, const std::string& where) {
    if (hasLastKey_ && CompareKeys(lastKey_, key, wholeNumbers_) >= 0)
      return Fail(where + ": keys out of order");
    if ((range.from && CompareKeys(key, *range.from, wholeNumbers_) < 0) ||
        (range.below && CompareKeys(key, *range.below, wholeNumbers_) >= 0))
      return Fail(where + ": a key outside its branch");
    lastKey_.assign(key);
    hasLastKey_ = true;
    return true;
  }

  static std::string_view KeyOf(const unsigned char* node) {
    return {reinterpret_cast<const char*>(node + kNodeHeader), Load<uint16_t>(node + 6)};
  }

  bool Page(uint64_t number, int level, const Db& db, bool inMain, bool dupValues, const std::string& name,
            const KeyRange& range) {
    const std::string where = name + " page " + std::to_string(number);
    if (!Claim(number, 1)) return Fail(where + ": past the end or reached twice");
    std::vector<unsigned char> page;
    if (!Read(number, 1, page)) return false;
    if (Load<uint64_t>(page.data()) != number) return Fail(where + ": its header names another page");
    const uint16_t flags = Load<uint16_t>(page.data() + 10);
    const bool leafLevel = level == db.depth - 1;
    if (flags != (leafLevel ? kLeaf : kBranch)) return Fail(where + ": not the page its tree needs here");
    std::vector<std::pair<size_t, size_t>> nodes;
    if (!Nodes(page.data(), page.size(), !leafLevel, where, nodes)) return false;
    if (leafLevel) {
      for (const auto& node : nodes) {
        if (!InOrder(KeyOf(page.data() + node.first), range, where)) return false;
        if (!LeafNode(page.data() + node.first, db, inMain, dupValues, where)) return false;
      }
      return true;
    }
    // A branch's first key is never read: its first child starts where the branch does.
    std::vector<std::string> separators(nodes.size());
    for (size_t i = 1; i < nodes.size(); ++i) separators[i].assign(KeyOf(page.data() + nodes[i].first));
    for (size_t i = 1; i < nodes.size(); ++i) {
      if ((i > 1 && CompareKeys(separators[i - 1], separators[i], wholeNumbers_) >= 0) ||
          (range.from && CompareKeys(separators[i], *range.from, wholeNumbers_) < 0) ||
          (range.below && CompareKeys(separators[i], *range.below, wholeNumbers_) >= 0))
        return Fail(where + ": branch keys out of order");
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
      const unsigned char* node = page.data() + nodes[i].first;
      const uint64_t child = Load<uint16_t>(node) | uint64_t{Load<uint16_t>(node + 2)} << 16 |
                             uint64_t{Load<uint16_t>(node + 4)} << 32;
      const KeyRange childRange{i == 0 ? range.from : &separators[i],
                                i + 1 < nodes.size() ? &separators[i + 1] : range.below};
      if (!Page(child, level + 1, db, inMain, dupValues, name, childRange)) return false;
    }
    return true;
  }

  // The nodes of a branch or leaf page (or of a sub-page of `size` bytes): each lies
  // in the node area, none overlaps another.
  bool Nodes(const unsigned char* page, size_t size, bool branch, const std::string& where,
             std::vector<std::pair<size_t, size_t>>& nodes) {
    const size_t lower = Load<uint16_t>(page + 12), upper = Load<uint16_t>(page + 14);
    if (lower < kPageHeader || (lower - kPageHeader) % 2 != 0 || lower > upper || upper > size)
      return Fail(where + ": free-space bounds " + std::to_string(lower) + ".." + std::to_string(upper));
    const size_t count = (lower - kPageHeader) / 2;
    if (count == 0) return Fail(where + ": no entries");
    for (size_t i = 0; i < count; ++i) {
      const size_t offset = Load<uint16_t>(page + kPageHeader + 2 * i);
      if (offset < upper || offset + kNodeHeader > size) return Fail(where + ": an entry outside the page");
      const unsigned char* node = page + offset;
      size_t extent = kNodeHeader + Load<uint16_t>(node + 6);
      if (!branch) {
        const size_t dataSize = Load<uint16_t>(node) | size_t{Load<uint16_t>(node + 2)} << 16;
        extent += (Load<uint16_t>(node + 4) & kBigData) ? sizeof(uint64_t) : dataSize;
      }
      if (offset + Even(extent) > size) return Fail(where + ": an entry runs past the page");
      nodes.emplace_back(offset, Even(extent));
    }
    std::vector<std::pair<size_t, size_t>> sorted = nodes;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < sorted.size(); ++i)
      if (sorted[i - 1].first + sorted[i - 1].second > sorted[i].first)
        return Fail(where + ": entries overlap");
    return true;
  }

  bool LeafNode(const unsigned char* node, const Db& db, bool inMain, bool dupValues,
                const std::string& where) {
    const uint16_t flags = Load<uint16_t>(node + 4);
    const size_t keySize = Load<uint16_t>(node + 6);
    const size_t dataSize = Load<uint16_t>(node) | size_t{Load<uint16_t>(node + 2)} << 16;
    const unsigned char* data = node + kNodeHeader + keySize;
    if (dupValues) {
      if (flags != 0 || dataSize != 0) return Fail(where + ": a value of a value list holds data");
      return true;
    }
    if (flags == kBigData) return BigData(Load<uint64_t>(data), dataSize, where);
    if (flags == 0) {
      if (collectFree_) freeLists_.emplace_back(reinterpret_cast<const char*>(data), dataSize);
      return true;
    }
    const std::string name =
        where + " entry '" + std::string(reinterpret_cast<const char*>(node + kNodeHeader), keySize) + "'";
    if (flags == kSubData && inMain) {
      if (dataSize != kDbRecordSize)
        return Fail(name + ": a database record of " + std::to_string(dataSize) + " bytes");
      Db sub = DbAt(data);
      if (sub.flags != 0 && sub.flags != kDupSort)
        return Fail(name + ": a kind of database this store never makes");
      return Tree(sub, false, false, name);
    }
    if (!(db.flags & kDupSort)) return Fail(where + ": entry flags " + std::to_string(flags));
    if (flags == (kDupData | kSubData)) {
      if (dataSize != kDbRecordSize)
        return Fail(name + ": a value list record of " + std::to_string(dataSize) + " bytes");
      Db values = DbAt(data);
      if (values.flags != 0) return Fail(name + ": a value list of a kind this store never makes");
      return Tree(values, false, true, name);
    }
    if (flags == kDupData) return SubPage(data, dataSize, name);
    return Fail(where + ": entry flags " + std::to_string(flags));
  }

  // A short value list kept inside its entry: a leaf page of its own size (LMDB
  // stores it with its dirty mark).
  bool SubPage(const unsigned char* page, size_t size, const std::string& where) {
    if (size < kPageHeader || (Load<uint16_t>(page + 10) & ~kDirty) != (kLeaf | kSubPage))
      return Fail(where + ": a damaged value list");
    std::vector<std::pair<size_t, size_t>> nodes;
    if (!Nodes(page, size, false, where, nodes)) return false;
    for (size_t i = 0; i < nodes.size(); ++i) {
      const unsigned char* node = page + nodes[i].first;
      if (Load<uint16_t>(node + 4) != 0 || (Load<uint16_t>(node) | Load<uint16_t>(node + 2)) != 0)
        return Fail(where + ": a value of a value list holds data");
      if (i > 0 && CompareKeys(KeyOf(page + nodes[i - 1].first), KeyOf(node), false) >= 0)
        return Fail(where + ": values out of order");
    }
    return true;
  }

  bool BigData(uint64_t first, size_t dataSize, const std::string& where) {
    const std::string at = where + ": a large value at page " + std::to_string(first);
    std::vector<unsigned char> header;
    if (first < 2 || first > lastPage_ || !Read(first, 1, header)) return Fail(at + " past the end");
    const uint32_t pages = Load<uint32_t>(header.data() + 12);
    if (Load<uint64_t>(header.data()) != first || Load<uint16_t>(header.data() + 10) != kOverflow ||
        pages == 0 || dataSize > pages * pageSize_ - kPageHeader)
      return Fail(at + " is damaged");
    if (!Claim(first, pages)) return Fail(at + " runs past the end or is reached twice");
    if (collectFree_) {
      std::vector<unsigned char> whole;
      if (!Read(first, pages, whole)) return false;
      freeLists_.emplace_back(reinterpret_cast<const char*>(whole.data() + kPageHeader), dataSize);
    }
    return true;
  }

  int fd_;
  size_t pageSize_;
  uint64_t lastPage_;
  std::vector<bool> used_;
  bool collectFree_ = false;
  bool wholeNumbers_ = false;  // keys of the tree being walked compare as numbers
  std::string lastKey_;        // the last leaf key of the tree being walked
  bool hasLastKey_ = false;
  std::vector<std::string> freeLists_;
  std::string fault_;
};

Status Damaged(const std::string& why) {
  return Status::Fail(ErrorCode::Storage, "the file is damaged (" + why + ")");
}

}  // namespace

Status CheckFileHeader(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size == 0) return Status::Ok();
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::Ok();  // LMDB then gives the system's reason
  unsigned char metas[2][kMetaTxnId + 8];
  size_t pageSize = 0;
  for (int i = 0; i < 2; ++i) {
    in.seekg(static_cast<std::streamoff>(i * pageSize));
    if (!in.read(reinterpret_cast<char*>(metas[i]), sizeof metas[i]))
      return Damaged("its header pages are cut short");
    const unsigned char* meta = metas[i];
    if ((Load<uint16_t>(meta + 10) & kMetaPage) == 0 || Load<uint32_t>(meta + kMetaMagic) != kMagic)
      return Status::Fail(ErrorCode::Storage, "it is not a document store file");
    if (Load<uint32_t>(meta + kMetaVersion) != kDataVersion)
      return Status::Fail(ErrorCode::Storage, "it is a document store file of another version");
    const uint16_t flags = Load<uint16_t>(meta + kMetaFreeDb + kDbFlags);
    const size_t metaPageSize = Load<uint32_t>(meta + kMetaFreeDb);  // the free list's unused field
    if (i == 0) pageSize = metaPageSize;
    if (metaPageSize != pageSize || pageSize < kMinPageSize || pageSize > kMaxPageSize ||
        (pageSize & (pageSize - 1)) != 0)
      return Damaged("a page size of " + std::to_string(metaPageSize));
    if (flags & (kFixedMap | kDupSort)) return Damaged("header flags " + std::to_string(flags));
    const uint64_t lastPage = Load<uint64_t>(meta + kMetaLastPage);
    if (lastPage < 1 || lastPage >= size / pageSize)
      return Damaged("its last page lies past the end of the file");
  }
  return Status::Ok();
}

Status CheckFileStructure(MDB_env* env, MDB_txn* snapshot) {
  int fd = -1;
  MDB_stat stat{};
  if (mdb_env_get_fd(env, &fd) != 0 || mdb_env_stat(env, &stat) != 0)
    return Status::Fail(ErrorCode::Storage, "the file cannot be examined");
  const size_t pageSize = stat.ms_psize;
  struct stat file {};
  if (fstat(fd, &file) != 0) return Status::Fail(ErrorCode::Storage, "the file cannot be examined");
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
    return Damaged("a page size of " + std::to_string(pageSize));

  // The header page of the snapshot's transaction.
  std::vector<unsigned char> meta(pageSize);
  const uint64_t txnId = mdb_txn_id(snapshot);
  bool found = false;
  for (int i = 0; i < 2 && !found; ++i) {
    if (pread(fd, meta.data(), pageSize, static_cast<off_t>(i * pageSize)) != static_cast<ssize_t>(pageSize))
      return Damaged("its header pages are cut short");
    found = Load<uint32_t>(meta.data() + kMetaMagic) == kMagic &&
            Load<uint32_t>(meta.data() + kMetaVersion) == kDataVersion &&
            Load<uint64_t>(meta.data() + kMetaTxnId) == txnId;
  }
  if (!found) return Damaged("no header page of its last transaction");
  const uint64_t lastPage = Load<uint64_t>(meta.data() + kMetaLastPage);
  const uint64_t pagesInFile = static_cast<uint64_t>(file.st_size) / pageSize;
  if (lastPage < 1 || lastPage >= pagesInFile) return Damaged("its last page lies past the end of the file");

  Walker walker(fd, pageSize, lastPage);
  const Db main = DbAt(meta.data() + kMetaMainDb);
  if (main.flags != 0) return Damaged("the main database has flags " + std::to_string(main.flags));
  if (!walker.Tree(main, true, false, "main") || !walker.FreePages(DbAt(meta.data() + kMetaFreeDb)))
    return Damaged(walker.Fault());
  return Status::Ok();
}

}  // namespace qelvar::platform::docdb::detail
