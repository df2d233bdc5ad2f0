/*
 * Plays the game from the login scene to a lost battle by simulated input and saves numbered
 * pictures on the way. RunTour makes the folders and the app, then hands over to a Tour, whose Run
 * walks the screens in one fixed order and ends with BattleTour. The parts build on the state left
 * by those before, such as the signed-in guest or the changed team, so steps can't be moved
 * freely. One shared flag gathers the outcomes, stops further pictures after a failure and decides
 * the result.
 */
#include "app/tour.h"

#include <fmt/format.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/game_instance.h"
#include "app/ui_driver.h"
#include "platform/core/log.h"
#include "platform/input/key_code.h"
#include "player/player_caches.h"
#include "platform/scene/scene_object.h"
#include "service/local/password_hash.h"
#include "ui/ui_history_manager.h"
#include "ui/ui_item.h"
#include "ui/ui_item_selection.h"
#include "battle/character_entity.h"
#include "battle/rules/base_character_entity.h"
#include "battle/ui_battle.h"
#include "data/game_database.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/world.h"

namespace qelvar::app {

namespace fs = std::filesystem;
namespace Key = platform::input::Key;

namespace {

constexpr const char* kLogin = "Login";
constexpr const char* kManageContent = "Manage/Content";

class Tour {
 public:
  Tour(GameApp& app, const TourOptions& options, std::ostream& out, std::ostream& err)
      : app_(app), ui_(app), options_(options), out_(out), err_(err) {}

  // Failure sticks: once ok_ is false it stays false, and just the first fault is printed. The
  // argument is worked out before the call, so presses after a failure are still sent. The result
  // is that of the whole walk: a good step after a bad one also returns false.
  bool Step(bool ok, const std::string& what) {
    if (!ok && ok_) err_ << "qelvar: the tour could not " << what << "\n";
    ok_ = ok_ && ok;
    return ok_;
  }

  // The number goes up only while the walk is good, so the first picture is 01-login-start.png and
  // the next 02-login-dialog.png. A picture that can't be saved counts as a failed step.
  void Shot(const std::string& name) {
    if (!ok_) return;
    const fs::path file = options_.outDir / fmt::format("{:02}-{}.png", ++count_, name);
    std::string error;
    if (!ui_.Shot(file, &error)) {
      Step(false, "save " + file.string() + ": " + error);
      return;
    }
    out_ << "  " << file.filename().string() << "\n";
  }

  // Needs the character's card in the Characters list, because the item is taken from it. All
  // lookups come before any change, so a false return leaves the game as it was. The screen gets
  // its item before the history moves to it.
  bool OpenEvolve(const std::string& dataId) {
    auto* evolve = ui_.Find(std::string(kManageContent) + "/Evolve");
    auto* history = ui_.Find(kManageContent);
    auto* screen = evolve ? evolve->GetComponent<ui::UIItemEvolve>() : nullptr;
    auto* stack = history ? history->GetComponent<ui::UIHistoryManager>() : nullptr;
    ui::UIItem* card = ui_.Card(std::string(kManageContent) + "/Characters/List", CardOf(dataId));
    if (!screen || !stack || !card) return false;
    screen->SetItem(card->data);
    stack->Next(screen);
    ui_.Settle();
    return true;
  }

  bool Open(const std::string& menuEntry) { return Step(ui_.Click("Manage/Menu/" + menuEntry), "open " + menuEntry); }

