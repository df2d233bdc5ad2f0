/*
 * Describes the credential record, whose id is computed and whose password is flagged apart from
 * the other fields.
 */
#include "player/player_auth.h"

namespace qelvar::player {

// Player "p1" with type "GUEST" gets the id "p1_GUEST".
const RecordKind& PlayerAuth::Kind() {
  static const FieldDescriptor fields[] = {
      ComputedId<PlayerAuth>(),
      Field<&PlayerAuth::playerId>("playerId", "PlayerId"),
      Field<&PlayerAuth::type>("type", "Type"),
      Field<&PlayerAuth::username>("username", "Username"),
      // The stored hash never goes on the wire.
      Field<&PlayerAuth::password>("password", "Password", kStored),
  };
  static const RecordKind kind{"playerAuth", fields};
  return kind;
}

}  // namespace qelvar::player
