/*
 * Builds throwaway item records from a stage's drops and foes for display. Both functions walk the
 * stage data in order and use a set of keys already seen to keep the first of each duplicate.
 */
#include "player/stage_preview.h"

#include <string>
#include <unordered_set>

#include "data/stage.h"

namespace qelvar::player {

std::vector<PlayerItemPtr> GetRewardItems(const data::GameDatabase* database, const data::BaseStage& stage) {
  std::vector<PlayerItemPtr> records;
  std::unordered_set<std::string> seen;
  for (const data::ItemDrop& drop : stage.rewardItems) {
    if (!drop.item || drop.item->Id().empty()) continue;
    // A later drop of the same item would give the same record at the same place.
    if (!seen.insert(drop.item->Id()).second) continue;
    records.push_back(PlayerItem::CreatePreviewItem(database, *drop.item));
  }
  return records;
}

std::vector<PlayerItemPtr> GetCharacters(const data::GameDatabase* database, const data::BaseStage& stage) {
  std::vector<PlayerItemPtr> records;
  // Only data::Stage has the foe lists read below; another BaseStage yields an empty list.
  const auto* withWaves = dynamic_cast<const data::Stage*>(&stage);
  if (!withWaves) return records;
  std::unordered_set<std::string> seen;
  auto add = [&](const data::StageFoe& foe) {
    if (!foe.character) return;
    // Level is part of the key: one character at levels 5 and 8 gives two records, but at level 5
    // in both a random set and a wave only one.
    std::string key = foe.character->Id() + "_" + std::to_string(foe.level);
    if (!seen.insert(key).second) return;
    PlayerItemPtr record = PlayerItem::CreateActorItemWithLevel(database, *foe.character, foe.level);
    record->id = std::move(key);
    records.push_back(std::move(record));
  };
  for (const data::StageRandomFoe& set : withWaves->randomFoes) {
    for (const data::StageFoe& foe : set.foes) add(foe);
  }
  for (const data::StageWave& wave : withWaves->waves) {
    // Such a wave takes its foes from the random sets, already added above.
    if (wave.useRandomFoes) continue;
    for (const data::StageFoe& foe : wave.foes) add(foe);
  }
  return records;
}

}  // namespace qelvar::player