  int Run() {
    ui_.Settle();
    Shot("login-start");
    Step(ui_.Click(std::string(kLogin) + "/Start"), "press start");
    Shot("login-dialog");
    // Signing in with nothing typed: the service's refusal in the error dialog (its log line
    // is expected here, so it is kept off the terminal).
    {
      platform::core::LogCapture expected({.silenceStderr = true});
      Step(ui_.Click(std::string(kLogin) + "/LoginDialog/Panel/SignIn"), "sign in with empty fields");
    }
    Shot("login-error");
    // Return answers the error dialog; the presses that follow are on the login dialog again.
    ui_.Key(Key::Return);
    ui_.Settle();
    Step(ui_.Click(std::string(kLogin) + "/LoginDialog/Panel/OpenRegister"), "open the register dialog");
    Shot("register-dialog");
    Step(ui_.Click(std::string(kLogin) + "/RegisterDialog/Panel/OpenLogin"), "go back to the login dialog");
    Step(ui_.Click(std::string(kLogin) + "/LoginDialog/Panel/Guest"), "sign in as a guest");
    Shot("profile-name-dialog");
    ui_.Type("Aria");
    ui_.Key(Key::Return);
    ui_.Settle();
    Step(ui_.Shown("Manage/Header"), "reach the manage scene");
    Shot("manage-home");

    Open("Characters");
    Shot("characters");
    Open("Equipment");
    Shot("equipment");
    Open("Formations");
    Shot("formations");
    // The third character leaves the team, so that there is something to feed to the first.
    Step(ui_.Click(std::string(kManageContent) + "/Formations/Boards/Board/Slots/Slot2/Card"), "empty a slot");
    Step(ui_.ClickCard(std::string(kManageContent) + "/Formations/Characters", CardOf("ARCHER")), "pick a character");
    Shot("formations-picked");
    Step(ui_.Click(std::string(kManageContent) + "/Formations/Boards/Board/Slots/Slot3"), "place the character");

    Open("Characters");
    Step(ui_.ClickCard(std::string(kManageContent) + "/Characters/List", CardOf("KNIGHT")), "pick the knight");
    Step(ui_.Click(std::string(kManageContent) + "/Characters/Detail/Actions/LevelUp"), "open the level-up screen");
    // The material is picked for the picture, but no level-up is confirmed: Back leaves the
    // screen.
    Step(ui_.ClickCard(std::string(kManageContent) + "/LevelUp/Materials", CardOf("ACOLYTE")), "pick a material");
    Shot("level-up");
    Step(ui_.Click(std::string(kManageContent) + "/LevelUp/Back"), "go back");
    // A new player's characters cannot evolve yet (the button is off): the screen is opened
    // as the button would open it, to show the requirement.
    Step(OpenEvolve("KNIGHT"), "open the evolve screen");
    Shot("evolve");
    ui_.Key(Key::Escape);
    ui_.Settle();
    Step(ui_.Click(std::string(kManageContent) + "/Characters/Detail/Actions/Equipment"), "open the equipment screen");
    Shot("character-equipment");

    Open("Equipment");
    Step(ui_.ClickCard(std::string(kManageContent) + "/Equipment/List", CardOf("LEATHER_ARMOR")), "pick the armor");
    Step(ui_.Click(std::string(kManageContent) + "/Equipment/Detail/Actions/Sell"), "open the sell screen");
    Shot("sell");

    Open("Settings");
    Shot("settings");
    // Paths name objects and not their shown text, so the same presses work in either language.
    // The second press on this choice turns the language back for the rest of the walk.
    Step(ui_.Click(std::string(kManageContent) + "/Settings/Language/Choice"), "change the language");
    Open("Characters");
    Shot("characters-german");
    Open("Settings");
    Step(ui_.Click(std::string(kManageContent) + "/Settings/Language/Choice"), "change the language back");

    ui_.Click("Manage/Menu/Home");
    // The first Escape on the home screen brings up the quit dialog and the second closes it, so
    // that the walk can go on.
    ui_.Key(Key::Escape);
    ui_.Settle();
    Shot("quit-dialog");
    ui_.Key(Key::Escape);
    ui_.Settle();

    // Not reached by input in this part of the game: the reward dialog (loot boxes open it)
    // and the loading indicator (the local save answers at once).
    std::vector<player::PlayerItemPtr> rewards;
    for (const auto& item : app_.Caches().items.Values())
      if (item && item->EquipmentData()) rewards.push_back(item);
    app_.Instance().ShowRewardItemsDialog(rewards);
    ui_.Settle();
    Shot("reward-dialog");
    ui_.Key(Key::Escape);
    app_.Instance().ShowLoading();
    ui_.Settle();
    Shot("loading");
    app_.Instance().HideLoading();
    ui_.Settle();
    // The battle part has waits of up to 30000 frames, so a walk that has already failed ends
    // before it.
    if (!ok_) return 1;
    BattleTour();
    return ok_ ? 0 : 1;
  }

  // Frames until `done`, at most `limit`.
  bool Until(const std::function<bool()>& done, int limit = 6000) {
    // The condition is tested before each frame and once more after the last, so a state that is
    // already there costs no frame. At the driver's default of 1/60 second, 6000 frames are 100
    // seconds of game time.
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      ui_.Frames(1);
    }
    return done();
  }

  // A foe has no fixed path to press, so the middle of its sprite's screen rectangle is used. The
  // first living foe with a sprite wider than 0 is taken; false means that none was found.
  bool ClickFoe() {
    for (auto* c : app_.World().FindComponents<battle::CharacterEntity>())
      if (c->Logic() && !c->Logic()->IsPlayerCharacter() && c->Logic()->IsAlive())
        if (auto* sprite = c->Object().GetComponentInChildren<platform::render::SpriteRenderer>()) {
          const auto r = sprite->ScreenRect();
          if (r.w > 0) return ui_.ClickAt(r.Center());
        }
    return false;
  }

