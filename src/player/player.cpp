#include "player/player.h"

#include <algorithm>

#include "data/game_database.h"

namespace qelvar::player {
namespace {

std::string& CurrentPlayerIdSlot() {
  static std::string id;
  return id;
}

}  // namespace

const std::string& CurrentPlayerIdValue() {
  return CurrentPlayerIdSlot();
}

const data::LevelProgress& Player::Progress() const {
  const data::GameDatabase* database = GameDatabase();
  return levelCache_.Get(exp, database ? &database->playerExpTable : nullptr, MaxLevel());
}

int32_t Player::Level() const {
  return Progress().level;
}

int32_t Player::MaxLevel() const {
  const data::GameDatabase* database = GameDatabase();
  // A highest level below 1 would put every player above it.
  return database ? std::max(1, database->playerMaxLevel) : 1;
}

int32_t Player::CollectExp() const {
  return Progress().collectExp;
}

int32_t Player::NextExp() const {
  const data::GameDatabase* database = GameDatabase();
  return data::NeededExp(database ? &database->playerExpTable : nullptr, Level(), MaxLevel());
}

PlayerPtr Player::Clone() const {
  auto copy = std::make_shared<Player>();
  CloneTo(*this, *copy);
  copy->isFriend = isFriend;
  return copy;
}

void Player::CloneTo(const IPlayer& from, IPlayer& to) {
  to.SetId(from.Id());
  to.SetProfileName(from.ProfileName());
  to.SetLoginToken(from.LoginToken());
  to.SetExp(from.Exp());
  to.SetSelectedFormation(from.SelectedFormation());
  to.SetMainCharacter(from.MainCharacter());
  to.SetMainCharacterExp(from.MainCharacterExp());
}

const std::string& Player::CurrentPlayerId() {
  return CurrentPlayerIdSlot();
}

void Player::SetCurrentPlayerId(const std::string& playerId) {
  CurrentPlayerIdSlot() = playerId;
}

PlayerPtr Player::CurrentPlayer() {
  const std::string& playerId = CurrentPlayerIdSlot();
  if (playerId.empty()) return nullptr;
  return FindData(playerId);
}

void Player::SetCurrentPlayer(const PlayerPtr& player) {
  if (!player || player->id.empty()) {
    CurrentPlayerIdSlot().clear();
    return;
  }
  SetData(player);
  CurrentPlayerIdSlot() = player->id;
}

}  // namespace qelvar::player
