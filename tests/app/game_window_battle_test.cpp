// A battle in the real game window, played by simulated pointer only, from a fresh save: a
// stage with a helper, a manual turn, auto-play to the win, a lost stage revived once and
// given up, a loot box. What the panels show is checked against the save file.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/game_app.h"
#include "app/game_instance.h"
#include "app/ui_driver.h"
#include "battle/character_entity.h"
#include "battle/rules/base_character_entity.h"
#include "battle/ui_battle.h"
#include "data/game_database.h"
#include "data/loot_box.h"
#include "data/stage.h"
#include "i18n/language_manager.h"
#include "ui/ui_item.h"
#include "game_window_fixture.h"
#include "platform/core/log.h"
#include "platform/input/key_code.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/rect_transform.h"
#include "platform/widgets/text.h"

namespace qelvar::app {
namespace {

using testing::At;
using testing::GameWindow;
namespace fs = std::filesystem;
namespace Key = platform::input::Key;

class BattleWindow : public GameWindow {
 protected:
  // Frames until `done`, at most `limit` (60 a second).
  bool Until(const std::function<bool()>& done, int limit = 60 * 60) {
    for (int i = 0; i < limit && !done(); ++i) ui_->Frames(1);
    return done();
  }

  std::vector<battle::CharacterEntity*> Characters(bool foes) const {
    std::vector<battle::CharacterEntity*> out;
    for (auto* c : app_->World().FindComponents<battle::CharacterEntity>())
      if (c->Logic() && c->Logic()->IsPlayerCharacter() != foes && c->Logic()->IsAlive()) out.push_back(c);
    return out;
  }

  // A press on the picture of a character, where the player sees it.
  bool ClickCharacter(const battle::CharacterEntity& c) {
    auto* sprite = c.Object().GetComponentInChildren<platform::render::SpriteRenderer>();
    if (!sprite) return false;
    const auto r = sprite->ScreenRect();
    return r.w > 0 && ui_->ClickAt(r.Center());
  }

  std::string Currency(const std::string& id) const {
    return Save()
        .Value("SELECT amount FROM playerCurrency WHERE playerId = ?1 AND dataId = ?2", {PlayerId(), id})
        .value_or("none");
  }
  int Count(const std::string& table) const {
    return std::stoi(
        Save().Value("SELECT COUNT(*) FROM " + table + " WHERE playerId = ?1", {PlayerId()}).value_or("-1"));
  }
  std::string PlayerExp() const {
    return Save().Value("SELECT exp FROM player WHERE id = ?1", {PlayerId()}).value_or("none");
  }

