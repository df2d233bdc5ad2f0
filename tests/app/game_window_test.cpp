// The real game, offscreen, played by simulated pointer and keys only: sign in as a guest,
// name the player, work on the items, arrange the formations, sign out and in again. After
// each step the save file and the screen must agree with what was done; a picture of each
// step goes to the build folder.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/game_app.h"
#include "app/game_instance.h"
#include "app/ui_driver.h"
#include "i18n/language_manager.h"
#include "platform/core/log.h"
#include "platform/input/key_code.h"
#include "platform/scene/scene_object.h"
#include "platform/widgets/rect_transform.h"
#include "platform/widgets/widget_system.h"
#include "data/base_item.h"
#include "player/player_caches.h"
#include "game_window_fixture.h"
#include "save_file.h"
#include "service/local/password_hash.h"
#include "ui/ui_formation_manager.h"
#include "ui/ui_item.h"

namespace qelvar::app {
namespace {

namespace fs = std::filesystem;
namespace Key = platform::input::Key;
using testing::SaveFile;

using testing::At;
using testing::kContent;
using testing::GameWindow;

TEST_F(GameWindow, AGuestPlaysTheManageScreensAndComesBack) {
  platform::core::LogCapture quiet({.silenceStderr = true});
  Shot("login");

  // Guest sign-in: a new player without a name is asked for one.
  SignInAsGuest();
  ASSERT_TRUE(ui_->Shown("Shell/InputDialog/Panel"));
  EXPECT_EQ(Save().Value("SELECT profileName FROM player WHERE id = ?1", {PlayerId()}), "");
  Shot("name-dialog");

  ui_->Type("Aria");
  ui_->Key(Key::Return);
  ui_->Settle();
  ASSERT_TRUE(ui_->Shown("Manage/Header"));
  EXPECT_EQ(Save().Value("SELECT profileName FROM player WHERE id = ?1", {PlayerId()}), "Aria");
  EXPECT_EQ(ui_->TextOf("Manage/Header/Player/Name"), "Aria");
  EXPECT_EQ(ui_->TextOf("Manage/Header/Player/Level/Text"), "Level 1");
  EXPECT_EQ(Gold(), "1500");
  EXPECT_EQ(HeaderGold(), "1,500");
  EXPECT_EQ(ui_->TextOf("Manage/Header/Gems/Amount"), "50");
  EXPECT_EQ(ui_->TextOf("Manage/Header/Stamina/Amount"), "30/30");
  Shot("manage");

  // The characters, each card with its title.
  ASSERT_TRUE(ui_->Click("Manage/Menu/Characters"));
  for (const char* id : {"KNIGHT", "ARCHER", "ACOLYTE"}) {
    ui::UIItem* card = ui_->Card(At("Characters/List"), CardOf(id));
    ASSERT_NE(card, nullptr) << id;
    EXPECT_TRUE(card->inTeamObject->ActiveInHierarchy()) << id << " stands in the team";
    EXPECT_EQ(card->textTitle->text, card->data->ItemData()->title);
  }
  ASSERT_TRUE(ui_->ClickCard(At("Characters/List"), CardOf("KNIGHT")));
  EXPECT_EQ(CardTitle(At("Characters/Detail")), "Knight");
  EXPECT_TRUE(ui_->Shown(At("Characters/Detail/InSelectedTeam")) || ui_->Shown(At("Characters/Detail/InTeam")));
  Shot("characters");

  // Every start character is in the team, and a character in a team is no material: the
  // acolyte leaves its slot (a filled slot pressed with nothing picked is emptied).
  const std::string knight = ItemId("KNIGHT"), archer = ItemId("ARCHER"), acolyte = ItemId("ACOLYTE");
  ASSERT_EQ(Slot("STAGE_FORMATION_A", 2), acolyte);
  ASSERT_TRUE(ui_->Click("Manage/Menu/Formations"));
  ASSERT_TRUE(ui_->Click(At("Formations/Boards/Board/Slots/Slot2/Card")));
  EXPECT_EQ(Slot("STAGE_FORMATION_A", 2), "");
  EXPECT_EQ(CardTitle(At("Formations/Boards/Board/Slots/Slot2/Card")), "");

  // Level-up of the knight with the acolyte: the preview is what the service then does.
  ASSERT_TRUE(ui_->Click("Manage/Menu/Characters"));
  ASSERT_TRUE(ui_->ClickCard(At("Characters/List"), CardOf("KNIGHT")));
  ASSERT_TRUE(ui_->Click(At("Characters/Detail/Actions/LevelUp")));
  ASSERT_TRUE(ui_->Shown(At("LevelUp")));
  ASSERT_TRUE(ui_->ClickCard(At("LevelUp/Materials"), CardOf("ACOLYTE")));
  EXPECT_EQ(ui_->TextOf(At("LevelUp/Side/Gained")), "+40");
  EXPECT_EQ(ui_->TextOf(At("LevelUp/Side/Price/Amount")), "10");
  EXPECT_EQ(ui_->TextOf(At("LevelUp/After/Level/Text")), "Level 2/20");
  Shot("level-up-preview");
  ASSERT_TRUE(ui_->Click(At("LevelUp/Side/LevelUp")));
  EXPECT_EQ(Save().Value("SELECT exp FROM playerItem WHERE id = ?1", {knight}), "40");
  EXPECT_EQ(ItemId("ACOLYTE"), "") << "the material is used up";
  EXPECT_EQ(Gold(), "1490") << "the price shown";
  EXPECT_EQ(HeaderGold(), "1,490");
  EXPECT_EQ(ui_->TextOf(At("LevelUp/Before/Level/Text")), "Level 2/20");
  EXPECT_EQ(ui_->Card(At("LevelUp/Materials"), CardOf("ACOLYTE")), nullptr);
  EXPECT_EQ(ui_->TextOf(At("LevelUp/Side/Gained")), "+0") << "nothing stays picked";
  Shot("level-up-done");

  // Selling the armor from its card: the sell screen has it picked, and its total is paid.
  ASSERT_TRUE(ui_->Click("Manage/Menu/Equipment"));
  ASSERT_TRUE(ui_->ClickCard(At("Equipment/List"), CardOf("LEATHER_ARMOR")));
  ASSERT_TRUE(ui_->Click(At("Equipment/Detail/Actions/Sell")));
  ASSERT_TRUE(ui_->Shown(At("Sell")));
  ui::UIItem* armor = ui_->Card(At("Sell/Items"), CardOf("LEATHER_ARMOR"));
  ASSERT_NE(armor, nullptr);
  EXPECT_TRUE(armor->Selected());
  EXPECT_EQ(ui_->TextOf(At("Sell/Side/Total/Amount")), "25");
  Shot("sell-preview");
  ASSERT_TRUE(ui_->Click(At("Sell/Side/Sell")));
  EXPECT_EQ(ItemId("LEATHER_ARMOR"), "");
  EXPECT_EQ(Gold(), "1515");
  EXPECT_EQ(HeaderGold(), "1,515");
  EXPECT_EQ(ui_->Card(At("Sell/Items"), CardOf("LEATHER_ARMOR")), nullptr);
  EXPECT_EQ(ui_->TextOf(At("Sell/Side/Total/Amount")), "0");
  Shot("sold");

  // The sword on the knight: picked, then the weapon slot; the card adds its bonus.
  ASSERT_TRUE(ui_->Click("Manage/Menu/Characters"));
  ASSERT_TRUE(ui_->ClickCard(At("Characters/List"), CardOf("KNIGHT")));
  const std::string before = ui_->TextOf(At("Characters/Detail/Attributes"));
  ASSERT_TRUE(ui_->Click(At("Characters/Detail/Actions/Equipment")));
  ASSERT_TRUE(ui_->Shown(At("CharacterEquipment")));
  ASSERT_TRUE(ui_->ClickCard(At("CharacterEquipment/Equipment"), CardOf("IRON_SWORD")));
  ASSERT_TRUE(ui_->Click(At("CharacterEquipment/Slots/Weapon")));
  const std::string sword = ItemId("IRON_SWORD");
  EXPECT_EQ(Save().Value("SELECT equipItemId FROM playerItem WHERE id = ?1", {sword}), knight);
  EXPECT_EQ(Save().Value("SELECT equipPosition FROM playerItem WHERE id = ?1", {sword}), "WEAPON");
  EXPECT_EQ(CardTitle(At("CharacterEquipment/Slots/Weapon/Card")), "Iron Sword");
  const std::string after = ui_->TextOf(At("CharacterEquipment/Character/Attributes"));
  EXPECT_NE(after, before);
  EXPECT_NE(after.find("P.Atk: "), std::string::npos);
  EXPECT_NE(after.find("+"), std::string::npos) << "the sword's bonus shows: " << after;
  EXPECT_TRUE(ui_->Card(At("CharacterEquipment/Equipment"), CardOf("IRON_SWORD"))->equippedObject->ActiveSelf());
  Shot("equipped");

  // Formations: the archer picked and placed in the empty third slot; the knight dragged to
  // the fifth. Both leave their slots, as the service moves them.
  ASSERT_TRUE(ui_->Click("Manage/Menu/Formations"));
  ASSERT_TRUE(ui_->ClickCard(At("Formations/Characters"), CardOf("ARCHER")));
  EXPECT_TRUE(ui_->Shown(At("Formations/Boards/Board/Guide"))) << "a pick asks for a slot";
  ASSERT_TRUE(ui_->Click(At("Formations/Boards/Board/Slots/Slot2")));
  EXPECT_EQ(Slot("STAGE_FORMATION_A", 2), archer);
  EXPECT_EQ(Slot("STAGE_FORMATION_A", 1), "");
  EXPECT_FALSE(ui_->Shown(At("Formations/Boards/Board/Guide")));
  EXPECT_EQ(CardTitle(At("Formations/Boards/Board/Slots/Slot2/Card")), "Archer");
  auto knightCard = ui_->Card(At("Formations/Characters"), CardOf("KNIGHT"));
  auto slot4 = ui_->RectOf(At("Formations/Boards/Board/Slots/Slot4"));
  ASSERT_TRUE(knightCard && slot4);
  ui_->Drag(platform::widgets::ScreenRectOf(knightCard->Object()).Center(), slot4->Center());
  EXPECT_EQ(Slot("STAGE_FORMATION_A", 4), knight);
  EXPECT_EQ(Slot("STAGE_FORMATION_A", 0), "");
  EXPECT_EQ(CardTitle(At("Formations/Boards/Board/Slots/Slot4/Card")), "Knight");
  Shot("formation-moved");

  // The second tab: the formation the battle uses changes.
  auto* manager = ui_->Find(At("Formations"))->GetComponent<ui::UIFormationManager>();
  ASSERT_EQ(manager->UIFormationToggles().size(), 2u);
  ui::UIFormationToggle* second = manager->UIFormationToggles()[1].second.toggler.Get();
  ASSERT_TRUE(ui_->ClickAt(platform::widgets::ScreenRectOf(second->Object()).Center()));
  EXPECT_EQ(Save().Value("SELECT selectedFormation FROM player WHERE id = ?1", {PlayerId()}), "STAGE_FORMATION_B");
  EXPECT_EQ(manager->SelectedFormationName(), "STAGE_FORMATION_B");
  EXPECT_TRUE(second->IsOn());
  Shot("second-formation");

  // Sign out (asked first) and in again as the same guest: the same player, as left.
  const std::string me = PlayerId();
  ASSERT_TRUE(ui_->Click("Manage/Menu/Settings"));
  ASSERT_TRUE(ui_->Click(At("Settings/Account/SignOut")));
  ASSERT_TRUE(ui_->Shown("Shell/MessageDialog/Panel"));
  ASSERT_TRUE(ui_->Click("Shell/MessageDialog/Panel/Buttons/Yes"));
  ASSERT_TRUE(ui_->Shown("Login/Start"));
  EXPECT_EQ(PlayerId(), "");
  Shot("signed-out");
  SignInAsGuest();
  ASSERT_TRUE(ui_->Shown("Manage/Header")) << "a named player goes straight on";
  EXPECT_EQ(PlayerId(), me);
  EXPECT_EQ(ui_->TextOf("Manage/Header/Player/Name"), "Aria");
  EXPECT_EQ(HeaderGold(), "1,515");
  ASSERT_TRUE(ui_->Click("Manage/Menu/Formations"));
  EXPECT_EQ(ui_->Find(At("Formations"))->GetComponent<ui::UIFormationManager>()->SelectedFormationName(),
            "STAGE_FORMATION_B");
  Shot("signed-in-again");
}

// The login scene is made again at every sign-out: its start and both dialogs answer anew.
TEST_F(GameWindow, TheLoginSceneWorksAgainAfterASignOut) {
  platform::core::LogCapture quiet({.silenceStderr = true});
  SignInAsGuest();
  ui_->Type("Twice");
  ui_->Key(Key::Return);
  ui_->Settle();
  ASSERT_TRUE(ui_->Shown("Manage/Header"));
  app_->Instance().SignOut();
  ui_->Settle();
  ASSERT_TRUE(ui_->Shown("Login/Start"));
  EXPECT_FALSE(ui_->Shown("Login/LoginDialog/Panel"));
  ASSERT_TRUE(ui_->Click("Login/Start"));
  EXPECT_TRUE(ui_->Shown("Login/LoginDialog/Panel")) << "the stored login went with the sign-out";
  ASSERT_TRUE(ui_->Click("Login/LoginDialog/Panel/OpenRegister"));
  EXPECT_TRUE(ui_->Shown("Login/RegisterDialog/Panel"));
  EXPECT_FALSE(ui_->Shown("Login/LoginDialog/Panel"));
  // A registration signs nobody in; its dialog hands the name to the login dialog.
  ASSERT_TRUE(ui_->Click("Login/RegisterDialog/Panel/Username"));
  ui_->Type("mira");
  ASSERT_TRUE(ui_->Click("Login/RegisterDialog/Panel/Password"));
  ui_->Type("secret-words");
  ASSERT_TRUE(ui_->Click("Login/RegisterDialog/Panel/Register"));
  EXPECT_TRUE(ui_->Shown("Login/LoginDialog/Panel"));
  EXPECT_TRUE(ui_->Shown("Login/LoginDialog/Panel/RegisterDone"));
  EXPECT_EQ(ui_->TextOf("Login/LoginDialog/Panel/Username/Text"), "mira");
  EXPECT_EQ(PlayerId(), "");
  EXPECT_EQ(Save().Value("SELECT COUNT(*) FROM player"), "2");
  ASSERT_TRUE(ui_->Click("Login/LoginDialog/Panel/SignIn"));
  ASSERT_TRUE(ui_->Shown("Shell/InputDialog/Panel")) << "the new account is asked for its name";
  Shot("registered-and-signed-in");
}

// A wrong password: the error's text, and the typed fields stay.
TEST_F(GameWindow, AWrongPasswordShowsTheErrorAndKeepsTheFields) {
  platform::core::LogCapture quiet({.silenceStderr = true});
  ASSERT_TRUE(ui_->Click("Login/Start"));
  ASSERT_TRUE(ui_->Click("Login/LoginDialog/Panel/Username"));
  ui_->Type("nobody");
  ASSERT_TRUE(ui_->Click("Login/LoginDialog/Panel/Password"));
  ui_->Type("wrong");
  ASSERT_TRUE(ui_->Click("Login/LoginDialog/Panel/SignIn"));
  ASSERT_TRUE(ui_->Shown("Shell/MessageDialog/Panel"));
  EXPECT_EQ(ui_->TextOf("Shell/MessageDialog/Panel/Content"), "Username or password is invalid");
  EXPECT_FALSE(ui_->Shown("Shell/MessageDialog/Panel/Buttons/No")) << "a plain error has one button";
  EXPECT_EQ(ui_->TextOf("Shell/MessageDialog/Panel/Buttons/Yes/Label"), "OK");
  Shot("wrong-password");
  ui_->Key(Key::Return);
  ui_->Settle();
  EXPECT_FALSE(ui_->Shown("Shell/MessageDialog/Panel"));
  EXPECT_EQ(ui_->TextOf("Login/LoginDialog/Panel/Username/Text"), "nobody");
  EXPECT_EQ(ui_->TextOf("Login/LoginDialog/Panel/Password/Text"), "*****");
}

// Keys only: Enter, Tab, the arrows and Escape reach the same screens.
TEST_F(GameWindow, TheKeyboardAloneSignsInAndBrowses) {
  platform::core::LogCapture quiet({.silenceStderr = true});
  ui_->Key(Key::Return);  // the start button has the focus
  ui_->Settle();
  ASSERT_TRUE(ui_->Shown("Login/LoginDialog/Panel"));
  auto& widgets = platform::widgets::WidgetSystem::Of(app_->World());
  // The username field has the focus; the guest button is four steps on.
  for (int i = 0; i < 4; ++i) ui_->Key(Key::Tab);
  ASSERT_NE(widgets.Focused(), nullptr);
  EXPECT_EQ(widgets.Focused()->Object().Name(), "Guest");
  ui_->Key(Key::Return);
  ui_->Settle();
  ASSERT_TRUE(ui_->Shown("Shell/InputDialog/Panel"));
  ui_->Type("Keys");
  ui_->Key(Key::Return);
  ui_->Settle();
  ASSERT_TRUE(ui_->Shown("Manage/Header"));

  ui_->Key(Key::Tab);  // the first menu entry
  ui_->Key(Key::Down);
  ASSERT_NE(widgets.Focused(), nullptr);
  EXPECT_EQ(widgets.Focused()->Object().Name(), "Characters");
  ui_->Key(Key::Return);
  ui_->Settle();
  ASSERT_TRUE(ui_->Shown(At("Characters/List")));
  ui_->Key(Key::Right);  // from the menu into the cards
  ui_->Key(Key::Right);
  ui_->Key(Key::Return);
  ui::UIItem* focused = widgets.Focused() ? widgets.Focused()->Object().GetComponent<ui::UIItem>() : nullptr;
  ASSERT_NE(focused, nullptr);
  EXPECT_TRUE(focused->Selected());
  EXPECT_EQ(CardTitle(At("Characters/Detail")), focused->data->ItemData()->title);
  Shot("keyboard-characters");

  ui_->Key(Key::Escape);  // back to the camp
  ui_->Settle();
  EXPECT_FALSE(ui_->Shown(At("Characters")));
  ui_->Key(Key::Escape);  // nothing to go back to: leaving is asked
  ui_->Settle();
  ASSERT_TRUE(ui_->Shown("Shell/MessageDialog/Panel"));
  ui_->Key(Key::Escape);  // no
  ui_->Settle();
  EXPECT_FALSE(ui_->Shown("Shell/MessageDialog/Panel"));
  EXPECT_FALSE(app_->QuitConfirmed());
  ui_->Key(Key::Escape);
  ui_->Settle();
  ui_->Key(Key::Return);  // yes
  EXPECT_TRUE(app_->QuitConfirmed());
}

}  // namespace
}  // namespace qelvar::app
