#pragma once
// The export document: the compact text of every definition the service rules
// need, collected into one JSON document that a service keeping its own copy of
// the game data reads.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/fwd.h"

namespace qelvar::data {

// "qelvar-export" documents of this version are what ExportContent writes.
inline constexpr const char* kContentExportFormat = "qelvar-export";
inline constexpr int kContentExportVersion = 1;

// One JSON object; each definition text stands on a line of its own, exactly as
// the definition's ToJson() writes it. Members, in order: format, version,
// database (playerMaxLevel, playerExpTable, revivePrice, resetItemLevelAfterEvolve),
// softCurrency, hardCurrency, stageStamina, stageFormations, items, stages,
// lootBoxes, iapPackages, startItems, startCharacters, unlockStages, fakePlayers.
std::string ExportContent(const GameDatabase& database);

// Reads an export document back into a set-up database holding what the service
// rules use: the definitions and settings the document carries (pictures, models,
// waves and battle attributes are not in it). Nothing, with the reason in `error`,
// for a document that is not a readable export of this version.
std::unique_ptr<GameDatabase> ReadContentExport(std::string_view text, std::string* error);

// The kinds that ListDefinitions knows, e.g. "items", "stages", "tiers".
std::vector<std::string> DefinitionKinds();
// Id and title of every definition of one kind, in content order; nothing for an
// unknown kind.
std::optional<std::vector<std::pair<std::string, std::string>>> ListDefinitions(const GameDatabase& database,
                                                                                std::string_view kind);

}  // namespace qelvar::data
