/*
 * Shows a screen of widgets, either in a window or as a saved picture with no window at all.
 * RunGallery creates the renderer, audio, component types and world, then lets Gallery load the
 * screen from JSON and connect its widgets to callbacks. After that the world is stepped: a fixed
 * number of times for a screenshot, or in real time until the event pump reports the end. The
 * callbacks point back to the Gallery and its widgets, so it has to live as long as the world is
 * stepped.
 */
#include "gallery.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

#include "platform/audio/audio_system.h"
#include "platform/audio/sound_source.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/core/preferences.h"
#include "platform/input/input.h"
#include "platform/input/sdl_input.h"
#include "platform/render/render_components.h"
#include "platform/render/render_target.h"
#include "platform/render/renderer.h"
#include "platform/scene/world.h"
#include "platform/widgets/button.h"
#include "platform/widgets/slider.h"
#include "platform/widgets/text.h"
#include "platform/widgets/toggle.h"
#include "platform/widgets/widget_components.h"
#include "platform/widgets/widget_system.h"
#include "ui/ui_components.h"
#include "ui/ui_input_dialog.h"
#include "ui/ui_list.h"
#include "util/audio_settings.h"

namespace qelvar::gallery {
namespace {

namespace scene = platform::scene;
namespace widgets = platform::widgets;
namespace render = platform::render;

struct CardRecord {
  std::string name;
};

// A card of the gallery's list: a name on a tile, with a marker while selected.
class GalleryCard : public ui::UIDataItem<CardRecord> {
 public:
  // A handle that is asked again at each use; when it yields no text, the card simply shows no
  // name.
  scene::ComponentHandle<widgets::Text> label;
  void UpdateData() override {
    if (auto* t = label.Get()) t->text = data ? data->name : "";
  }
  void Clear() override {
    if (auto* t = label.Get()) t->text.clear();
  }
  bool IsEmpty() const override { return !data; }
};

class GalleryCardList : public ui::UIDataItemList<GalleryCard, CardRecord> {};

// Gives null both for a missing object and for an object without this component, with the same
// warning. Callers test the result, so a screen that lacks a widget still runs without it.
template <class T>
T* Find(scene::World& world, const char* path) {
  scene::SceneObject* o = world.Find(path);
  T* c = o ? o->GetComponent<T>() : nullptr;
  if (!c) platform::core::LogWarning(std::string("Gallery: no ") + path);
  return c;
}

// Must not be copied or moved once Build has run, because the callbacks capture this. The world
// and the options are only referenced and belong to the caller.
class Gallery {
 public:
  Gallery(scene::World& world, const GalleryOptions& options) : world_(world), options_(options) {}

  bool Build() {
    auto file = options_.contentDir / "screens" / (options_.screen + ".json");
    // Loading comes first, since the lookups below search the objects it makes. Only an empty load
    // fails the build; a missing widget leaves its pointer null.
    if (world_.LoadObjects(file).empty()) {
      std::cerr << "qelvar-gallery: cannot load " << file.string() << "\n";
      return false;
    }
    auto* audio = &world_.CreateObject("Audio");
    // Added before WireSettings, so that the manager is there when the volume slider and the mute
    // toggle are attached.
    audio->AddComponent<util::AudioManager>();
    status_ = Find<widgets::Text>(world_, "Gallery/Status/Text");
    message_ = Find<ui::UIMessageDialog>(world_, "Gallery/MessageDialog");
    input_ = Find<ui::UIInputDialog>(world_, "Gallery/InputDialog");
    WireButtons();
    WireSettings();
    BuildCards();
    return true;
  }

  void OpenDialogs() {
    ShowMessage("Message dialog", "Every widget of the engine on one screen. OK closes this dialog.");
    AskName();
    // Comes after AskName, which resets the input before showing it; set earlier, the name could
    // be lost.
    if (input_) input_->SetInputContent("Aria");
  }

 private:
  void SetStatus(const std::string& text) {
    if (status_) status_->text = text;
  }

  // One dialog serves all messages: each call replaces the title, the text and the action of the
  // one before.
  void ShowMessage(const std::string& title, const std::string& content) {
    if (!message_) return;
    message_->SetData({title, content});
    message_->actionYes = [this] { SetStatus("Message closed."); };
    message_->Show();
  }

  void AskName() {
    if (!input_) return;
    // Reset first, then the texts, so that the reset cannot undo them.
    input_->SetInputPropertiesToDefault();
    input_->SetData({"Input dialog", "What is your hero called?"});
    input_->SetInputPlaceHolder("Hero name");
    // The name is read when the player confirms, not when the dialog opens. "Aria" gives "Welcome,
    // Aria.", and an empty field gets a message of its own instead of a gap.
    input_->actionYes = [this] {
      std::string name = input_->InputContent();
      ShowMessage("Hello", name.empty() ? "A hero with no name." : "Welcome, " + name + ".");
    };
    input_->actionCancel = [this] { SetStatus("Name not given."); };
    input_->Show();
  }

