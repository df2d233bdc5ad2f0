#include "player/player.h"

#include <algorithm>

#include "data/game_database.h"

namespace qelvar::player {

const RecordKind& Player::Kind() {
  static const FieldDescriptor fields[] = {
      Field<&Player::id>("id", "Id"),
      Field<&Player::profileName>("profileName", "ProfileName"),
      Field<&Player::loginToken>("loginToken", "LoginToken"),
      Field<&Player::exp>("exp", "Exp"),
      Field<&Player::selectedFormation>("selectedFormation", "SelectedFormation"),
      // Helper players are made by the rules: no SQL column, but the player
      // document has always carried them.
      Field<&Player::mainCharacter>("mainCharacter", "MainCharacter", kWire | kDocument),
      Field<&Player::mainCharacterExp>("mainCharacterExp", "MainCharacterExp", kWire | kDocument),
      Field<&Player::isFriend>("isFriend", "IsFriend", kWire),
  };
  static const RecordKind kind{"player", fields};
  return kind;
}

const data::LevelProgress& Player::Progress() const {
  return levelCache_.Get(exp, database_ ? &database_->playerExpTable : nullptr, MaxLevel());
}

int32_t Player::Level() const {
  return Progress().level;
}

int32_t Player::MaxLevel() const {
  // A highest level below 1 would put every player above it.
  return database_ ? std::max(1, database_->playerMaxLevel) : 1;
}

int32_t Player::CollectExp() const {
  return Progress().collectExp;
}

int32_t Player::NextExp() const {
  return data::NeededExp(database_ ? &database_->playerExpTable : nullptr, Level(), MaxLevel());
}

PlayerPtr Player::Clone() const {
  auto copy = std::make_shared<Player>(database_);
  CopyFields(Kind(), this, copy.get());
  return copy;
}

}  // namespace qelvar::player
