#include "app/tour.h"

#include <fmt/format.h>
#include <unistd.h>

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

namespace qelvar::app {

namespace fs = std::filesystem;
namespace Key = platform::input::Key;

namespace {

constexpr const char* kLogin = "Login";
constexpr const char* kContent = "Manage/Content";

class Tour {
 public:
  Tour(GameApp& app, const TourOptions& options, std::ostream& out, std::ostream& err)
      : app_(app), ui_(app), options_(options), out_(out), err_(err) {}

  bool Step(bool ok, const std::string& what) {
    if (!ok && ok_) err_ << "qelvar: the tour could not " << what << "\n";
    ok_ = ok_ && ok;
    return ok_;
  }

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

  bool OpenEvolve(const std::string& dataId) {
    auto* evolve = ui_.Find(std::string(kContent) + "/Evolve");
    auto* history = ui_.Find(kContent);
    auto* screen = evolve ? evolve->GetComponent<ui::UIItemEvolve>() : nullptr;
    auto* stack = history ? history->GetComponent<ui::UIHistoryManager>() : nullptr;
    ui::UIItem* card = ui_.Card(std::string(kContent) + "/Characters/List", CardOf(dataId));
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
    Step(ui_.Click(std::string(kContent) + "/Formations/Boards/Board/Slots/Slot2/Card"), "empty a slot");
    Step(ui_.ClickCard(std::string(kContent) + "/Formations/Characters", CardOf("ARCHER")), "pick a character");
    Shot("formations-picked");
    Step(ui_.Click(std::string(kContent) + "/Formations/Boards/Board/Slots/Slot3"), "place the character");

    Open("Characters");
    Step(ui_.ClickCard(std::string(kContent) + "/Characters/List", CardOf("KNIGHT")), "pick the knight");
    Step(ui_.Click(std::string(kContent) + "/Characters/Detail/Actions/LevelUp"), "open the level-up screen");
    Step(ui_.ClickCard(std::string(kContent) + "/LevelUp/Materials", CardOf("ACOLYTE")), "pick a material");
    Shot("level-up");
    Step(ui_.Click(std::string(kContent) + "/LevelUp/Back"), "go back");
    // A new player's characters cannot evolve yet (the button is off): the screen is opened
    // as the button would open it, to show the requirement.
    Step(OpenEvolve("KNIGHT"), "open the evolve screen");
    Shot("evolve");
    ui_.Key(Key::Escape);
    ui_.Settle();
    Step(ui_.Click(std::string(kContent) + "/Characters/Detail/Actions/Equipment"), "open the equipment screen");
    Shot("character-equipment");

    Open("Equipment");
    Step(ui_.ClickCard(std::string(kContent) + "/Equipment/List", CardOf("LEATHER_ARMOR")), "pick the armor");
    Step(ui_.Click(std::string(kContent) + "/Equipment/Detail/Actions/Sell"), "open the sell screen");
    Shot("sell");

    Open("Settings");
    Shot("settings");
    Step(ui_.Click(std::string(kContent) + "/Settings/Language/Choice"), "change the language");
    Open("Characters");
    Shot("characters-german");
    Open("Settings");
    Step(ui_.Click(std::string(kContent) + "/Settings/Language/Choice"), "change the language back");

    ui_.Click("Manage/Menu/Home");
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
    return ok_ ? 0 : 1;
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

int RunTour(const TourOptions& options, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  fs::create_directories(options.outDir, ec);
  fs::path dataDir = options.dataDir;
  bool temporary = false;
  if (dataDir.empty()) {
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
  if (temporary) fs::remove_all(dataDir, ec);
  return result;
}

}  // namespace qelvar::app
