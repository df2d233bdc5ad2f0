/*
 * Checks the item and character lists that a stage preview shows. Each test builds a stage in the
 * fixture's db, passes it to a preview function and compares the returned ids, where order matters
 * as much as content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/stage.h"
#include "player/stage_preview.h"
#include "player_fixture.h"

namespace qelvar::player {
namespace {

using testing::PlayerFixture;

std::vector<std::string> Ids(const std::vector<PlayerItemPtr>& items) {
  std::vector<std::string> ids;
  for (const PlayerItemPtr& item : items) ids.push_back(item->id);
  return ids;
}

TEST_F(PlayerFixture, RewardItemsOncePerItemInOrderOfFirstDrop) {
  data::CharacterItem& dropOnly = db.Make<data::CharacterItem>();
  dropOnly.id = "DROP_ONLY";  // not in Items
  data::Stage& stage = db.Make<data::Stage>();
  // The two sword drops merge into one entry with amount 1, not 3 or 4, and the null item is
  // skipped although its chance is 1.0.
  stage.rewardItems = {
      {{&sword, 3}, 0.5f}, {{nullptr, 1}, 1.0f}, {{&dropOnly, 1}, 0.1f}, {{&sword, 1}, 1.0f}};

  const std::vector<PlayerItemPtr> rewards = GetRewardItems(&db, stage);
  ASSERT_EQ(Ids(rewards), (std::vector<std::string>{"SWORD", "DROP_ONLY"}));
  EXPECT_EQ(rewards[0]->dataId, "SWORD");
  EXPECT_EQ(rewards[0]->amount, 1);
  EXPECT_EQ(rewards[1]->ItemData(), &dropOnly) << "a drop-only item still shows its definition";
}

TEST_F(PlayerFixture, StageCharactersOncePerCharacterAndLevel) {
  data::CharacterItem& goblin = db.Make<data::CharacterItem>();
  goblin.id = "GOBLIN";
  goblin.itemTier = &tier;
  data::Stage& stage = db.Make<data::Stage>();
  stage.randomFoes = {{{{&goblin, 5}, {nullptr, 9}}, 1}, {{{&goblin, 7}}, 1}};
  stage.waves = {{false, {{&goblin, 5}, {&hero, 2}}},
                 {true, {{&hero, 9}}},  // drawn from the sets: not listed itself
                 {false, {{nullptr, 1}, {&goblin, 7}}}};

  const std::vector<PlayerItemPtr> foes = GetCharacters(&db, stage);
  // Sets come before waves, and repeats of goblin 5 and 7 add nothing. The id keeps the requested
  // level, so GOBLIN_7 stays apart from GOBLIN_5 although both end up at level 5.
  ASSERT_EQ(Ids(foes), (std::vector<std::string>{"GOBLIN_5", "GOBLIN_7", "HERO_2"}));
  EXPECT_EQ(foes[0]->Level(), 5);
  EXPECT_EQ(foes[1]->Level(), 5) << "level 7 is capped at the tier's highest level";
  EXPECT_EQ(foes[2]->Level(), 2);
  EXPECT_EQ(foes[0]->CharacterData(), &goblin);

  data::BaseStage& plain = db.Make<data::BaseStage>();
  EXPECT_TRUE(GetCharacters(&db, plain).empty());
}

}  // namespace
}  // namespace qelvar::player
