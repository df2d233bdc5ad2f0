/*
 * Plays the game through its own screens with simulated clicks, keys and drags, and reports
 * whether enough stages were won. RunAutoplayUi builds a GameApp on a virtual clock and hands it
 * to AutoplayUi, whose Run signs in and then repeats upgrade, stage choice and battle until the
 * wins or the battle limit are reached. Decisions such as the next stage or the team come from the
 * player caches, while the actions go through the UI driver. Steps that cannot go on end in Fail,
 * which clears ok_ and so stops the run.
 */
#include "app/autoplay_ui.h"

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/ui_driver.h"
#include "data/base_item.h"
#include "data/game_database.h"
#include "data/stage.h"
#include "platform/input/key_code.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/button.h"
#include "platform/widgets/rect_transform.h"
#include "platform/widgets/text.h"
#include "platform/widgets/toggle.h"
#include "player/player.h"
#include "player/player_caches.h"
#include "player/player_currency.h"
#include "player/player_formation.h"
#include "player/player_item.h"
#include "service/local/password_hash.h"
#include "ui/ui_item.h"

namespace qelvar::app {

namespace fs = std::filesystem;
namespace Key = platform::input::Key;
using platform::scene::SceneObject;

namespace {

constexpr const char* kContent = "Manage/Content/";
// Battle frames at 60 a second before a stage is taken as stuck.
constexpr int kBattleFrames = 60 * 60 * 10;

std::string At(const std::string& path) { return kContent + path; }

class AutoplayUi {
 public:
  AutoplayUi(GameApp& app, const AutoplayUiOptions& options, std::ostream& out, std::ostream& err)
      : app_(app), ui_(app), options_(options), out_(out), err_(err) {}

  int Run() {
    ui_.Settle();
    if (!SignIn()) return Fail("sign in");
    int won = 0, battles = 0;
    const data::BaseStage* lost = nullptr;
    bool farmed = false;
    while (won < options_.stages && battles < options_.maxBattles) {
      Upgrade();
      // After a loss the rounds alternate. Say 1-2 is won and 1-3 is lost: lost becomes 1-3 and
      // farmed false, so the next round replays 1-2 and sets farmed, and the round after tries 1-3
      // again. Another loss clears farmed and the cycle repeats. Replays count as battles but not
      // towards won.
      const data::BaseStage* next = NextStage();
      if (!next) break;
      // Lost it last time: a won stage once first, for the exp that a loss does not pay.
      const data::BaseStage* stage = next == lost && !farmed && LastWon() ? LastWon() : next;
      const bool win = Play(*stage);
      ++battles;
      // Play gives false both for a lost battle and for a step that failed; only ok_ tells them
      // apart.
      if (!ok_) return 1;
      if (stage != next) {
        farmed = true;
      } else if (win) {
        ++won;
        lost = nullptr;
      } else {
        lost = next;
        farmed = false;
      }
      out_ << "battle " << battles << ": " << stage->stageNumber << " " << stage->title << ": "
           << (win ? "won" : "lost") << "; team " << TeamLevels() << "\n";
    }
    out_ << "won " << won << " stage(s) in " << battles << " battle(s); " << levelUps_ << " level-up(s), "
         << equipped_ << " piece(s) equipped\n";
    return won >= options_.stages ? 0 : Fail("win " + std::to_string(options_.stages) + " stages");
  }

 private:
  // Prints only the first failure, since ok_ is cleared after it. The result is the exit code 1,
  // so the bool methods write `Fail(...) == 0` to report and return false in one expression.
  int Fail(const std::string& what) {
    if (ok_) err_ << "qelvar: the playthrough could not " << what << "\n";
    ok_ = false;
    return 1;
  }

  // Steps single frames until done holds, by default for at most 60 * 30 = 1800 of them, half a
  // minute at 60 a second. No frame runs when done holds at once. The predicate is asked once more
  // for the result, so it must not have side effects.
  bool Until(const std::function<bool()>& done, int limit = 60 * 30) {
    for (int i = 0; i < limit && !done(); ++i) ui_.Frames(1);
    return done();
  }

  // An error dialog (a refused action) is confirmed and reported.
  void ConfirmErrors() {
    if (!ui_.Shown("Shell/MessageDialog/Panel")) return;
    ui_.Key(Key::Return);
    ui_.Settle();
  }

