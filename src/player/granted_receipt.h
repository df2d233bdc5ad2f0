#pragma once
// A store receipt whose package has been granted: the digest of the receipt
// (the signed data of a Google purchase, the whole Apple transaction) is its id,
// kept in the transaction of the grant, so that a receipt offered again (a
// purchase the game could not confirm before it closed, a store that delivers
// twice) grants nothing.

#include <cstdint>
#include <memory>
#include <string>

#include "player/record_kind.h"

namespace qelvar::player {

class GrantedReceipt {
 public:
  std::string id;  // 64 hex digits
  std::string playerId;
  std::string iapPackageDataId;
  int64_t grantedAt = 0;  // service milliseconds

  static const RecordKind& Kind();
  std::string Id() const { return id; }
};

using GrantedReceiptPtr = std::shared_ptr<GrantedReceipt>;

}  // namespace qelvar::player