  void BattleTour() {
    Open("Stages");
    Shot("stages");
    Step(ui_.Click(std::string(kManageContent) + "/Stages/Chapter1List/Content/Card/Prepare"), "prepare stage 1-1");
    Step(ui_.Click(std::string(kManageContent) + "/Preparation/Helpers/Content/Card"), "pick a helper");
    Shot("preparation");
    Step(ui_.Click(std::string(kManageContent) + "/Preparation/Start/Label"), "start the stage");
    Step(Until([&] { return ui_.Shown("Battle/Actions"); }), "reach a manual turn");
    ui_.Frames(30);
    Shot("battle-turn");
    Step(ui_.Click("Battle/Actions/Skill0"), "pick a skill");
    Step(ClickFoe(), "pick a foe");
    // The picture is of the hit: taken while its number is up.
    Step(Until([&] { return !app_.World().FindComponents<battle::UICombatText>().empty(); }), "see the hit");
    // Eight frames are about 0.13 seconds: the hit moves on a little, without the 20 frames that
    // Settle would take.
    ui_.Frames(8);
    Shot("battle-hit");
    Step(ui_.Click("Battle/Header/Pause"), "pause");
    Shot("battle-pause");
    Step(ui_.Click("Battle/Pause/Panel/Continue"), "continue");
    // Comes after the manual turn, since the pictures above need a skill and a foe picked by hand.
    // From here the fight runs to its end with no more presses, hence the longer limit below.
    Step(ui_.Click("Battle/Header/AutoPlay"), "switch auto-play on");
    Step(Until([&] { return ui_.Shown("Battle/Win/Panel"); }, 20000), "win");
    ui_.Settle();
    Shot("battle-win");
    Step(ui_.Click("Battle/Win/Panel/Manage"), "go back to the camp");
    Step(Until([&] { return ui_.Shown("Manage/Header"); }), "reach the camp");
    ui_.Settle();

    Open("Shop");
    Shot("shop");
    Step(ui_.Click(std::string(kManageContent) + "/Shop/LootBoxes/Content/Card/Odds"), "open the odds page");
    Shot("loot-box-odds");
    Step(ui_.Click(std::string(kManageContent) + "/Shop/Odds/Panel/Close"), "close the odds page");
    Step(ui_.Click(std::string(kManageContent) + "/Shop/LootBoxes/Content/Card/Pack0"), "open a loot box");
    Shot("loot-box-reveal");
    ui_.Key(Key::Escape);
    ui_.Settle();
    Step(ui_.Click(std::string(kManageContent) + "/Shop/Packages/List/Card/Buy"), "press a package");
    Step(ui_.Shown("Shell/MessageDialog/Panel"), "the test store asks");
    Shot("package-test-store");
    ui_.Key(Key::Return);
    ui_.Settle();
    Shot("package-bought");
    Open("Friends");
    Shot("friends");

    // The last stage is out of reach of a new party: the defeat, as the battle shows it.
    const data::BaseStage* hardest = app_.Database().stages.back();
    app_.Instance().StartStage(hardest, nullptr, {});
    Step(Until([&] { return ui_.Shown("Battle/Lose/Panel"); }, 30000), "lose the last stage");
    ui_.Settle();
    Shot("battle-lose");
  }

 private:
  GameApp& app_;
  UiDriver ui_;
  const TourOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  bool ok_ = true;
  int count_ = 0;
};

}  // namespace

// Returns 1 unless the app was made and the whole walk held. A dataDir given by the caller is used
// as it is and kept afterwards; just the folder chosen here is deleted.
int RunTour(const TourOptions& options, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  fs::create_directories(options.outDir, ec);
  fs::path dataDir = options.dataDir;
  bool temporary = false;
  if (dataDir.empty()) {
    // The process id keeps tours that run at the same time in separate folders. An id can come
    // round again, so anything left under this name is removed first and the save starts fresh.
    dataDir = fs::temp_directory_path() / ("qelvar-tour-" + std::to_string(::getpid()));
    fs::remove_all(dataDir, ec);
    temporary = true;
  }
  int result = 1;
  {
    GameAppOptions o;
    o.contentDir = options.contentDir;
    o.dataDir = dataDir;
    o.width = options.width;
    o.height = options.height;
    o.virtualClock = true;
    o.deviceId = "qelvar-tour";
    // A throwaway save: the cheapest password hash will do.
    o.serviceSettings.passwordHash = service::local::PasswordHashSettings::TestSpeed();
    std::string error;
    auto app = GameApp::Create(o, &error);
    if (!app) {
      err << "qelvar: " << error << "\n";
    } else {
      out << "Tour of the screens, into " << options.outDir.string() << ":\n";
      result = Tour(*app, options, out, err).Run();
    }
  }
  // The inner block has ended by now, so the app is destroyed before its save folder is deleted.
  if (temporary) fs::remove_all(dataDir, ec);
  return result;
}

}  // namespace qelvar::app