  bool SignIn() {
    if (!ui_.Click("Login/Start")) return false;
    if (ui_.Shown("Login/LoginDialog/Panel") && !ui_.Click("Login/LoginDialog/Panel/Guest")) return false;
    // Either the name prompt or the manage header may come first. The name is typed only when the
    // prompt is up; the wait at the end covers both ways.
    if (Until([&] { return ui_.Shown("Shell/InputDialog/Panel") || ui_.Shown("Manage/Header"); }) &&
        ui_.Shown("Shell/InputDialog/Panel")) {
      ui_.Type("Autoplay");
      ui_.Key(Key::Return);
    }
    return Until([&] { return ui_.Shown("Manage/Header"); });
  }

  player::PlayerCaches& Caches() { return app_.Caches(); }

  // The items in the slots of the selected formation. Empty slots and items the cache does not
  // hold are left out, and with no current player the team is empty.
  std::vector<player::PlayerItemPtr> Team() {
    std::vector<player::PlayerItemPtr> team;
    const player::PlayerPtr me = Caches().CurrentPlayer();
    if (!me) return team;
    for (const auto& slot : Caches().formations.Values())
      if (slot && slot->dataId == me->selectedFormation && !slot->itemId.empty())
        if (auto item = Caches().items.Find(slot->itemId)) team.push_back(item);
    return team;
  }

  std::string TeamLevels() {
    std::string s;
    for (const auto& item : Team())
      s += (s.empty() ? "" : ", ") + (item->ItemData() ? item->ItemData()->title : item->dataId) + " Lv. " +
           std::to_string(item->Level());
    return s;
  }

  // The first open stage not won yet, in the game's order.
  const data::BaseStage* NextStage() {
    for (const data::BaseStage* stage : app_.Database().stages)
      if (Caches().IsStageUnlocked(stage) && !Caches().ClearStage(stage->Id())) return stage;
    return nullptr;
  }

  // The last stage in the game's order that has been won.
  const data::BaseStage* LastWon() {
    const data::BaseStage* last = nullptr;
    for (const data::BaseStage* stage : app_.Database().stages)
      if (Caches().ClearStage(stage->Id())) last = stage;
    return last;
  }

  // Clicks the centre of the object's screen rectangle, as a player would, so a hidden or missing
  // object gives false and no click.
  bool ClickObject(SceneObject* o) {
    return o && o->ActiveInHierarchy() && ui_.ClickAt(platform::widgets::ScreenRectOf(*o).Center());
  }

  bool Interactable(const std::string& path) {
    auto* o = ui_.Find(path);
    auto* b = o ? o->GetComponent<platform::widgets::Button>() : nullptr;
    return b && b->interactable && o->ActiveInHierarchy();
  }

  // Starts from the menu each time, so it does not matter which manage screen the step before left
  // open.
  bool OpenCharacter(const player::PlayerItem& item) {
    if (!ui_.Click("Manage/Menu/Characters")) return false;
    ui::UIItem* card = ui_.Card(At("Characters/List"), [&](const ui::UIItem& c) { return c.data->id == item.id; });
    return card && ClickObject(&card->Object());
  }

  // A missing currency record counts as 0, so LevelUp then puts back every material with a price
  // above 0.
  int Gold() {
    const auto gold = Caches().SoftCurrency();
    return gold ? gold->amount : 0;
  }

  // Feeds every spare character the gold allows to each team member; equipment is kept to wear.
  void LevelUp(const player::PlayerItem& member) {
    if (!OpenCharacter(member) || !Interactable(At("Characters/Detail/Actions/LevelUp"))) return;
    if (!ui_.Click(At("Characters/Detail/Actions/LevelUp"))) return;
    int picked = 0;
    // Each pass picks one more card and then starts over with a newly fetched list, because the
    // click may have rebuilt the cards. Selected cards are skipped, so the loop ends with the
    // first pass that finds nothing more to pick.
    for (bool more = true; more;) {
      more = false;
      for (ui::UIItem* card : ui_.Find(At("LevelUp/Materials"))->GetComponentsInChildren<ui::UIItem>()) {
        if (!card->data || !card->data->CharacterData() || card->selected) continue;
        if (!ClickObject(&card->Object())) continue;
        const std::string price = ui_.TextOf(At("LevelUp/Side/Price/Amount"));
        // The click may not have selected the card, and then there is nothing to pay for or put
        // back.
        if (!card->selected) continue;
        // The price shown is for the whole selection. With 1000 gold, a price of "1,200" is read
        // as 01200 = 1200, so the card is clicked again to unselect it. The leading "0" makes an
        // empty text read as 0, where stoll would throw.
        if (std::stoll("0" + Digits(price)) > Gold()) {
          ClickObject(&card->Object());  // over the gold: put back
          continue;
        }
        ++picked;
        more = true;  // the list may have changed: look again
        break;
      }
    }
    if (picked > 0 && Interactable(At("LevelUp/Side/LevelUp"))) {
      ui_.Click(At("LevelUp/Side/LevelUp"));
      ConfirmErrors();
      ++levelUps_;
    }
    ui_.Click(At("LevelUp/Back"));
  }

