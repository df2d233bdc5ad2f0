#pragma once
// The JSON record form of the wire (the remote back end, the game server):
// every field of a kind that goes on the wire, under its name. Reading is
// defensive, as for any outside input: a missing member leaves the field as it
// was, a member of the wrong type counts as missing and is reported, and a
// number beyond the field's range stops at its end.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "player/record_kind.h"

namespace qelvar::player {

nlohmann::json RecordToJson(const RecordKind& kind, const void* record);
// Problems are added as "member: what is wrong"; a value that is not an object
// fills nothing and is reported too.
void RecordFromJson(const RecordKind& kind, const nlohmann::json& json, void* record,
                    std::vector<std::string>& problems);

}  // namespace qelvar::player