  // The save as the stages before it had been won: the way to a stage far out of a new
  // party's reach, written while the game is closed.
  void SeedClear(const std::string& stageId) {
    const std::string player = PlayerId();
    const fs::path save = app_->DbPath();
    ui_.reset();
    app_.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(save.string().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO playerClearStage (id, playerId, dataId, bestRating) "
                                 "VALUES (?1 || '_' || ?2, ?1, ?2, 3)",
                                 -1, &st, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_bind_text(st, 1, player.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, stageId.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(st);
    sqlite3_close(db);
    Start();
    // The stored sign-in is resumed.
    ASSERT_TRUE(ui_->Click("Login/Start"));
    ASSERT_TRUE(Until([&] { return ui_->Shown("Manage/Header"); }));
  }

  // Opens the stage screen and prepares the card of `number` ("1-1"), dragging the list up
  // until the card's button is in view. (The cards share one name: found by their number.)
  bool Prepare(const std::string& list, const std::string& number) {
    if (!ui_->Click("Manage/Menu/Stages")) return false;
    auto* content = ui_->Find(At("Stages/" + list + "/Content"));
    const auto view = ui_->RectOf(At("Stages/" + list));
    if (!content || !view) return false;
    for (auto* card : content->Children()) {
      auto* text = card->Find("Number");
      auto* button = card->Find("Prepare");
      if (!card->ActiveSelf() || !text || !button ||
          text->GetComponent<platform::widgets::Text>()->text != number)
        continue;
      for (int drags = 0; drags < 10; ++drags) {
        const auto r = platform::widgets::ScreenRectOf(*button);
        if (r.y + r.h <= view->y + view->h) return ui_->ClickAt(r.Center());
        const platform::render::Vec2 from{view->x + view->w / 2, view->y + view->h - 20};
        ui_->Drag(from, {from.x, from.y - 200});
      }
    }
    return false;
  }
};

TEST_F(BattleWindow, AStageIsWonWithAHelperAndALostOneRevivedAndGivenUp) {
  platform::core::LogCapture quiet({.silenceStderr = true});
  SignInAsGuest();
  // Seeded: the same battles on every machine (a fresh draw could lose stage 1-1, and
  // the wait for the win would then run out).
  app_->Instance().battleSeed = 1;
  ui_->Type("Aria");
  ui_->Key(Key::Return);
  ui_->Settle();
  ASSERT_TRUE(ui_->Shown("Manage/Header"));
  const int stamina = std::stoi(Save().Value("SELECT amount FROM playerStamina WHERE playerId = ?1", {PlayerId()})
                                    .value_or("-1"));

  // Stage 1-1 from the stage screen, with the first helper.
  ASSERT_TRUE(Prepare("Chapter1List", "1-1"));
  Shot("stages");
  ASSERT_TRUE(ui_->Click(At("Preparation/Helpers/Content/Card")));
  Shot("preparation");
  ASSERT_TRUE(ui_->Click(At("Preparation/Start/Label")));
  ASSERT_TRUE(Until([&] { return ui_->Shown("Battle/Actions"); })) << "a manual turn comes";
  EXPECT_EQ(Save().Value("SELECT amount FROM playerStamina WHERE playerId = ?1", {PlayerId()}),
            std::to_string(stamina - app_->Database().Stages.Find("STAGE_1_1")->requireStamina))
      << "the start paid the stage's stamina once";
  EXPECT_EQ(Characters(false).size(), 4u) << "the team of three and the helper";
  ui_->Frames(20);
  Shot("manual-turn");

  // One manual turn: the first skill, then a foe, by pointer.
  ASSERT_TRUE(ui_->Click("Battle/Actions/Skill0"));
  const std::vector<battle::CharacterEntity*> foes = Characters(true);
  ASSERT_FALSE(foes.empty());
  battle::BaseCharacterEntity* target = foes.front()->Logic();
  const float hpBefore = target->Hp();
  ASSERT_TRUE(ClickCharacter(*foes.front()));
  ASSERT_TRUE(Until([&] { return !app_->World().FindComponents<battle::UICombatText>().empty(); }))
      << "the hit shows its number";
  ui_->Frames(8);
  Shot("hit");
  EXPECT_LT(target->Hp(), hpBefore) << "the picked foe was hit";
  EXPECT_FALSE(ui_->Shown("Battle/Actions")) << "the panel is away while the action plays";

  // Auto-play to the win; the panel's rewards are what the save gained.
  const std::string goldBefore = Gold(), expBefore = PlayerExp();
  const int itemsBefore = Count("playerItem");
  ASSERT_TRUE(ui_->Click("Battle/Header/AutoPlay"));
  ASSERT_TRUE(Until([&] { return ui_->Shown("Battle/Win/Panel"); }, 60 * 60 * 5)) << "the party wins";
  ui_->Settle();
  Shot("win");
  const int gold = std::stoi(ui_->TextOf("Battle/Win/Panel/Gold/Amount"));
  const int exp = std::stoi(ui_->TextOf("Battle/Win/Panel/PlayerExp/Value"));
  EXPECT_GT(gold, 0);
  EXPECT_EQ(Gold(), std::to_string(std::stoi(goldBefore) + gold));
  EXPECT_EQ(PlayerExp(), std::to_string(std::stoi(expBefore) + exp));
  auto* drops = ui_->Find("Battle/Win/Panel/Drops");
  ASSERT_NE(drops, nullptr);
  int shownDrops = 0;
  for (auto* card : drops->Children())
    if (card->ActiveSelf() && card->GetComponent<ui::UIItem>()) ++shownDrops;
  EXPECT_EQ(Count("playerItem"), itemsBefore + shownDrops) << "every drop shown is a new item in the save";
  auto* win = ui_->Find("Battle/Win")->GetComponent<battle::UIWin>();
  ASSERT_NE(win, nullptr);
  int stars = 0;
  for (auto& star : win->ratingStars) stars += star.Get() && star.Get()->color == win->starOnColor;
  EXPECT_EQ(Save().Value("SELECT bestRating FROM playerClearStage WHERE playerId = ?1 AND dataId = 'STAGE_1_1'",
                         {PlayerId()}),
            std::to_string(stars))
      << "the stars are the stored rating";
  ASSERT_TRUE(ui_->Click("Battle/Win/Panel/Manage"));
  ASSERT_TRUE(Until([&] { return ui_->Shown("Manage/Header"); }));
  ui_->Settle();

  // The last stage, far too hard: lost, revived once with gems, lost again and given up.
  SeedClear("STAGE_2_3");
  ASSERT_TRUE(Prepare("Chapter2List", "2-4")) << "the last stage is open";
  ASSERT_TRUE(ui_->Click(At("Preparation/Start/Label")));
  ASSERT_TRUE(Until([&] { return ui_->Shown("Battle/Header/AutoPlay"); }));
  ASSERT_TRUE(Until([&] { return ui_->Shown("Battle/Lose/Panel"); }, 60 * 60 * 5)) << "auto-play is still on";
  ui_->Settle();
  Shot("lose");
  const int gems = std::stoi(Currency("GEM"));
  const int price = app_->Database().revivePrice;
  EXPECT_EQ(ui_->TextOf("Battle/Lose/Panel/Revive/Price/Amount"), std::to_string(price));
  ASSERT_TRUE(ui_->Click("Battle/Lose/Panel/Revive"));
  EXPECT_EQ(Currency("GEM"), std::to_string(gems - price)) << "a revive costs its price once";
  EXPECT_FALSE(ui_->Shown("Battle/Lose/Panel"));
  ui_->Frames(10);
  Shot("revived");
  for (auto* c : Characters(false)) EXPECT_EQ(c->Logic()->Hp(), c->Logic()->MaxHp()) << "the party is whole again";
  ASSERT_TRUE(Until([&] { return ui_->Shown("Battle/Lose/Panel"); }, 60 * 60 * 5));
  ui_->Settle();
  ASSERT_TRUE(ui_->Click("Battle/Lose/Panel/GiveUp"));
  ASSERT_TRUE(Until([&] { return ui_->Shown("Manage/Header"); }));
  ui_->Settle();
  Shot("given-up");
  EXPECT_EQ(Currency("GEM"), std::to_string(gems - price)) << "giving up costs nothing";
  EXPECT_EQ(Save().Value("SELECT COUNT(*) FROM playerClearStage WHERE playerId = ?1 AND dataId = 'STAGE_2_4'",
                         {PlayerId()}),
            "0");

  // A loot box: its price leaves the balance, what it drew joins the items.
  ASSERT_TRUE(ui_->Click("Manage/Menu/Shop"));
  const data::LootBox* box = nullptr;
  for (const auto& [id, b] : app_->Database().LootBoxes)
    if (b && ui_->TextOf(At("Shop/LootBoxes/Content/Card/Title")) == b->title) box = b;
  ASSERT_NE(box, nullptr);
  const auto& pack = box->lootboxPacks.at(0);
  const std::string currency =
      box->requirementType == data::LootBoxRequirementType::RequireSoftCurrency ? "GOLD" : "GEM";
  const int balance = std::stoi(Currency(currency));
  const int items = Count("playerItem");
  ASSERT_TRUE(ui_->Click(At("Shop/LootBoxes/Content/Card/Pack0")));
  Shot("loot-box");
  EXPECT_EQ(Currency(currency), std::to_string(balance - pack.price));
  EXPECT_EQ(Count("playerItem"), items + pack.openAmount);
  EXPECT_EQ(ui_->TextOf(currency == "GOLD" ? "Manage/Header/Gold/Amount" : "Manage/Header/Gems/Amount"),
            i18n::LanguageManager::FormatNumber(balance - pack.price))
      << "the header follows";
}

}  // namespace
}  // namespace qelvar::app