  static std::string Digits(const std::string& s) {
    std::string d;
    for (char c : s)
      if (c >= '0' && c <= '9') d += c;
    return d;
  }

  // Wears a free piece on each empty slot of a team member.
  void Equip(const player::PlayerItem& member) {
    if (!OpenCharacter(member) || !ui_.Click(At("Characters/Detail/Actions/Equipment"))) return;
    for (const char* slot : {"Weapon", "Armor", "Accessory"}) {
      const std::string slotPath = At(std::string("CharacterEquipment/Slots/") + slot);
      // The slot's card stays up when empty; a record on it means a piece is worn.
      SceneObject* worn = ui_.Find(slotPath + "/Card");
      ui::UIItem* wornCard = worn ? worn->GetComponent<ui::UIItem>() : nullptr;
      if (wornCard && wornCard->data) continue;
      std::string position = slot;
      // The slot names are parts of screen paths, while the items list their positions in
      // capitals: "Weapon" is compared as "WEAPON". The cast to unsigned char is needed because
      // toupper is undefined for negative values.
      for (char& c : position) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      ui::UIItem* piece = ui_.Card(At("CharacterEquipment/Equipment"), [&](const ui::UIItem& c) {
        const data::EquipmentItem* e = c.data->EquipmentData();
        if (!e || !c.data->equipItemId.empty()) return false;
        for (const auto& p : e->equippablePositions)
          if (p == position) return true;
        return false;
      });
      // Two clicks wear a piece: first its card, then the slot. The piece counts as equipped only
      // if no message dialog answers.
      if (!piece || !ClickObject(&piece->Object()) || !ui_.Click(slotPath)) continue;
      if (ui_.Shown("Shell/MessageDialog/Panel")) {
        ConfirmErrors();
      } else {
        ++equipped_;
      }
    }
    ui_.Key(Key::Escape);
    ui_.Settle();
  }

  void Upgrade() {
    // Team builds a list of its own, so the loop does not walk the caches while the clicks below
    // change them.
    for (const auto& member : Team()) {
      LevelUp(*member);
      Equip(*member);
    }
    ui_.Click("Manage/Menu/Home");
  }

  // The card of `stage` on the stage screen, its button dragged into view.
  bool Prepare(const data::BaseStage& stage) {
    if (!ui_.Click("Manage/Menu/Stages")) return false;
    for (const char* list : {"Chapter1List", "Chapter2List"}) {
      auto* content = ui_.Find(At(std::string("Stages/") + list + "/Content"));
      const auto view = ui_.RectOf(At(std::string("Stages/") + list));
      if (!content || !view) continue;
      for (SceneObject* card : content->Children()) {
        SceneObject* number = card->Find("Number");
        SceneObject* button = card->Find("Prepare");
        auto* text = number ? number->GetComponent<platform::widgets::Text>() : nullptr;
        if (!card->ActiveSelf() || !button || !text || text->text != stage.stageNumber) continue;
        // Drags the list up by 200 at a time until the button's lower edge is inside the view. If
        // the view ends at 600, the button at 850 and the content follows the pointer, two drags
        // bring it to 650 and 450, and the third pass clicks. The drag starts 20 above the view's
        // lower edge to stay inside the list.
        for (int drags = 0; drags < 10; ++drags) {
          const auto r = platform::widgets::ScreenRectOf(*button);
          if (r.y + r.h <= view->y + view->h) return ui_.ClickAt(r.Center());
          const platform::render::Vec2 from{view->x + view->w / 2, view->y + view->h - 20};
          ui_.Drag(from, {from.x, from.y - 200});
        }
      }
    }
    return false;
  }

