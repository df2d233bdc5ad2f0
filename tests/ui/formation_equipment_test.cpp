// The formation and equipment screens of the content over the local service: placing,
// swapping and emptying slots, choosing the formation, and dressing a character.

#include <gtest/gtest.h>

#include <string>

#include "screen_fixture.h"
#include "ui/ui_equipment_manager.h"
#include "ui/ui_formation_manager.h"
#include "ui/ui_item.h"

namespace qelvar::ui {
namespace {

using testing::ScreenTest;

class FormationScreen : public ScreenTest {
 protected:
  UIFormationManager& Manager() { return *Find<UIFormationManager>("Manage/Content/Formations"); }
  UIFormation& Board(std::size_t i) { return *Manager().UIFormationToggles()[i].second.uiFormation.Get(); }
  UIItem& Slot(std::size_t board, std::size_t position) {
    return *Board(board).UIFormationSlots()[position].Get();
  }
  UIItem& ListCard(const std::string& dataId) {
    return *Manager().uiCharacterList->Find(Owned(dataId)->id);
  }
  std::string Standing(const std::string& formation, int position) {
    auto slot = caches_->Formation(formation, position);
    return slot ? slot->itemId : std::string();
  }
};

TEST_F(FormationScreen, PickThenPlaceSwapsAndAPressWithNothingPickedEmpties) {
  Manager().Show();
  const std::string a = "STAGE_FORMATION_A";
  const std::string knight = Owned("KNIGHT")->id, archer = Owned("ARCHER")->id;
  ASSERT_EQ(Slot(0, 0).data->id, knight);
  // Onto a filled slot: the service swaps the two, and both boards' slots follow.
  ListCard("ARCHER").OnClick();
  EXPECT_TRUE(Board(0).guideObject->ActiveSelf());
  Slot(0, 0).OnClick();
  EXPECT_EQ(Standing(a, 0), archer);
  EXPECT_EQ(Standing(a, 1), knight);
  EXPECT_EQ(Slot(0, 0).data->id, archer);
  EXPECT_EQ(Slot(0, 1).data->id, knight);
  EXPECT_EQ(Manager().SelectedItem(), nullptr) << "the pick is used up";
  EXPECT_FALSE(Board(0).guideObject->ActiveSelf());
  // Nothing picked, an empty slot: nothing happens; a filled one is emptied and turns clear.
  Slot(0, 4).OnClick();
  EXPECT_EQ(Standing(a, 4), "");
  Slot(0, 1).OnClick();
  EXPECT_EQ(Standing(a, 1), "");
  EXPECT_TRUE(Slot(0, 1).IsEmpty());
  EXPECT_EQ(Slot(0, 1).Object().GetComponent<platform::widgets::Image>()->color.a, 0);
  EXPECT_EQ(Slot(0, 0).Object().GetComponent<platform::widgets::Image>()->color.a, 255);
}

TEST_F(FormationScreen, ATabChoosesTheFormationAndTheGuideFollowsTheBoard) {
  Manager().Show();
  ASSERT_EQ(Manager().UIFormationToggles().size(), 2u);
  EXPECT_EQ(Manager().SelectedFormationName(), "STAGE_FORMATION_A") << "the player's stored choice";
  ListCard("KNIGHT").OnClick();
  Manager().UIFormationToggles()[1].second.toggler->SetIsOn(true);
  EXPECT_EQ(Manager().SelectedFormationName(), "STAGE_FORMATION_B");
  EXPECT_EQ(StoredPlayer()->selectedFormation, "STAGE_FORMATION_B");
  EXPECT_TRUE(Board(1).IsVisible());
  EXPECT_FALSE(Board(0).IsVisible());
  EXPECT_FALSE(Manager().UIFormationToggles()[0].second.toggler->IsOn());
  EXPECT_TRUE(Board(1).guideObject->ActiveSelf()) << "the pick's guide moved to the shown board";
  EXPECT_FALSE(Board(0).guideObject->ActiveSelf());
  // The second board takes the knight; the first keeps its own.
  Slot(1, 2).OnClick();
  EXPECT_EQ(Standing("STAGE_FORMATION_B", 2), Owned("KNIGHT")->id);
  EXPECT_EQ(Standing("STAGE_FORMATION_A", 0), Owned("KNIGHT")->id);
  // Shown again later: the last tab stays on, the slots drawn from the caches.
  Manager().Hide();
  Manager().Show();
  EXPECT_EQ(Manager().SelectedFormationName(), "STAGE_FORMATION_B");
  EXPECT_EQ(Slot(1, 2).data->id, Owned("KNIGHT")->id);
}

TEST_F(FormationScreen, APlayerWithoutAStoredFormationStartsOnTheFirstAndTheServiceIsTold) {
  service_->Call(service::op::SelectFormation{.formationName = "STAGE_FORMATION_B"});
  caches_->CurrentPlayer()->selectedFormation.clear();
  Manager().Show();
  EXPECT_EQ(Manager().SelectedFormationName(), "STAGE_FORMATION_A");
  EXPECT_TRUE(Manager().UIFormationToggles()[0].second.toggler->IsOn());
  EXPECT_EQ(caches_->CurrentPlayer()->selectedFormation, "STAGE_FORMATION_A");
  EXPECT_EQ(StoredPlayer()->selectedFormation, "STAGE_FORMATION_A") << "the service was told";
}

class EquipmentScreen : public ScreenTest {
 protected:
  UIEquipmentManager& Screen() { return *Find<UIEquipmentManager>("Manage/Content/CharacterEquipment"); }
  UIItem& Weapon() {
    for (const auto& [position, slot] : Screen().UIEquipmentSlots())
      if (position == "WEAPON") return *slot.Get();
    throw std::logic_error("no weapon slot");
  }
  std::string Attributes() { return Screen().uiCharacterInfo->textAttributes->text; }
};

TEST_F(EquipmentScreen, EquipReplaceAndTakeOffUpdateTheCharacterCard) {
  const std::string staff = Give("OAK_STAFF");
  Screen().SetCharacter(Owned("KNIGHT"));
  Screen().Show();
  ASSERT_EQ(Screen().UIEquipmentSlots().size(), 3u);
  const std::string bare = Attributes();
  EXPECT_EQ(bare.find('+'), std::string::npos) << bare;

  Screen().uiEquipmentList->Find(Owned("IRON_SWORD")->id)->OnClick();
  Weapon().OnClick();
  EXPECT_EQ(Owned("IRON_SWORD")->equipItemId, Owned("KNIGHT")->id);
  EXPECT_EQ(Weapon().data->dataId, "IRON_SWORD");
  const std::string sword = Attributes();
  EXPECT_NE(sword.find("P.Atk: 20+"), std::string::npos) << sword;

  // Another weapon on the same slot replaces the first, which is free again.
  Screen().uiEquipmentList->Find(staff)->OnClick();
  Weapon().OnClick();
  EXPECT_EQ(Weapon().data->dataId, "OAK_STAFF");
  EXPECT_EQ(Owned("IRON_SWORD")->equipItemId, "");
  EXPECT_NE(Attributes(), sword);

  // Nothing picked: the worn piece comes off and the card shows no bonus.
  Weapon().OnClick();
  EXPECT_TRUE(Weapon().IsEmpty());
  EXPECT_EQ(caches_->items.Find(staff)->equipItemId, "");
  EXPECT_EQ(Attributes(), bare);
  EXPECT_TRUE(shell_.errors.empty());
}

TEST_F(EquipmentScreen, ARefusedPieceShowsTheErrorAndWithoutACharacterSlotsDoNothing) {
  Screen().SetCharacter(Owned("KNIGHT"));
  Screen().Show();
  // Armor does not go on the weapon slot: the service says so.
  Screen().uiEquipmentList->Find(Owned("LEATHER_ARMOR")->id)->OnClick();
  Weapon().OnClick();
  EXPECT_EQ(shell_.errors.size(), 1u);
  EXPECT_TRUE(Weapon().IsEmpty());
  EXPECT_EQ(Screen().SelectedItem(), nullptr);

  Screen().Hide();
  Screen().SetCharacter(nullptr);
  Screen().Show();
  Screen().uiEquipmentList->Find(Owned("IRON_SWORD")->id)->OnClick();
  Weapon().OnClick();
  EXPECT_EQ(Owned("IRON_SWORD")->equipItemId, "");
  EXPECT_EQ(shell_.errors.size(), 1u) << "nothing was sent";
}

}  // namespace
}  // namespace qelvar::ui