  void WireButtons() {
    if (auto* b = Find<widgets::Button>(world_, "Gallery/Controls/ShowMessage"))
      b->onClick.Attach(this, [this] { ShowMessage("Message dialog", "A message with one button."); });
    if (auto* b = Find<widgets::Button>(world_, "Gallery/Controls/AskName"))
      b->onClick.Attach(this, [this] { AskName(); });
    for (const char* name : {"Easy", "Normal", "Hard"}) {
      std::string path = std::string("Gallery/Controls/Options/") + name;
      if (auto* t = Find<widgets::Toggle>(world_, path.c_str()))
        t->onValueChanged.Attach(this, [this, n = std::string(name)](bool on) {
          // A toggle that goes off writes nothing, so when one option replaces another the status
          // keeps the new one.
          if (on) SetStatus("Difficulty: " + n);
        });
    }
  }

  // Adds the audio components in code, with their type set before they are attached. Objects that
  // are absent are passed over without a warning, as this does not go through the Find helper
  // above.
  void WireSettings() {
    if (auto* o = world_.Find("Gallery/Controls/Volume")) {
      auto slider = std::make_unique<util::AudioSlider>();
      slider->type = util::AudioComponentSettingType::BGM;
      o->AttachComponent(std::move(slider), true);
    }
    if (auto* o = world_.Find("Gallery/Controls/Mute")) {
      auto toggle = std::make_unique<util::AudioToggle>();
      toggle->type = util::AudioComponentSettingType::SFX;
      o->AttachComponent(std::move(toggle), true);
    }
  }

  // Sets up the list completely before attaching it, then adds the cards, and last picks two of
  // them. Without both the list object and its content object nothing is built.
  void BuildCards() {
    scene::SceneObject* cardsObject = world_.Find("Gallery/Cards");
    scene::SceneObject* content = world_.Find("Gallery/Cards/View/Content");
    if (!cardsObject || !content) return;
    auto list = std::make_unique<GalleryCardList>();
    list->selectable = true;
    list->multipleSelection = true;
    // The status text below has the same 2 written into it, so change both together.
    list->limitSelection = 2;
    list->container = content->Handle();
    auto cardFile = options_.contentDir / "screens" / "gallery_card.json";
    // Makes one card under the given parent and returns its object, or null when the card file
    // yields nothing. The path is captured by value because the factory is kept by the list and
    // outlives this method's locals.
    list->entryFactory = [this, cardFile](scene::SceneObject& parent) -> scene::SceneObject* {
      auto made = world_.LoadObjects(cardFile, &parent);
      if (made.empty()) return nullptr;
      scene::SceneObject& o = *made.front();
      auto card = std::make_unique<GalleryCard>();
      if (auto* label = o.Find("Label")) card->label = label->GetComponent<widgets::Text>()->HandleAs<widgets::Text>();
      if (auto* mark = o.Find("Selected")) card->selectedObject = mark->Handle();
      // The label and marker are set before the card is handed over, because the local pointer is
      // empty after the move.
      o.AttachComponent(std::move(card), true);
      return &o;
    };
    // The object now owns the list, and list itself is empty. The cast is right because the
    // component handed over is a GalleryCardList; the reference is what the callback below
    // captures.
    auto& cards = static_cast<GalleryCardList&>(cardsObject->AttachComponent(std::move(list), true));
    // Attached before the two clicks at the end, so that those picks can reach the status line
    // too.
    cards.eventSelect.Attach(this, [this, &cards](ui::UIDataItem<>&) {
      SetStatus(std::to_string(cards.GetSelectedIdList().size()) + " of 2 cards picked.");
    });
    const char* names[] = {"Knight", "Archer", "Mage", "Rogue", "Cleric", "Bard", "Monk", "Ranger", "Druid", "Paladin"};
    int i = 0;
    for (const char* name : names) {
      // Ids follow the order of the names from 0: Knight is card0, Archer card1, Mage card2.
      std::string id = "card" + std::to_string(i++);
      if (GalleryCard* card = cards.SetListItem(id)) card->SetData(std::make_shared<CardRecord>(CardRecord{name}));
    }
    // Archer and Mage are picked through OnClick, the way a player's click would do it, which uses
    // up the limit of two.
    if (GalleryCard* c = cards.Find("card1")) c->OnClick();
    if (GalleryCard* c = cards.Find("card2")) c->OnClick();
  }

