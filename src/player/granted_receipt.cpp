/*
 * Describes the receipt record as a static field table, built on the first call and shared by
 * later ones.
 */
#include "player/granted_receipt.h"

namespace qelvar::player {

const RecordKind& GrantedReceipt::Kind() {
  // Every field is kStored alone, which keeps the receipt off the wire.
  static const FieldDescriptor fields[] = {
      Field<&GrantedReceipt::id>("id", "Id", kStored),
      Field<&GrantedReceipt::playerId>("playerId", "PlayerId", kStored),
      Field<&GrantedReceipt::iapPackageDataId>("iapPackageDataId", "IapPackageDataId", kStored),
      Field<&GrantedReceipt::grantedAt>("grantedAt", "GrantedAt", kStored),
  };
  static const RecordKind kind{"grantedReceipt", fields};
  return kind;
}

}  // namespace qelvar::player
