#pragma once
// The wire form of the game operations: an event's TARGET and DATA, and the
// script data of its answer, made from the operations' and results' one
// description. The game server reads events and writes answers with it; the
// remote back end writes events and reads answers.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "service/operations.h"
#include "data/fwd.h"

namespace qelvar::service::wire {

// The event TARGET of an operation; none for the operations that are not events
// (accounts, the auth list, purchases).
const char* TargetOf(const AnyOperation& operation);
// The DATA object of an operation's arguments.
nlohmann::json EventData(const AnyOperation& operation);

// Reads an event: the operation named by `target` with every member of `data`,
// each of its own type. False with the reason when the target is unknown (or not
// an event) or a member is missing or of another type.
enum class EventProblem { None, UnknownTarget, Malformed };
EventProblem ReadEvent(const std::string& target, const nlohmann::json& data, AnyOperation& operation,
                       std::string& reason);

// The script data of an answer: {"error": code} for a failure, else the
// result's members (records in their JSON record form).
nlohmann::json ScriptData(const AnyResult& result);

// Reads the script data of an answer into the result the operation expects, as
// outside input is read: a member of another type counts as missing and is
// reported in `warnings`, a number beyond its field stops at its end, and a
// non-empty text "error" is the result's error (another type: "ERROR_UNKNOW").
// Records are made with the given game data.
AnyResult ReadScriptData(const AnyOperation& operation, const nlohmann::json& scriptData,
                         const data::GameDatabase* database, std::vector<std::string>& warnings);

}  // namespace qelvar::service::wire