  // The stamina the header shows ("27/30").
  int HeaderStamina() {
    const std::string shown = ui_.TextOf("Manage/Header/Stamina/Amount");
    // Only the part before the slash counts: "27/30" gives 27. Without a slash the whole text is
    // used, and a text without digits gives 0.
    return std::atoi(Digits(shown.substr(0, shown.find('/'))).c_str());
  }

  // A click flips the toggle, so one that is already on must be left alone.
  void SwitchOn(const std::string& path) {
    auto* o = ui_.Find(path);
    auto* toggle = o ? o->GetComponent<platform::widgets::Toggle>() : nullptr;
    if (toggle && !toggle->IsOn()) ui_.Click(path);
  }

  // One battle of `stage`: prepared with the first helper, fought with auto-play; true on a win.
  bool Play(const data::BaseStage& stage) {
    if (!Prepare(stage)) return Fail("prepare " + stage.stageNumber) == 0;
    // The result is ignored: without a helper card the battle is still started.
    ui_.Click(At("Preparation/Helpers/Content/Card"));
    // Short of stamina: the clock runs with the frames until the header shows enough.
    // A second a frame: nothing on this screen needs finer steps, and an hour passes quickly.
    for (int i = 0; i < 60 * 60 && HeaderStamina() < stage.requireStamina; ++i) app_.Frame(1.0f);
    if (HeaderStamina() < stage.requireStamina) return Fail("wait for the stamina of " + stage.stageNumber) == 0;
    ui_.Click(At("Preparation/Start/Label"));
    Until([&] { return ui_.Shown("Battle/Header/AutoPlay"); });
    if (!ui_.Shown("Battle/Header/AutoPlay")) return Fail("start " + stage.stageNumber) == 0;
    SwitchOn("Battle/Header/AutoPlay");
    SwitchOn("Battle/Header/Speed");
    // The limit is 60 * 60 * 10 = 36000 frames, ten minutes at 60 a second, so a battle that does
    // not end cannot hang the run.
    if (!Until([&] { return ui_.Shown("Battle/Win/Panel") || ui_.Shown("Battle/Lose/Panel"); }, kBattleFrames)) {
      return Fail("end " + stage.stageNumber) == 0;
    }
    ui_.Settle();
    const bool win = ui_.Shown("Battle/Win/Panel");
    ui_.Click(win ? "Battle/Win/Panel/Manage" : "Battle/Lose/Panel/GiveUp");
    if (!Until([&] { return ui_.Shown("Manage/Header"); })) return Fail("go back to the camp") == 0;
    ui_.Settle();
    return win;
  }

  GameApp& app_;
  UiDriver ui_;
  const AutoplayUiOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  bool ok_ = true;
  int levelUps_ = 0;
  int equipped_ = 0;
};

}  // namespace

int RunAutoplayUi(const AutoplayUiOptions& options, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  fs::path dataDir = options.dataDir;
  const bool temporary = dataDir.empty();
  if (temporary) {
    // The process id keeps runs at the same time apart. Ids are reused, so a folder left by an
    // earlier process is removed first to start from a fresh save.
    dataDir = fs::temp_directory_path() / ("qelvar-autoplay-" + std::to_string(::getpid()));
    fs::remove_all(dataDir, ec);
  }
  int result = 1;
  {
    // The block ends the app's life before the temporary folder is removed below, while result
    // outlives it.
    GameAppOptions o;
    o.contentDir = options.contentDir;
    o.dataDir = dataDir;
    o.virtualClock = true;
    o.deviceId = "qelvar-autoplay";
    // Cheap hashing is only for the save that is thrown away; a folder given by the caller keeps
    // the normal settings.
    if (temporary) o.serviceSettings.passwordHash = service::local::PasswordHashSettings::TestSpeed();
    std::string error;
    auto app = GameApp::Create(o, &error);
    if (!app) {
      err << "qelvar: " << error << "\n";
    } else {
      result = AutoplayUi(*app, options, out, err).Run();
    }
  }
  if (temporary) fs::remove_all(dataDir, ec);
  return result;
}

}  // namespace qelvar::app
