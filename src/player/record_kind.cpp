/*
 * Copies records through their descriptors' getters and setters; computed ids, having no setter,
 * are skipped.
 */
#include "player/record_kind.h"

namespace qelvar::player {

void CopyFields(const RecordKind& kind, const void* from, void* to) {
  for (const FieldDescriptor& field : kind.fields) {
    if (field.set) field.set(to, field.get(from));
  }
}

}  // namespace qelvar::player
