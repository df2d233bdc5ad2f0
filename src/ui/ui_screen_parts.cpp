/*
 * Holds small, mostly independent behaviours that screens attach to their objects. The animated
 * ones advance their own clock by unscaled time and write alpha values, so they do not follow the
 * game's time scale. Dragging builds a temporary object under the canvas and, on release, looks
 * upward from the widget under the pointer for a card that accepts drops. The modal and Escape
 * parts answer cancel requests and report whether they used them. Settings change the language
 * through ApplyLanguage, and the language label is read anew each frame.
 */
#include "ui/ui_screen_parts.h"

#include <algorithm>
#include <cmath>

#include "i18n/default_locale.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/canvas.h"
#include "platform/widgets/canvas_group.h"
#include "platform/widgets/rect_transform.h"
#include "platform/widgets/widget_system.h"
#include "player/player_caches.h"
#include "ui/game_shell.h"
#include "ui/ui_history_manager.h"
#include "ui/ui_read.h"
#include "ui/ui_text_format.h"

namespace qelvar::ui {

namespace widgets = platform::widgets;
using i18n::LanguageManager;

// ---- screens of a scene

void ScreenLoader::Awake() {
  // A screen that fails to load is logged and the remaining ones are still tried.
  for (const std::string& name : screens)
    if (World().LoadScreen(name).empty()) platform::core::LogError("Scene '" + World().SceneName() + "': no screen '" + name + "'");
}

void ScreenLoader::Read(scene::JsonReader& reader) { screens = reader.StringList("screens"); }

// ---- pulse

void UIPulse::Update(const scene::FrameTime& time) {
  // A period of zero or less switches the pulse off and keeps the division below valid.
  if (period <= 0) return;
  // The phase is the elapsed share of one period; wrapping it at 1 keeps the float small and
  // precise however long the screen stays open.
  phase_ = std::fmod(phase_ + time.unscaledDeltaTime / period, 1.0f);
  const float wave = 0.5f + 0.5f * std::cos(phase_ * 6.2831853f);
  // With low at 0.35, phase 0 gives a wave of 1 and alpha 255, and phase 0.5 gives a wave of 0 and
  // alpha 89. The result fits a byte as long as low lies between 0 and 1.
  const auto alpha = static_cast<std::uint8_t>(std::lround(255 * (low + (1 - low) * wave)));
  for (auto* g : Object().GetComponents<widgets::Graphic>()) g->color.a = alpha;
}

void UIPulse::Read(scene::JsonReader& reader) {
  low = reader.Float("low", low);
  period = reader.Float("period", period);
}

// ---- language text

void UILanguageText::Update(const scene::FrameTime&) {
  auto* text = Object().GetComponent<widgets::Text>();
  // Comes before the replacement, so a pattern written in this frame is filled in the same frame.
  shown_.Update(text ? &text->text : nullptr);
  if (!text || argument.empty()) return;
  // With the argument "3", "Chapter {0}" becomes "Chapter 3". Once filled, the mark is no longer
  // found and the text is left alone until the pattern is written again.
  if (auto at = text->text.find("{0}"); at != std::string::npos) text->text.replace(at, 3, argument);
}

void UILanguageText::Read(scene::JsonReader& reader) {
  reader.Require("dataKey");
  // Update works from shown_, so the key and default are stored there as well as in the public
  // fields.
  shown_.dataKey = dataKey = reader.String("dataKey");
  shown_.defaultText = defaultText = reader.String("defaultText");
  argument = reader.String("argument", argument);
}

// ---- fade-in

widgets::CanvasGroup* UIFadeIn::Group() {
  // The group is added on first need, so callers can use the result without a null check.
  auto* group = Object().GetComponent<widgets::CanvasGroup>();
  return group ? group : &Object().AddComponent<widgets::CanvasGroup>();
}

// Starts over at each showing. Going transparent here avoids a frame at full opacity before the
// first Update; a duration of zero or less is opaque at once, and Update then has nothing to do.
void UIFadeIn::OnEnable() {
  elapsed_ = 0;
  Group()->alpha = duration > 0 ? 0.0f : 1.0f;
}

void UIFadeIn::Update(const scene::FrameTime& time) {
  // After the fade has ended the alpha is no longer written, so other code may change it.
  if (elapsed_ >= duration) return;
  elapsed_ += time.unscaledDeltaTime;
  // Eased out: quick at first, settling at full opacity.
  float t = duration > 0 ? std::clamp(elapsed_ / duration, 0.0f, 1.0f) : 1.0f;
  // Halfway through, at 0.09 of 0.18 seconds, t is 0.5 and alpha already 0.75. The clamp makes the
  // last step land exactly on 1.
  Group()->alpha = 1 - (1 - t) * (1 - t);
}

void UIFadeIn::Read(scene::JsonReader& reader) { duration = reader.Float("duration", duration); }

// ---- spinner

void UISpinner::Update(const scene::FrameTime& time) {
  phase_ = std::fmod(phase_ + time.unscaledDeltaTime * turnsPerSecond, 1.0f);
  auto children = Object().Children();
  // Also keeps the division by the number of children valid.
  if (children.empty()) return;
  const float n = static_cast<float>(children.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    auto* image = children[i]->GetComponent<widgets::Image>();
    // A child without an image is skipped but still keeps its place in the round, leaving a gap.
    if (!image) continue;
    // The lit dot runs round; the ones behind it fade.
    float behind = std::fmod(phase_ - static_cast<float>(i) / n + 1.0f, 1.0f);
    // With four children and phase 0.5, child 2 is lit at 255, child 1 is a quarter turn behind at
    // 204, and child 3 is three quarters behind at 102. The added 1 above keeps the distance from
    // going negative.
    image->color.a = static_cast<std::uint8_t>(std::lround(255 * (1 - 0.8f * behind)));
  }
}

void UISpinner::Read(scene::JsonReader& reader) { turnsPerSecond = reader.Float("turnsPerSecond", turnsPerSecond); }

// ---- drag a card onto a slot

void UIItemDrag::MoveGhost(platform::render::Vec2 position) {
  scene::SceneObject* ghost = ghost_.Get();
  if (!ghost) return;
  auto* rt = ghost->GetComponent<widgets::RectTransform>();
  const float scale = widgets::CanvasScaleOf(*ghost);
  // Pointer positions are divided by the canvas scale to get canvas units: at scale 2, a pointer
  // at (400, 300) puts the ghost at (200, 150).
  if (rt && scale > 0) rt->anchoredPosition = {position.x / scale, position.y / scale};
}

void UIItemDrag::OnBeginDrag(const widgets::PointerEvent& e) {
  UIItem* card = Object().GetComponent<UIItem>();
  auto* canvas = Object().GetComponentInParent<widgets::Canvas>();
  if (!card || !card->data || !canvas) return;
  // Clears a ghost left from an earlier drag, so there is at most one per card.
  DropGhost();
  // Hangs under the canvas object, not under the card, so it does not depend on the card's place
  // in the hierarchy and must be removed explicitly.
  scene::SceneObject& ghost = World().CreateObject("DragGhost", &canvas->Object());
  auto& rt = ghost.AddComponent<widgets::RectTransform>();
  // MoveGhost relies on this anchor: the position it sets is the offset from the canvas corner,
  // and the centred pivot puts the ghost's middle under the pointer.
  rt.anchorMin = rt.anchorMax = {0, 0};
  rt.pivot = {0.5f, 0.5f};
  rt.sizeDelta = {ghostSize, ghostSize};
  rt.ignoreLayout = true;
  auto& back = ghost.AddComponent<widgets::Image>();
  back.color = {20, 26, 38, 200};
  back.cornerRadius = 10;
  // Neither ghost image may take raycasts, or the ghost under the pointer could be hit instead of
  // the slot below.
  back.raycastTarget = false;
  scene::SceneObject& iconObject = World().CreateObject("Icon", &ghost);
  auto& iconRect = iconObject.AddComponent<widgets::RectTransform>();
  iconRect.Stretch();
  // With stretched anchors the size is relative to the parent, so a ghost of 72 holds an icon of
  // 60.
  iconRect.sizeDelta = {-12, -12};
  auto& icon = iconObject.AddComponent<widgets::Image>();
  icon.image = IconAsset(card->data->Icon());
  icon.preserveAspect = true;
  icon.raycastTarget = false;
  ghost_ = ghost.Handle();
  MoveGhost(e.position);
}

void UIItemDrag::OnDrag(const widgets::PointerEvent& e) { MoveGhost(e.position); }

void UIItemDrag::OnEndDrag(const widgets::PointerEvent& e) {
  DropGhost();
  UIItem* card = Object().GetComponent<UIItem>();
  auto* system = World().FindSystem<widgets::WidgetSystem>();
  widgets::Graphic* hit = system ? system->Raycast(e.position) : nullptr;
  if (!card || !hit) return;
  // The hit is often an icon or label inside a slot, so the search climbs through the parents. It
  // passes over the dragged card itself and cards without a drop handler, and stops at the first
  // taker so that one drop is delivered once.
  for (scene::SceneObject* o = &hit->Object(); o; o = o->Parent()) {
    UIItem* target = o->GetComponent<UIItem>();
    if (target && target != card && target->onItemDropped) {
      target->onItemDropped(*card);
      return;
    }
  }
}

void UIItemDrag::DropGhost() {
  if (scene::SceneObject* ghost = ghost_.Get()) {
    // Deactivated first, so it is out of sight whenever the destruction takes effect.
    ghost->SetActive(false);
    World().Destroy(*ghost);
  }
  ghost_.Reset();
}

// A screen closed in the middle of a drag gets no chance to finish it here, and the ghost under
// the canvas would otherwise stay behind.
void UIItemDrag::OnDisable() { DropGhost(); }

void UIItemDrag::Read(scene::JsonReader& reader) { ghostSize = reader.Float("ghostSize", ghostSize); }

// ---- modal window

void UIModal::OnEnable() { focusPending_ = true; }

void UIModal::Update(const scene::FrameTime&) {
  // Its widgets become focusable once they are laid out and active: the frame after showing.
  if (!focusPending_) return;
  // Cleared before the attempt, so focus is set at most once per showing and later moves by the
  // player are not undone.
  focusPending_ = false;
  if (auto* system = World().FindSystem<widgets::WidgetSystem>())
    if (widgets::Button* b = firstFocus.Get(); b && b->IsActiveAndEnabled()) system->SetFocus(b);
}

bool UIModal::OnCancel() {
  if (!IsActiveAndEnabled()) return false;
  // A panel is closed through its own Hide so that its hiding logic runs; a plain object is just
  // deactivated.
  if (UIBase* panel = Object().GetComponent<UIBase>()) {
    panel->Hide();
  } else {
    Object().SetActive(false);
  }
  return true;
}

bool UIModal::TrapsFocus() const { return IsActiveAndEnabled(); }

void UIModal::Read(scene::JsonReader& reader) { ReadRef(reader, "firstFocus", firstFocus, "Button"); }

// ---- Escape

bool UIEscapeBack::OnCancel() {
  // Going back comes first. Only an unset or empty history reaches the quit request, and with
  // quitWhenEmpty off the cancel is reported as unused.
  if (UIHistoryManager* h = history.Get(); h && !h->ShownUis().empty()) {
    h->Back();
    return true;
  }
  if (!quitWhenEmpty) return false;
  if (GameShell* shell = ShellOf(World())) shell->RequestQuit();
  return true;
}

void UIEscapeBack::Read(scene::JsonReader& reader) {
  ReadRef(reader, "history", history, "UIHistoryManager");
  quitWhenEmpty = reader.Bool("quitWhenEmpty", quitWhenEmpty);
}

// ---- team preview

void UITeamPreview::Show() {
  // The team is gathered at each showing, so a formation changed while the preview is open appears
  // the next time.
  UIBase::Show();
  UIItemList* list = uiCharacterList.Get();
  GameShell* shell = ShellOf(World());
  player::PlayerCaches* caches = shell ? shell->Caches() : nullptr;
  if (!list || !caches) return;
  std::vector<player::PlayerItemPtr> team;
  player::PlayerPtr me = caches->CurrentPlayer();
  if (me) {
    // In slot order, as the battle places them.
    for (int32_t position = 0; position < 16; ++position) {
      // Covers positions 0 to 15. Empty slots and items missing from the caches are skipped and
      // the gaps close up: slots 0 and 3 filled give two adjacent cards.
      auto slot = caches->Formation(me->selectedFormation, position);
      if (!slot || slot->itemId.empty()) continue;
      if (auto item = caches->items.Find(slot->itemId)) team.push_back(item);
    }
  }
  // Also reached without a current player, in which case the list receives an empty team instead
  // of keeping old cards.
  list->SetListItems(team);
}

void UITeamPreview::Read(scene::JsonReader& reader) {
  ReadBase(reader);
  ReadRef(reader, "uiCharacterList", uiCharacterList, "UIItemList");
}

// ---- settings

void ApplyLanguage(LanguageManager& languages, const std::string& key, platform::core::Preferences* prefs) {
  // Start takes no key, so the choice has to be stored in the manager before the call.
  languages.defaultLanguageKey = key;
  languages.Start();
  // Without preferences the language still changes, but the choice is not stored.
  if (prefs) {
    prefs->SetString(UISettings::PREFS_LANGUAGE, key);
    prefs->Save();
  }
}

std::string LanguageName(const LanguageManager& languages, const std::string& key) {
  // Prefers the name in the language's own table, then the built-in one for "ENG"; anything else
  // falls through to the key, so the result can be shown even for an unknown language.
  if (const i18n::Language* language = languages.GetLanguageFromList(key))
    for (const auto& entry : language->dataList)
      if (entry.key == "TEXT_LANGUAGE_NAME") return entry.value;
  if (const std::string* english = i18n::DefaultLocale::Find("TEXT_LANGUAGE_NAME"); english && key == "ENG")
    return *english;
  return key;
}

std::vector<std::string> UISettings::LanguageKeys() const {
  std::vector<std::string> keys;
  if (auto* languages = World().Service<LanguageManager>())
    for (const auto& language : languages->languageList)
      if (std::find(keys.begin(), keys.end(), language.languageKey) == keys.end())
        keys.push_back(language.languageKey);
  return keys;
}

void UISettings::NextLanguage() {
  auto* languages = World().Service<LanguageManager>();
  const auto keys = LanguageKeys();
  if (!languages || keys.empty()) return;
  // Until a language is in force, the manager's default stands in as the current one.
  const std::string current = LanguageManager::CurrentLanguageKey.value_or(languages->defaultLanguageKey);
  auto it = std::find(keys.begin(), keys.end(), current);
  // Steps through A, B, C and wraps from C to A; a current key not in the list also starts at A.
  // The check for an empty list above is what makes front() valid.
  const std::string& next = it == keys.end() || it + 1 == keys.end() ? keys.front() : *(it + 1);
  GameShell* shell = ShellOf(World());
  ApplyLanguage(*languages, next, shell ? shell->Prefs() : nullptr);
}

void UISettings::SignOut() {
  GameShell* shell = ShellOf(World());
  if (!shell) return;
  // Opening the dialog signs nobody out: that happens in the first callback, and the second does
  // nothing. The lambda keeps the shell pointer, so the shell must still exist when it runs.
  shell->ShowMessageDialog(LanguageManager::GetText("TEXT_TITLE_SIGN_OUT_DIALOG"),
                           LanguageManager::GetText("TEXT_CONTENT_SIGN_OUT_DIALOG"), [shell] { shell->SignOut(); },
                           [] {});
}

void UISettings::Awake() {
  if (auto* b = buttonLanguage.Get()) b->onClick.Attach(this, [this] { NextLanguage(); });
  if (auto* b = buttonSignOut.Get()) b->onClick.Attach(this, [this] { SignOut(); });
  if (auto* b = buttonQuit.Get())
    b->onClick.Attach(this, [this] {
      // The shell is looked up at the click, so it need not exist yet when this screen wakes.
      if (GameShell* shell = ShellOf(World())) shell->RequestQuit();
    });
  UIBase::Awake();
}

void UISettings::Update(const scene::FrameTime&) {
  auto* languages = World().Service<LanguageManager>();
  // Read anew each frame, so the label also follows a language change made outside this screen.
  if (auto* t = textLanguage.Get(); t && languages)
    t->text = LanguageName(*languages, LanguageManager::CurrentLanguageKey.value_or(languages->defaultLanguageKey));
}

void UISettings::Read(scene::JsonReader& reader) {
  ReadBase(reader);
  ReadRef(reader, "buttonLanguage", buttonLanguage, "Button");
  ReadRef(reader, "textLanguage", textLanguage, "Text");
  ReadRef(reader, "buttonSignOut", buttonSignOut, "Button");
  ReadRef(reader, "buttonQuit", buttonQuit, "Button");
}

}  // namespace qelvar::ui
