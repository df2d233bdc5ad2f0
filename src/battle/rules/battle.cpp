/*
 * Runs the turn-based fight between two linked sides: it fills formations, brings in the stage's
 * waves, picks who acts next and judges the result. A driver places the party, calls NextWave,
 * then repeats NewTurn, an action and NotifyEndAction until CheckOutcome reports something other
 * than the next turn. Sides hold plain pointers, while characters_ owns every entity until the
 * battle ends, so leaving a side never frees a character. Changes reach the outside through
 * Notify.
 */
#include "battle/rules/battle.h"

#include <algorithm>
#include <limits>

#include "data/base_item.h"
#include "data/game_database.h"
#include "data/skill.h"
#include "data/stage.h"
#include "platform/core/log.h"
#include "util/pure/numeric.h"

namespace qelvar::battle {

// Position is a slot number, not an index into Characters: an empty slot leaves no entry, so the
// list has to be searched.
BaseCharacterEntity* BattleSide::At(int32_t position) const {
  for (BaseCharacterEntity* c : Characters)
    if (c->Position == position) return c;
  return nullptr;
}

// An empty side counts as having nobody alive, which CheckOutcome relies on when a side has no
// characters.
bool BattleSide::IsAnyCharacterAlive() const {
  return std::any_of(Characters.begin(), Characters.end(),
                     [](const BaseCharacterEntity* c) { return c->IsAlive(); });
}

int32_t BattleSide::CountDeadCharacters() const {
  return static_cast<int32_t>(std::count_if(Characters.begin(), Characters.end(),
                                            [](const BaseCharacterEntity* c) { return !c->IsAlive(); }));
}

void BattleSide::Revive() {
  for (BaseCharacterEntity* c : Characters) c->Revive();
}

void BattleSide::SetCharactersSelectable(bool value) {
  for (BaseCharacterEntity* c : Characters) c->selectable = value;
}

// random_ reads the seed from the member settings_, which is ready by then because the class
// declares it first. Negative slot counts become 0, so later casts to size_t cannot wrap.
Battle::Battle(BattleSettings settings) : settings_(std::move(settings)), random_(settings_.seed) {
  playerFormation.isPlayerFormation = true;
  playerFormation.slotCount = std::max(0, settings_.playerSlots);
  playerFormation.hasHelperSlot = settings_.playerHelperSlot;
  playerFormation.foeFormation = &foeFormation;
  foeFormation.isPlayerFormation = false;
  foeFormation.slotCount = std::max(0, settings_.foeSlots);
  foeFormation.foeFormation = &playerFormation;
}

Battle::~Battle() {
  // Buffs point at their givers: end them all before any character goes.
  for (auto& c : characters_) c->Buffs.clear();
}

int32_t Battle::MaxWave() const {
  return settings_.stage ? static_cast<int32_t>(settings_.stage->waves.size()) : 0;
}

// Shared by normal and helper slots; callers check the position first. The entity gets its side,
// slot and item before any listener hears of it.
BaseCharacterEntity* Battle::Place(BattleSide& side, int32_t position, const player::PlayerItemPtr& item) {
  if (!item) return nullptr;
  const data::CharacterItem* character = item->CharacterData();
  if (!character) return nullptr;
  if (character->model.empty()) {
    platform::core::LogWarning("Character's model is empty, this MUST be set");
    return nullptr;
  }
  auto entity = std::make_unique<BaseCharacterEntity>(*this);
  BaseCharacterEntity* placed = entity.get();
  // characters_ takes ownership here, so a character replaced below stays valid for buffs and
  // targets that still point at it.
  characters_.push_back(std::move(entity));
  placed->Formation = &side;
  placed->Position = position;
  placed->SetItem(item);
  // A taken slot is overwritten in place, which keeps its rank in the list; that rank decides ties
  // in NewTurn. Listeners hear the removal before the placement.
  auto existing = std::find_if(side.Characters.begin(), side.Characters.end(),
                               [&](const BaseCharacterEntity* c) { return c->Position == position; });
  if (existing != side.Characters.end()) {
    BaseCharacterEntity* old = *existing;
    *existing = placed;
    Notify([&](BattleListener& l) { l.OnCharacterRemoved(*old); });
  } else {
    side.Characters.push_back(placed);
  }
  Notify([&](BattleListener& l) { l.OnCharacterPlaced(*placed); });
  return placed;
}

BaseCharacterEntity* Battle::SetCharacter(BattleSide& side, int32_t position,
                                          const player::PlayerItemPtr& item) {
  if (position < 0 || position >= side.slotCount) return nullptr;
  return Place(side, position, item);
}

// The helper stands one past the normal slots, at position 5 when there are 5 slots, a position
// SetCharacter refuses.
BaseCharacterEntity* Battle::SetHelperCharacter(BattleSide& side, const player::PlayerItemPtr& item) {
  if (!side.hasHelperSlot) return nullptr;
  return Place(side, side.slotCount, item);
}

// Each index becomes the slot number, so a null item leaves a gap rather than shifting later ones.
// Items beyond slotCount are dropped.
void Battle::SetCharacters(BattleSide& side, const std::vector<player::PlayerItemPtr>& items) {
  ClearCharacters(side);
  const size_t count = std::min(items.size(), static_cast<size_t>(side.slotCount));
  for (size_t i = 0; i < count; ++i) SetCharacter(side, static_cast<int32_t>(i), items[i]);
}

void Battle::ClearCharacters(BattleSide& side) {
  // The list is emptied before anyone is told, so listeners see the side already cleared and can
  // change it without disturbing this loop.
  std::vector<BaseCharacterEntity*> removed;
  removed.swap(side.Characters);
  for (BaseCharacterEntity* c : removed) Notify([&](BattleListener& l) { l.OnCharacterRemoved(*c); });
}

void Battle::SetFormationCharacters(const std::vector<player::PlayerItemPtr>& slots,
                                    const player::Player* helper) {
  ClearCharacters(playerFormation);
  for (size_t position = 0; position < slots.size(); ++position) {
    if (!slots[position]) continue;
    if (static_cast<int32_t>(position) >= playerFormation.slotCount) {
      platform::core::LogWarning("Formation position " + std::to_string(position) +
                                 " is past the last slot; its character stays out of the battle");
      continue;
    }
    SetCharacter(playerFormation, static_cast<int32_t>(position), slots[position]);
  }
  if (!helper || helper->mainCharacter.empty() || !playerFormation.hasHelperSlot) return;
  if (!settings_.database || !settings_.database->Items.Find(helper->mainCharacter)) {
    platform::core::LogWarning("Helper's character '" + helper->mainCharacter +
                               "' is unknown; the helper stays out");
    return;
  }
  // The helper has no owned item here, so one is made for this battle from the character's data id
  // and experience.
  auto item = std::make_shared<player::PlayerItem>(settings_.database);
  item->id = "_Helper";
  item->dataId = helper->mainCharacter;
  item->exp = helper->mainCharacterExp;
  SetHelperCharacter(playerFormation, item);
}

// CurrentWave is the index of the wave to place on entry and the number of the wave on the field
// on return. With 3 waves, the third call reads index 2 and leaves 3, which equals MaxWave, so
// clearing it means Won.
bool Battle::NextWave() {
  const data::Stage* stage = settings_.stage;
  std::vector<player::PlayerItemPtr> items;
  if (stage && CurrentWave >= 0 && CurrentWave < MaxWave()) {
    const data::StageWave& wave = stage->waves[static_cast<size_t>(CurrentWave)];
    const std::vector<data::StageFoe>* foes = &wave.foes;
    // A wave marked random, or one without foes of its own, takes a random set from the stage,
    // drawn from the battle's own source so that a seed repeats it. The static empty list gives
    // foes something valid to point at when no set is found.
    if (wave.useRandomFoes || wave.foes.empty()) {
      const data::StageRandomFoe* set = stage->RandomFoes(&random_);
      static const std::vector<data::StageFoe> none;
      foes = set ? &set->foes : &none;
    }
    items.resize(foes->size());
    for (size_t i = 0; i < foes->size(); ++i) {
      const data::StageFoe& foe = (*foes)[i];
      if (!foe.character) continue;
      items[i] = player::PlayerItem::CreateActorItemWithLevel(settings_.database, *foe.character, foe.level);
      items[i]->id = "_Foe" + std::to_string(i);
    }
  }
  // This runs even with no items, so the previous wave's foes leave the field in any case.
  SetCharacters(foeFormation, items);
  foeFormation.Revive();
  CurrentWave = util::SaturatingAdd(CurrentWave, 1);
  const bool placed = !foeFormation.Characters.empty();
  if (!placed) platform::core::LogError("Missing Foes Data");
  Notify([&](BattleListener& l) { l.OnWaveStarted(CurrentWave); });
  return placed;
}

// Each living character gains its speed, and the highest count acts, then restarts from 0 on the
// next call. With speeds 30 and 20 the counts go 30/20 (first acts), 30/40 (second acts), 60/20
// (first acts). Returns null when nobody is alive.
BaseCharacterEntity* Battle::NewTurn() {
  if (ActiveCharacter) ActiveCharacter->currentTimeCount = 0;
  BaseCharacterEntity* best = nullptr;
  int32_t bestCount = std::numeric_limits<int32_t>::min();
  auto consider = [&](BaseCharacterEntity* c) {
    if (!c->IsAlive()) {
      c->currentTimeCount = 0;
      return;
    }
    c->currentTimeCount = util::SaturatingAdd(c->currentTimeCount, c->TurnSpeed());
    // The strict comparison lets the earlier character win a tie, and the player side is
    // considered first.
    if (c->currentTimeCount > bestCount) {
      best = c;
      bestCount = c->currentTimeCount;
    }
  };
  for (BaseCharacterEntity* c : playerFormation.Characters) consider(c);
  for (BaseCharacterEntity* c : foeFormation.Characters) consider(c);
  ActiveCharacter = best;
  if (!best) return nullptr;
  ++TurnCount;
  Notify([&](BattleListener& l) { l.OnTurnStarted(*best); });
  // Upkeep can kill the character through poison, yet it is still returned, so the caller must
  // check IsAlive before letting it act.
  best->DecreaseBuffsTurn();
  best->DecreaseSkillsTurn();
  best->ResetStates();
  return best;
}

BattleOutcome Battle::CheckOutcome() const {
  // The party is checked first, so a fight in which both sides are dead is Lost.
  if (!playerFormation.IsAnyCharacterAlive()) return BattleOutcome::Lost;
  if (foeFormation.IsAnyCharacterAlive()) return BattleOutcome::NextTurn;
  return CurrentWave < MaxWave() ? BattleOutcome::WaveCleared : BattleOutcome::Won;
}

std::optional<BattleOutcome> Battle::NotifyEndAction(BaseCharacterEntity& character) {
  // Only the character whose turn it is can end it; a late or repeated call for another one
  // changes nothing.
  if (&character != ActiveCharacter) return std::nullopt;
  const BattleOutcome outcome = CheckOutcome();
  // On NextTurn the pointer stays, because NewTurn needs it to reset that character's count.
  if (outcome != BattleOutcome::NextTurn) ActiveCharacter = nullptr;
  return outcome;
}

// The result includes the character itself while it lives.
std::vector<BaseCharacterEntity*> Battle::GetAllies(const BaseCharacterEntity& character) const {
  std::vector<BaseCharacterEntity*> out;
  if (!character.Formation) return out;
  for (BaseCharacterEntity* c : character.Formation->Characters)
    if (c->IsAlive()) out.push_back(c);
  return out;
}

std::vector<BaseCharacterEntity*> Battle::GetFoes(const BaseCharacterEntity& character) const {
  std::vector<BaseCharacterEntity*> out;
  if (!character.Formation || !character.Formation->foeFormation) return out;
  for (BaseCharacterEntity* c : character.Formation->foeFormation->Characters)
    if (c->IsAlive()) out.push_back(c);
  return out;
}

BaseCharacterEntity* Battle::PickRandom(const std::vector<BaseCharacterEntity*>& list) {
  // An empty list takes no random draw, so the sequence of later draws is not shifted.
  if (list.empty()) return nullptr;
  const int32_t count = static_cast<int32_t>(std::min<size_t>(list.size(), util::kInt32Max));
  return list[static_cast<size_t>(random_.Range(0, count))];
}

// Marks are cleared on both sides first, so none remain from an earlier choice. Sides are relative
// to the character: for a foe, Ally means the foe side. Without a skill definition the enemies are
// marked, as for a normal attack.
void Battle::ShowTargetScopes(BaseCharacterEntity& character) {
  playerFormation.SetCharactersSelectable(false);
  foeFormation.SetCharactersSelectable(false);
  BattleSide* allies = character.Formation;
  BattleSide* enemies = allies ? allies->foeFormation : nullptr;
  const CharacterSkill* skill = character.SelectedSkill();
  const data::Skill* definition = skill ? skill->CastedSkill() : nullptr;
  if (!definition) {
    if (enemies) enemies->SetCharactersSelectable(true);
  } else {
    switch (definition->usageScope) {
      case data::SkillUsageScope::Self:
        character.selectable = true;
        break;
      case data::SkillUsageScope::Ally:
        if (allies) allies->SetCharactersSelectable(true);
        break;
      case data::SkillUsageScope::Enemy:
        if (enemies) enemies->SetCharactersSelectable(true);
        break;
      case data::SkillUsageScope::All:
        if (allies) allies->SetCharactersSelectable(true);
        if (enemies) enemies->SetCharactersSelectable(true);
        break;
    }
  }
  Notify([&](BattleListener& l) { l.OnShowTargets(character); });
}

}  // namespace qelvar::battle
