// The item card, the item lists and the item screens of the content, on a signed-in guest
// of the local service: which actions a card offers, the filters and the eleven orders,
// and previews that must equal what the service then does.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/base_item.h"
#include "player/player_item_sort.h"
#include "screen_fixture.h"
#include "ui/ui_currency.h"
#include "ui/ui_item.h"
#include "ui/ui_item_selection.h"
#include "ui/ui_item_sort.h"

namespace qelvar::ui {
namespace {

using player::PlayerItemPtr;
using testing::ScreenTest;

constexpr const char* kContent = "Manage/Content";
std::string At(const std::string& path) { return std::string(kContent) + "/" + path; }

class ItemScreens : public ScreenTest {
 protected:
  UIItem& Detail() { return *Find<UIItem>(At("Characters/Detail")); }
  // Cards are looked up by item id, not by data id. A missing list and a missing card both give
  // null, so callers can check the result and try again after showing the screen.
  UIItem* CardIn(const std::string& list, const std::string& id) {
    auto* l = Find<UIItemList>(At(list));
    return l ? l->Find(id) : nullptr;
  }
  void Press(const std::string& path) {
    auto* b = Find<platform::widgets::Button>(path);
    ASSERT_NE(b, nullptr) << path;
    b->Press();
  }
  // An empty character id clears the position of the selected formation. The call has no result
  // handler, so the reload is what brings the change into the caches that the card reads.
  void EmptySlot(int position) {
    service_->Call(service::op::SetFormation{.characterId = "",
                                             .formationName = caches_->CurrentPlayer()->selectedFormation,
                                             .position = position});
    Reload();
  }
  std::string Text(const std::string& path) { return Find<platform::widgets::Text>(path)->text; }
};

// ---- the card's actions

struct ButtonsCase {
  const char* what;
  // The record is made by a function so that its setup runs when the case's turn comes, on the
  // state the earlier cases left behind, and not while the table is being built.
  std::function<PlayerItemPtr()> record;
  bool levelUp, evolve, sell, equipment;
};

// All cases share one save, so their order counts: the iron sword is checked as sellable before a
// later case puts it on the knight, and the acolyte stays out of the team once its slot is
// emptied.
TEST_F(ItemScreens, TheCardOffersExactlyThePossibleActions) {
  const ButtonsCase cases[] = {
      {"a start character stands in the team: no sale",
       [this] { return Owned("KNIGHT"); }, true, false, false, true},
      {"a character out of every team can be sold",
       [this] {
         EmptySlot(2);
         return Owned("ACOLYTE");
       },
       true, false, true, true},
      {"at the highest level: no level-up, an evolve",
       [this] {
         // The given knight is looked up by its new id, because the guest already owns a start
         // knight and a search by data id could return that one.
         auto id = Give("KNIGHT", 1'000'000);
         return caches_->items.Find(id);
       },
       false, true, true, true},
      {"the last form evolves no more",
       [this] { return caches_->items.Find(Give("TEMPLAR", 10'000'000)); }, false, false, true, true},
      {"equipment has no equipment button",
       [this] { return Owned("IRON_SWORD"); }, true, false, true, false},
      {"worn equipment cannot be sold",
       [this] {
         service_->Call(service::op::EquipItem{.characterId = Owned("KNIGHT")->id,
                                                 .equipmentId = Owned("IRON_SWORD")->id,
                                                 .equipPosition = "WEAPON"});
         Reload();
         return Owned("IRON_SWORD");
       },
       true, false, false, false},
      {"an empty card offers nothing", [] { return PlayerItemPtr(); }, false, false, false, false},
  };
  for (const auto& c : cases) {
    UIItem& card = Detail();
    card.SetData(c.record());
    EXPECT_EQ(card.buttonLevelUp->interactable, c.levelUp) << c.what;
    EXPECT_EQ(card.buttonEvolve->interactable, c.evolve) << c.what;
    EXPECT_EQ(card.buttonSell->interactable, c.sell) << c.what;
    EXPECT_EQ(card.buttonEquipmentManage->interactable, c.equipment) << c.what;
  }
}

TEST_F(ItemScreens, TheCardShowsItsMarkersAndTheBonusOfWhatIsWorn) {
  Find<UIInventoryManager>(At("Characters"))->Show();
  UIItem& card = Detail();
  card.SetData(Owned("KNIGHT"));
  Frames(1);
  EXPECT_TRUE(card.inTeamObject->ActiveSelf()) << "no formation screen is named: the plain marker";
  // With the label present, both searches land on the same place only if the first P.Atk line ends
  // right after 20, so nothing is added yet. Once the sword is worn, the text has to contain "20+"
  // instead.
  EXPECT_EQ(card.textAttributes->text.find("P.Atk: 20\n"), card.textAttributes->text.find("P.Atk: "));
  service_->Call(service::op::EquipItem{.characterId = Owned("KNIGHT")->id, .equipmentId = Owned("IRON_SWORD")->id,
                                        .equipPosition = "WEAPON"});
  Reload();
  // The reload takes the player's items out of the cache and puts the service's list in, so the
  // card is handed the knight again instead of keeping the record from before the sword was worn.
  card.SetData(Owned("KNIGHT"));
  EXPECT_NE(card.textAttributes->text.find("P.Atk: 20+"), std::string::npos) << card.textAttributes->text;
  UIItem* sword = CardIn("Equipment/List", Owned("IRON_SWORD")->id);
  // The equipment list may hold no card for the sword until its screen has been shown, so the
  // lookup is repeated after Show.
  if (!sword) {
    Find<UIInventoryManager>(At("Equipment"))->Show();
    sword = CardIn("Equipment/List", Owned("IRON_SWORD")->id);
  }
  ASSERT_NE(sword, nullptr);
  Frames(1);
  EXPECT_TRUE(sword->equippedObject->ActiveSelf());
  EXPECT_FALSE(sword->inTeamObject->ActiveSelf());
}

// ---- filters and orders

TEST_F(ItemScreens, TheFilterPassesOneKindAndOneCategory) {
  struct Case {
    const char* what;
    UIItemListFilterSetting setting;
    std::vector<std::string> passes;
  };
  const Case cases[] = {
      {"characters", {true, false, ""}, {"KNIGHT", "ARCHER", "ACOLYTE"}},
      {"equipment", {false, true, ""}, {"IRON_SWORD", "LEATHER_ARMOR"}},
      {"one category of characters", {true, false, "ranger"}, {"ARCHER"}},
      {"a category of the other kind passes nothing", {false, true, "ranger"}, {}},
      {"both kinds at once pass nothing", {true, true, ""}, {}},
      {"neither kind passes only what is neither", {false, false, ""}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> passed;
    for (const auto& item : caches_->items.Values())
      if (UIItemListFilter::Filter(item.get(), c.setting)) passed.push_back(item->dataId);
    std::sort(passed.begin(), passed.end());
    auto expected = c.passes;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(passed, expected) << c.what;
  }
  // A null item is refused even under a setting that passes every character.
  EXPECT_FALSE(UIItemListFilter::Filter(nullptr, {true, false, ""}));
}

TEST_F(ItemScreens, TheSortButtonStepsThroughTheElevenOrdersOfTheItemSorting) {
  // Characters of several levels, some in the team, so that the orders differ.
  Give("ROGUE", 500);
  Give("APPRENTICE", 80);
  Give("SORCERER", 2000);
  auto& inventory = *Find<UIInventoryManager>(At("Characters"));
  auto& controls = *Find<UIItemListControls>(At("Characters/Controls"));
  inventory.Show();
  // The loop runs one step past the last order. With eleven orders, step 11 gives 11 % 11 = 0,
  // which checks that the button wraps round to the first order.
  for (int step = 0; step <= kItemSortKinds; ++step) {
    const auto kind = static_cast<ItemSortKind>(step % kItemSortKinds);
    EXPECT_EQ(inventory.SortKind(), kind) << "step " << step;
    std::vector<PlayerItemPtr> shown;
    for (const auto& [id, card] : inventory.uiItemList->UIEntries()) shown.push_back(card.Get()->data);
    // Three start characters and the three given above make six.
    ASSERT_EQ(shown.size(), 6u);
    // Every neighbour pair is in the order's order (two items with equal keys keep theirs).
    for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
      // Each pair is sorted on its own by the function under the button's order. If the left item
      // stays in front for every pair, the whole list is in order, and ties cannot fail the check
      // as they would against a separately sorted full list.
      std::vector<PlayerItemPtr> pair{shown[i], shown[i + 1]};
      SortItems(kind, pair, *caches_);
      EXPECT_EQ(pair.front(), shown[i]) << "step " << step << " row " << i;
    }
    Frames(1);
    EXPECT_EQ(controls.textSort->text,
              "Sort: " + i18n::LanguageManager::GetText(SortTitleKey(kind)));
    controls.NextSort();
  }
}

TEST_F(ItemScreens, TheClassButtonStepsThroughTheCategoriesOfTheShownKind) {
  auto& inventory = *Find<UIInventoryManager>(At("Characters"));
  auto& controls = *Find<UIItemListControls>(At("Characters/Controls"));
  inventory.Show();
  // The five categories come from what the item kind can have and not from what the guest owns:
  // mage and rogue are listed although only a knight, an archer and an acolyte are there.
  const auto categories = controls.Categories();
  EXPECT_EQ(categories, (std::vector<std::string>{"warrior", "ranger", "healer", "mage", "rogue"}));
  controls.NextCategory();
  EXPECT_EQ(inventory.FilterSetting().category, "warrior");
  ASSERT_EQ(inventory.uiItemList->Count(), 1u);
  // An entry's first part is the item's id, so the data id has to be fetched from the cache.
  EXPECT_EQ(caches_->items.Find(inventory.uiItemList->UIEntries().front().first)->dataId, "KNIGHT");
  // One step has already led to "warrior". These four more reach "rogue", the fifth category, and
  // the single step after the loop goes past the end to the empty category, which shows all three
  // characters again.
  for (std::size_t i = 1; i < categories.size(); ++i) controls.NextCategory();
  controls.NextCategory();
  EXPECT_EQ(inventory.FilterSetting().category, "") << "after the last category: all again";
  EXPECT_EQ(inventory.uiItemList->Count(), 3u);
}

// ---- previews against the service

TEST_F(ItemScreens, TheLevelUpPreviewIsWhatTheServiceDoes) {
  Give("ARCHER", 300);
  Give("ROGUE");
  // This pointer keeps the knight as it was before the press. The checks at the end add to its old
  // exp and use its old price per unit, so it must not be fetched again after the level-up.
  const PlayerItemPtr knight = Owned("KNIGHT");
  auto& screen = *Find<UIItemLevelUp>(At("LevelUp"));
  screen.SetItem(knight);
  screen.Show();
  // Only free characters are offered: not the knight, not the team.
  std::vector<std::string> offered;
  for (const auto& [id, card] : screen.uiAvailableItemList->UIEntries()) offered.push_back(card.Get()->data->dataId);
  std::sort(offered.begin(), offered.end());
  EXPECT_EQ(offered, (std::vector<std::string>{"ARCHER", "ROGUE"}));
  int64_t exp = 0;
  // Clicking a card picks it as material. The expected exp is summed from the same cards, so it
  // holds whatever a single rogue or archer is worth.
  for (const auto& [id, handle] : screen.uiAvailableItemList->UIEntries()) {
    handle.Get()->OnClick();
    exp += handle.Get()->data->RewardExp();
  }
  EXPECT_EQ(screen.totalGainedExp, exp);
  EXPECT_EQ(screen.totalLevelUpPrice, 2 * knight->LevelUpPrice()) << "the target's price per unit";
  // The preview level is read before the press, because a successful level-up starts the preview
  // again and the predicted value would be lost.
  const int32_t previewLevel = screen.uiAfterInfo->data->Level();
  const int32_t gold = Gold();
  Press(At("LevelUp/Side/LevelUp"));
  EXPECT_TRUE(shell_.errors.empty());
  EXPECT_EQ(Owned("KNIGHT")->exp, knight->exp + exp);
  EXPECT_EQ(Owned("KNIGHT")->Level(), previewLevel);
  EXPECT_EQ(Gold(), gold - 2 * knight->LevelUpPrice());
  EXPECT_EQ(Owned("ROGUE"), nullptr);
  // Both free characters were used up and the others still stand in the team, so nothing is left
  // to offer.
  EXPECT_EQ(screen.uiAvailableItemList->Count(), 0u);
  EXPECT_EQ(screen.totalLevelUpPrice, 0) << "the preview starts again";
}

TEST_F(ItemScreens, WithoutEnoughGoldTheLevelUpWarnsSendsNothingAndKeepsThePicks) {
  const std::string rogue = Give("ROGUE");
  // Only the cached amount is set to zero while the save keeps its own, so the warning has to come
  // from the amount the client knows.
  caches_->SoftCurrency()->amount = 0;
  auto& screen = *Find<UIItemLevelUp>(At("LevelUp"));
  screen.SetItem(Owned("KNIGHT"));
  screen.Show();
  screen.uiAvailableItemList->Find(rogue)->OnClick();
  Press(At("LevelUp/Side/LevelUp"));
  EXPECT_EQ(shell_.errors, std::vector<std::string>{"ERROR_NOT_ENOUGH_SOFT_CURRENCY"});
  // The lists are fetched from the save again, since the cache alone could not show whether the
  // rogue had been used up there.
  Reload();
  EXPECT_NE(caches_->items.Find(rogue), nullptr) << "nothing was sent";
  EXPECT_EQ(Owned("KNIGHT")->exp, 0);
  EXPECT_TRUE(screen.uiAvailableItemList->Find(rogue)->Selected());
}

TEST_F(ItemScreens, TheEvolvePicksItsMaterialsAndShowsOnlyTheNewRequirementAfter) {
  const std::string inTeam = Owned("KNIGHT")->id;
  // This knight has the exp of the highest level, which an evolve needs. With the start knight and
  // the two spares below there are four knights in all, and the test tells them apart by id.
  const std::string target = Give("KNIGHT", 1'000'000);
  Give("KNIGHT");
  Give("KNIGHT");  // a second spare: the requirement is one, and one is picked
  SetGold(5000);
  auto& screen = *Find<UIItemEvolve>(At("Evolve"));
  // A limit is put on the evolve screen itself so that the check below can show it does not reach
  // the list of materials.
  screen.limitSelection = 1;
  screen.SetItem(caches_->items.Find(target));
  screen.Show();
  EXPECT_EQ(screen.uiAvailableItemList->limitSelection, 0) << "the evolve screen sets no limit";
  EXPECT_EQ(screen.GetSelectedItemIds().size(), 1u);
  EXPECT_EQ(screen.uiAvailableItemList->Count(), 2u) << "the two spares, not the target";
  EXPECT_EQ(screen.uiAvailableItemList->Find(inTeam), nullptr) << "the start knight stands in the team";
  // The list of requirements is keyed by data id, as one counter stands for an amount of a kind
  // and not for one owned item.
  UIItem* counter = screen.uiSelectedItemList->Find("KNIGHT");
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->textSelectedAmount->text, "1/1");
  EXPECT_EQ(screen.uiAfterInfo->data->dataId, "PALADIN");
  // The picked spare, the gold and the price are all read before the press. Afterwards the target
  // is a paladin with a price of its own, and the screen has made a new pick.
  const std::string used = screen.GetSelectedItemIds().front();
  const int32_t gold = Gold();
  const int32_t price = caches_->items.Find(target)->EvolvePrice();
  Press(At("Evolve/Side/Evolve"));
  EXPECT_TRUE(shell_.errors.empty()) << shell_.errors.front();
  EXPECT_EQ(caches_->items.Find(target)->dataId, "PALADIN");
  EXPECT_EQ(Gold(), gold - price);
  std::size_t knights = 0;
  // Each comparison adds 0 or 1. Of the four knights the target has become a paladin and one spare
  // is gone, which leaves two.
  for (const auto& item : caches_->items.Values()) knights += item->dataId == "KNIGHT";
  EXPECT_EQ(knights, 2u) << "one spare used, the start knight and the other spare kept";
  // The paladin's requirement (a paladin and two knights) replaces the knight's (one knight).
  ASSERT_EQ(screen.uiSelectedItemList->Count(), 2u);
  ASSERT_NE(screen.uiSelectedItemList->Find("PALADIN"), nullptr);
  // The evolved item keeps its exp, so it can evolve again: the one spare knight left is
  // picked for the new requirement, the used one is gone.
  EXPECT_EQ(screen.uiSelectedItemList->Find("KNIGHT")->textSelectedAmount->text, "1/2");
  ASSERT_EQ(screen.GetSelectedItemIds().size(), 1u);
  EXPECT_NE(screen.GetSelectedItemIds().front(), used);
  EXPECT_EQ(caches_->items.Find(used), nullptr);
}

TEST_F(ItemScreens, TheSellTotalIsTheGoldGainedAndTheCardPrePicksItsItem) {
  const PlayerItemPtr armor = Owned("LEATHER_ARMOR");
  const PlayerItemPtr sword = Owned("IRON_SWORD");
  auto& screen = *Find<UIItemSell>(At("Sell"));
  UIItem& card = *Find<UIItem>(At("Equipment/Detail"));
  card.SetData(armor);
  // The card's click comes before the screen is shown, so the pick has to survive the filling of
  // the list in Show. The armor is then picked already, and the sword only after a click of its
  // own.
  card.OnClickSell();
  screen.Show();
  ASSERT_NE(screen.uiAvailableItemList->Find(armor->id), nullptr);
  EXPECT_TRUE(screen.uiAvailableItemList->Find(armor->id)->Selected());
  EXPECT_FALSE(screen.uiAvailableItemList->Find(sword->id)->Selected());
  screen.uiAvailableItemList->Find(sword->id)->OnClick();
  EXPECT_EQ(screen.totalSellPrice, armor->SellPrice() + sword->SellPrice());
  EXPECT_EQ(Text(At("Sell/Side/Total/Amount")), std::to_string(screen.totalSellPrice));
  // The total is copied before the press because the sale sets the screen's own total back to 0.
  const int32_t gold = Gold(), total = screen.totalSellPrice;
  Press(At("Sell/Side/Sell"));
  EXPECT_EQ(Gold(), gold + total);
  EXPECT_EQ(Owned("LEATHER_ARMOR"), nullptr);
  EXPECT_EQ(screen.uiAvailableItemList->Count(), 0u);
  EXPECT_EQ(screen.totalSellPrice, 0);
}

TEST_F(ItemScreens, TheSellScreenDoesNotOfferWhatCannotBeSold) {
  auto& screen = *Find<UIItemSell>(At("Sell"));
  UIItem& card = *Find<UIItem>(At("Characters/Detail"));
  card.SetData(Owned("KNIGHT"));
  // The handler is called directly, which also works for a knight whose sell button is disabled.
  // It turns the screen to characters, and the list then leaves out the ones in the team.
  card.OnClickSell();
  screen.Show();
  EXPECT_TRUE(screen.filterSetting.showCharacter) << "the card's kind is listed";
  EXPECT_EQ(screen.uiAvailableItemList->Count(), 0u) << "every character stands in the team";
  EXPECT_EQ(screen.totalSellPrice, 0);
  EXPECT_FALSE(screen.sellButton->interactable);
}

TEST_F(ItemScreens, TheInventoryAlwaysHasOneCardPickedAndAnEmptyOneHidesTheDetail) {
  auto& inventory = *Find<UIInventoryManager>(At("Characters"));
  inventory.Show();
  ASSERT_EQ(inventory.uiItemList->Count(), 3u);
  // Showing the inventory picks the first card without a click, and the detail card shares that
  // card's record.
  UIItem* first = inventory.uiItemList->UIEntries().front().second.Get();
  EXPECT_TRUE(first->Selected());
  EXPECT_EQ(Detail().data, first->data);
  first->OnClick();  // pressing the picked card again keeps it picked
  EXPECT_TRUE(first->Selected());
  // The second card is fetched by position, and clicking it has to release the first, so that
  // exactly one stays picked and the detail follows it.
  UIItem* second = inventory.uiItemList->UIEntries()[1].second.Get();
  second->OnClick();
  EXPECT_TRUE(second->Selected());
  EXPECT_FALSE(first->Selected());
  EXPECT_EQ(Detail().data, second->data);
  inventory.Hide();
  // The characters are removed from the cache alone and the save still has them, so a Reload here
  // would bring them back. Hiding first and showing again makes the screen fill its list from the
  // emptied cache.
  caches_->items.RemoveIf([](const player::PlayerItem& i) { return i.CharacterData() != nullptr; });
  inventory.Show();
  EXPECT_EQ(inventory.uiItemList->Count(), 0u);
  EXPECT_FALSE(Detail().IsVisible());
}

}  // namespace
}  // namespace qelvar::ui