  scene::World& world_;
  const GalleryOptions& options_;
  // These three point to components the world owns, and stay null when the screen does not have
  // them.
  widgets::Text* status_ = nullptr;
  ui::UIMessageDialog* message_ = nullptr;
  ui::UIInputDialog* input_ = nullptr;
};

constexpr render::Color kBackground{12, 14, 20, 255};

}  // namespace

// The presence of a screenshot path decides the whole mode: no window, no sound device, no stored
// preferences, and a run that ends by itself. Returns 1 when the renderer, the screen or the
// picture fails.
int RunGallery(const GalleryOptions& options) {
  bool headless = options.screenshot.has_value();
  render::RendererSettings rs;
  rs.width = options.width;
  rs.height = options.height;
  rs.window = !headless;
  rs.title = "Qelvar gallery";
  rs.contentDir = options.contentDir;
  std::string error;
  // Created before the world, so it is destroyed after it; the world's draw callback refers to
  // this renderer.
  auto renderer = render::Renderer::Create(rs, &error);
  if (!renderer) {
    std::cerr << "qelvar-gallery: " << error << "\n";
    return 1;
  }
  platform::audio::AudioSettings as;
  as.contentDir = options.contentDir;
  as.openDevice = !headless;
  platform::audio::AudioSystem audio(as);

  // The window keeps its choices beside the game's; a screenshot stores nothing.
  std::unique_ptr<platform::core::Preferences> prefs;
  if (!headless) {
    prefs = std::make_unique<platform::core::Preferences>(
        platform::core::PreferencesSettings{platform::core::UserDataDir() / "gallery-preferences.json"});
    // A shared pointer to an object that this function owns. It is set before Build adds the
    // AudioManager.
    util::AudioManager::defaultPreferences = prefs.get();
  }

  // All types are registered before Build loads the screen, whose objects are made from them.
  widgets::RegisterWidgetComponents();
  render::RegisterRenderComponents();
  platform::audio::RegisterAudioComponents();
  ui::RegisterUiComponents();
  util::RegisterAudioSettingComponents();

  scene::WorldSettings ws;
  ws.contentDir = options.contentDir;
  scene::World world(ws);
  auto& system = widgets::WidgetSystem::Of(world);
  // Uses the size the renderer reports, not the one asked for in the options.
  system.SetScreenSize({static_cast<float>(renderer->Width()), static_cast<float>(renderer->Height())});
  if (!headless) system.textInputHook = render::SetTextInputActive;
  // Opens the frame and draws, but leaves EndFrame to the code below: a screenshot has to be taken
  // between the two.
  world.SetDrawCallback([&](scene::World& w) {
    renderer->BeginFrame(kBackground);
    render::DrawWorld(w, *renderer);
  });

  Gallery gallery(world, options);
  if (!gallery.Build()) return 1;

  if (headless) {
    if (options.openDialogs) gallery.OpenDialogs();
    // Steps of fixed length make the picture independent of the machine's speed: 60 frames are one
    // second of the world's time. Dialogs are opened before this, so that they are in the picture.
    for (int i = 0; i < options.frames; ++i) world.Step(1.0f / 60);
    // Saved before EndFrame, while the frame drawn by the last step is still open.
    if (!renderer->SaveScreenshot(*options.screenshot, &error)) {
      std::cerr << "qelvar-gallery: " << error << "\n";
      return 1;
    }
    renderer->EndFrame();
    std::cout << "qelvar-gallery: wrote " << options.screenshot->string() << "\n";
    util::AudioManager::defaultPreferences = nullptr;
    return 0;
  }

  platform::input::SdlEventPump pump(platform::input::Input::Of(world));
  auto last = std::chrono::steady_clock::now();
  while (true) {
    // Refreshed each round before the events are read, so that input follows a window that has
    // been resized.
    pump.windowSize = {static_cast<float>(renderer->Width()), static_cast<float>(renderer->Height())};
    if (!pump.Pump()) break;
    // One reading serves twice: as the end of the last step's time and as the base of the sleep
    // below. A round that took 10 ms sleeps about 5 more, and one over 15 ms does not sleep.
    auto now = std::chrono::steady_clock::now();
    float dt = std::chrono::duration<float>(now - last).count();
    last = now;
    world.Step(dt);
    renderer->EndFrame();
    // Vsync paces most windows; this keeps a software window from spinning.
    std::this_thread::sleep_until(now + std::chrono::milliseconds(15));
  }
  // Cleared before prefs is destroyed on return, or the shared pointer would be left dangling.
  util::AudioManager::defaultPreferences = nullptr;
  return 0;
}

}  // namespace qelvar::gallery
