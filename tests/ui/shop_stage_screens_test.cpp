// The stage, loot-box and package screens over the real local service: what a start and an
// opening charge, the odds page's figures, and the presses that must do nothing.

#include <algorithm>
#include <numeric>
#include <vector>

#include "data/game_database.h"
#include "player/stage_preview.h"
#include "screen_fixture.h"
#include "ui/ui_item.h"
#include "ui/ui_shop.h"
#include "ui/ui_stage.h"

namespace qelvar::ui::testing {
namespace {

// Shares are whole hundredths of a percent, so 10000 stands for 100%. Checking the sum and each
// row together matters: rounding each share by itself could meet the second check and still miss
// the sum.
TEST(LootBoxOddsPage, EveryPackOfEverySampleBoxAddsUpTo100AndFollowsTheWeights) {
  auto loaded = data::LoadContent(QELVAR_CONTENT_DIR);
  ASSERT_TRUE(loaded.ok());
  ASSERT_FALSE(loaded.database->lootBoxes.empty());
  for (const data::LootBox* box : loaded.database->lootBoxes) {
    const LootBoxOdds odds = OddsOf(*box);
    int64_t total = 0, weights = 0;
    // Negative weights count as 0, as they do in the odds, so the sum here is the same divisor.
    for (const auto& reward : box->lootboxRewards) weights += std::max(0, reward.randomWeight);
    for (const auto& row : odds.rows) {
      total += row.hundredths;
      // Within the last shown hundredth of the weight's share.
      EXPECT_NEAR(static_cast<double>(row.hundredths), 10000.0 * row.reward->randomWeight / weights, 1.0)
          << box->Id() << " " << row.reward->Id();
    }
    EXPECT_EQ(total, 10000) << box->Id();
  }
}

struct OddsCase {
  const char* what;
  std::vector<int32_t> weights;
  std::vector<int64_t> hundredths;
};
class OddsOfWeights : public ::testing::TestWithParam<OddsCase> {};
TEST_P(OddsOfWeights, Shown) {
  data::LootBox box;
  for (int32_t w : GetParam().weights) box.lootboxRewards.push_back({.rewardItem = {}, .randomWeight = w});
  std::vector<int64_t> shown;
  for (const auto& row : OddsOf(box).rows) shown.push_back(row.hundredths);
  EXPECT_EQ(shown, GetParam().hundredths) << GetParam().what;
}
// For three equal weights each share is 10000 / 3, cut to 3333. That makes 9999, and the missing
// hundredth goes to the first row. For 3, 0, -2 and 1 only 3 and 1 count, so the shares are 3/4
// and 1/4, and two rows remain of four rewards.
INSTANTIATE_TEST_SUITE_P(Edges, OddsOfWeights, ::testing::Values(
    OddsCase{"thirds: the left-over hundredth goes to the first", {1, 1, 1}, {3334, 3333, 3333}},
    OddsCase{"a zero or negative weight is never drawn, so not listed", {3, 0, -2, 1}, {7500, 2500}},
    OddsCase{"no weight at all: nothing to show", {0, 0}, {}},
    OddsCase{"one reward is certain", {7}, {10000}}));

TEST(LootBoxPacks, AnIndexPastEitherEndOpensTheFirstPack) {
  data::LootBox box;
  box.lootboxPacks = {{.openAmount = 1, .price = 10}, {.openAmount = 5, .price = 40}};
  for (int32_t index : {5, -1, 0}) {
    // -9 is neither a valid index nor one of the tested ones, so a 0 afterwards proves that PackAt
    // wrote the index it really used. The parameter can be left out, as the call after the loop
    // does.
    int32_t resolved = -9;
    ASSERT_NE(PackAt(box, index, &resolved), nullptr);
    EXPECT_EQ(resolved, 0) << index;
  }
  EXPECT_EQ(PackAt(box, 1)->price, 40);
  box.lootboxPacks.clear();
  EXPECT_EQ(PackAt(box, 0), nullptr);
}

class ShopAndStageScreens : public ScreenTest {
 protected:
  int32_t Gold() { return caches_->SoftCurrency() ? caches_->SoftCurrency()->amount : -1; }
  size_t Items() { return caches_->items.Values().size(); }
  // The offered boxes are set before Show, because the list is filled from what the shell offers
  // at that time. The result is null if the list has no such card, so callers check it.
  UILootBox* Bronze() {
    shell_.lootBoxes = {"BRONZE_CHEST", "GEM_CHEST"};
    auto* shop = Find<UILootBoxManager>("Manage/Content/Shop");
    shop->Show();
    Frames(2);
    return shop->uiLootBoxList->Find("BRONZE_CHEST");
  }
};

TEST_F(ShopAndStageScreens, OpeningAPackChargesItsPriceOnceAndAddsTheDrawnItems) {
  // 1000 pays for exactly two openings at 500. The third press then meets a balance of 0 and has
  // to be stopped by the warning, with the item count still at two more than before.
  SetGold(1000);
  UILootBox* box = Bronze();
  ASSERT_NE(box, nullptr);
  const size_t before = Items();
  box->OnClickOpen(0);
  EXPECT_EQ(Gold(), 500) << "pack 0 costs 500";
  EXPECT_EQ(Items(), before + 1);
  box->OnClickOpen(7);  // past the last pack: pack 0 again
  EXPECT_EQ(Gold(), 0);
  box->OnClickOpen(0);
  EXPECT_EQ(Gold(), 0) << "not enough gold: nothing is sent";
  EXPECT_EQ(shell_.errors.back(), "ERROR_NOT_ENOUGH_SOFT_CURRENCY");
  EXPECT_EQ(Items(), before + 2);
}

TEST_F(ShopAndStageScreens, TheOddsPageListsEachRewardOncePerPack) {
  UILootBox* box = Bronze();
  ASSERT_NE(box, nullptr);
  auto* page = Find<UILootBoxOdds>("Manage/Content/Shop/Odds");
  page->ShowOdds(*box->data);
  const auto lines = page->ShownLines();
  ASSERT_EQ(lines.size(), box->data->lootboxRewards.size());
  for (const auto& line : lines) {
    // Three entries mean the title and two packs. Both figures are equal because the weights
    // belong to the box and not to the pack, so a larger pack does not change the odds of a single
    // draw.
    ASSERT_EQ(line.size(), 3u) << "a title and one figure per pack";
    EXPECT_EQ(line[1], line[2]);
  }
  EXPECT_EQ(lines[0][0], "Knight");
  // This is 834 hundredths, written with two decimals.
  EXPECT_EQ(lines[0][1], "8.34%");
}

TEST_F(ShopAndStageScreens, APackageWithoutAStoreTellsThePlayerAndBuysNothing) {
  shell_.packages = {"qelvar.gems_small"};
  auto* shop = Find<UIIapPackageManager>("Manage/Content/Shop/Packages");
  shop->Show();
  Frames(2);
  UIIapPackage* card = shop->uiIapPackageList->Find("qelvar.gems_small");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(shop->uiIapPackageList->Count(), 1u) << "only the offered package";
  EXPECT_EQ(card->textPrice->text, "N/A");
  // The test shell notes the purchase and answers false, and the card has to turn that answer into
  // one message for the player.
  card->OnClickOpen();
  EXPECT_EQ(shell_.purchases, std::vector<std::string>{"qelvar.gems_small"});
  EXPECT_EQ(shell_.messages.size(), 1u);
}

TEST_F(ShopAndStageScreens, TheStartIsSentOnceWhilePendingAndNeverForALockedStage) {
  auto* prep = Find<UIStagePreparation>("Manage/Content/Preparation");
  const data::BaseStage* first = db_->stages.front();
  const data::BaseStage* locked = db_->stages.back();
  // The screen wants a shared pointer, but the stage belongs to the database. Sharing an empty
  // owner gives a pointer that never deletes the stage, so it is valid only as long as db_ is. If
  // the entry were not a data::Stage, the cast would give null.
  auto asStage = [](const data::BaseStage* s) {
    return std::shared_ptr<data::Stage>(std::shared_ptr<void>(), const_cast<data::Stage*>(dynamic_cast<const data::Stage*>(s)));
  };
  prep->data = asStage(locked);
  prep->OnClickStartStage();
  EXPECT_TRUE(shell_.starts.empty()) << "a locked stage does not start";
  prep->data = asStage(first);
  prep->OnClickStartStage();
  // The first start was neither refused nor answered, so it is still pending and this press must
  // not reach the shell.
  prep->OnClickStartStage();
  ASSERT_EQ(shell_.starts.size(), 1u) << "a double press starts once";
  EXPECT_EQ(shell_.starts[0].helper, nullptr) << "no helper picked";

  // A refused start lets the player press again.
  prep->Show();
  // Each refusal runs the error action at once, which ends the pending state, so both presses
  // below get through. With the one start from before that makes three.
  shell_.refuseStart = true;
  prep->OnClickStartStage();
  prep->OnClickStartStage();
  EXPECT_EQ(shell_.starts.size(), 3u);
}

TEST_F(ShopAndStageScreens, ALockedCardDisablesItsButtonAndShowsOnlyTheLockedMark) {
  auto* list = Find<UIStageList>("Manage/Content/Stages/Chapter1List");
  list->Refresh();
  Frames(1);
  UIStage* open = list->Find("STAGE_1_1");
  // The guest has cleared nothing yet, so the second stage of the chapter is still locked while
  // the first is open.
  UIStage* closed = list->Find("STAGE_1_2");
  ASSERT_TRUE(open && closed);
  EXPECT_TRUE(open->buttonPrepare->interactable);
  EXPECT_FALSE(closed->buttonPrepare->interactable);
  // Despite its name, the list is checked here as the locked mark: its first object is active on
  // the locked card and inactive on the open one.
  EXPECT_TRUE(closed->inactiveObjectsWhenUnlocked[0]->ActiveSelf());
  EXPECT_FALSE(open->inactiveObjectsWhenUnlocked[0]->ActiveSelf());
  EXPECT_EQ(list->Count(), 4u) << "chapter 1 only";
}

TEST_F(ShopAndStageScreens, AStageCardShowsItsFourStrongestFoes) {
  // The first stage with more foes than a card has room for.
  const data::BaseStage* crowded = nullptr;
  for (const data::BaseStage* s : db_->stages)
    if (player::GetCharacters(db_.get(), *s).size() > 4) {
      crowded = s;
      break;
    }
  ASSERT_NE(crowded, nullptr) << "the sample content has a stage of more than four foes";
  std::vector<int> levels;
  for (const auto& foe : player::GetCharacters(db_.get(), *crowded)) levels.push_back(foe->Level());
  // Sorting through reverse iterators puts the highest levels first, so cutting to four keeps the
  // strongest. The stage was chosen for having more than four foes, so the resize only ever
  // shortens the list and adds no zeros.
  std::sort(levels.rbegin(), levels.rend());
  levels.resize(4);

  // The part of the stage number before the dash names the chapter's list: "2-3" would lead to
  // "Chapter2List".
  const std::string chapter = crowded->stageNumber.substr(0, crowded->stageNumber.find('-'));
  auto* list = Find<UIStageList>("Manage/Content/Stages/Chapter" + chapter + "List");
  ASSERT_NE(list, nullptr);
  list->Refresh();
  Frames(1);
  UIStage* card = list->Find(crowded->Id());
  ASSERT_NE(card, nullptr);
  std::vector<int> shown;
  for (const auto& [id, handle] : card->uiEnemyItemList->UIEntries())
    if (UIItem* foe = handle.Get()) shown.push_back(foe->data->Level());
  // The shown levels are sorted in the same way, so the test fixes which foes appear but not the
  // order of their cards.
  std::sort(shown.rbegin(), shown.rend());
  EXPECT_EQ(shown, levels) << "four cards, the foes of the highest levels";
}

}  // namespace
}  // namespace qelvar::ui::testing
