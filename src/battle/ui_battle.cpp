/*
 * Drives the battle screen: action choice, stat bars, combat texts, header, and the win, lose,
 * pause and friend offer panels. The action entries, stat bars and header copy the battle's state
 * into their widgets during Update, while presses go the other way, into the acting character's
 * logic, the GamePlayManager or the BattleHost. Widgets are reached through handles that the Read
 * methods fill from JSON, and a handle that gives null is passed over, so a layout may leave parts
 * out. Restarts and revives answer through callbacks, which hold a handle to their panel rather
 * than a pointer.
 */
#include "battle/ui_battle.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "battle/battle_host.h"
#include "battle/character_entity.h"
#include "battle/game_play_manager.h"
#include "battle/rules/character_buff.h"
#include "battle/rules/character_skill.h"
#include "data/game_database.h"
#include "data/skill.h"
#include "data/stage.h"
#include "i18n/language_manager.h"
#include "platform/scene/camera.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/canvas_group.h"
#include "platform/widgets/rect_transform.h"
#include "platform/widgets/toggle_group.h"
#include "platform/widgets/widget_system.h"
#include "player/player_caches.h"
#include "ui/ui_currency.h"
#include "ui/ui_item.h"
#include "ui/ui_level.h"
#include "ui/ui_player.h"
#include "ui/ui_read.h"

namespace qelvar::battle {

using i18n::LanguageManager;
using ui::ReadObject;
using ui::ReadRef;

namespace {

// Hands an icon of the content to an image: bare names live under icons/.
std::string IconAsset(const std::string& icon) {
  // A name with a slash counts as a full path: sword becomes icons/sword, while ui/sword and an
  // empty name stay as they are.
  if (icon.empty() || icon.find('/') != std::string::npos) return icon;
  return "icons/" + icon;
}

void SetText(const scene::ComponentHandle<widgets::Text>& handle, std::string text) {
  if (auto* t = handle.Get()) t->text = std::move(text);
}

void SetFill(const scene::ComponentHandle<widgets::Image>& handle, float amount) {
  // std::clamp does not catch NaN, so an amount that isn't finite is turned into an empty gauge
  // first.
  if (auto* image = handle.Get()) image->fillAmount = std::clamp(std::isfinite(amount) ? amount : 0.0f, 0.0f, 1.0f);
}

// Binds a button's press to one handler, exactly once however often the panel is shown.
template <class F>
void Bind(scene::ComponentHandle<widgets::Button>& handle, void* owner, F&& handler) {
  if (auto* b = handle.Get()) {
    b->onClick.Detach(owner);
    b->onClick.Attach(owner, std::forward<F>(handler));
  }
}

BattleHost* HostOf(scene::World& world) { return world.Service<BattleHost>(); }

}  // namespace

// ---- what the panels compute ------------------------------------------------

namespace panel {

// A maximum of zero or less, or HP that isn't finite, gives an empty bar; 150 of 100 HP is held at
// 1.
float HpRate(float hp, int32_t maxHp) {
  if (maxHp <= 0 || !std::isfinite(hp)) return 0;
  return std::clamp(hp / static_cast<float>(maxHp), 0.0f, 1.0f);
}

std::string HpPerMaxHp(float hp, int32_t maxHp) {
  return LanguageManager::FormatNumber(hp) + "/" + LanguageManager::FormatNumber(maxHp);
}

std::string HpPercent(float hp, int32_t maxHp) {
  // Unlike HpRate this isn't clamped, so 150 of 100 HP is formatted as 150 percent.
  const double rate = maxHp <= 0 ? 0.0 : static_cast<double>(hp) / maxHp * 100.0;
  return LanguageManager::FormatNumber2(rate) + "%";
}

std::string RemainsTurns(float remains) {
  // Zero or less gives an empty text, so a skill that is ready shows no number.
  return remains <= 0 ? std::string() : LanguageManager::FormatNumber(remains);
}

std::string WaveLabel(int32_t current, int32_t max) {
  // The wave count starts from one for the player, so nothing is shown while it is still zero.
  if (current <= 0) return {};
  return LanguageManager::GetText("TEXT_WAVE") + " " + std::to_string(current) + "/" + std::to_string(max);
}

// Returns, in the order of the input, how far each rectangle must rise so that none overlap. y
// grows downward: the rectangle with the lowest bottom edge stays, and later ones climb over those
// already placed. With a gap of 2 and two rectangles 10 high, one above the other at y 95 and y
// 100, the second stays and the first moves to 100 - 2 - 10 = 88, a lift of 7.
std::vector<float> KeepApart(const std::vector<platform::render::Rect>& rects, float gap) {
  std::vector<size_t> order(rects.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Lowest first (nearest the camera); equal heights left to right, so the layout is stable.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const float ba = rects[a].y + rects[a].h, bb = rects[b].y + rects[b].h;
    return ba != bb ? ba > bb : rects[a].x < rects[b].x;
  });
  std::vector<platform::render::Rect> placed;
  std::vector<float> lifts(rects.size(), 0);
  for (size_t i : order) {
    platform::render::Rect r = rects[i];
    // Each move goes above one placed rectangle, so this ends after at most placed.size() moves.
    for (bool moved = true; moved;) {
      // After a move the placed rectangles are gone through again, since rising above one can land
      // on another that was checked before.
      moved = false;
      for (const auto& p : placed) {
        const platform::render::Rect meet = r.Intersect(p);
        // Rectangles that only touch don't count as meeting; the shared area needs both width and
        // height.
        if (meet.w > 0 && meet.h > 0) {
          r.y = p.y - gap - r.h;
          moved = true;
        }
      }
    }
    // y shrinks as a rectangle rises, so the old place minus the new one gives a lift of zero or
    // more.
    lifts[i] = rects[i].y - r.y;
    placed.push_back(r);
  }
  return lifts;
}

}  // namespace panel

GamePlayManager* UIBattlePart::Manager() {
  // The search runs until it finds a manager, which is then kept for later calls.
  if (!manager_) manager_ = World().FindComponent<GamePlayManager>(true);
  return manager_;
}

// ---- action panel -------------------------------------------------------------

void UICharacterAction::Awake() {
  UIBase::Awake();
  if (auto* toggle = GetToggle()) toggle->onValueChanged.Attach(this, [this](bool on) { OnSelected(on); });
}

// Reached from a toggle and directly from the panel's Show. A switch to off, or a press while no
// player character is choosing, does nothing. The check of actionManager here is what lets the
// subclasses use it without one.
void UICharacterAction::OnSelected(bool select) {
  if (!select || !actionManager || !actionManager->ChoosingCharacter()) return;
  OnActionSelected();
}

void UICharacterActionAttack::OnActionSelected() {
  if (auto* c = actionManager->ChoosingCharacter()) c->Logic()->SetAction(ACTION_ATTACK);
}

void UICharacterActionSkill::OnActionSelected() {
  // The index doubles as the action number. It fits the character's Skills because the panel's
  // Awake numbers the entries in the same order in which its Update hands out the skills.
  if (auto* c = actionManager->ChoosingCharacter()) c->Logic()->SetAction(skillIndex);
}

void UICharacterActionSkill::Update(const scene::FrameTime&) {
  // The panel's Update sets this pointer anew each frame, into the acting character's own skill
  // list; null means this entry has nothing to show.
  if (!skill) return;
  if (auto* card = uiSkill.Get()) {
    const data::Skill* definition = skill->CastedSkill();
    // The card gets new data only when the definition changes, not on every frame.
    if (card->data.get() != definition) card->data = ui::Borrowed(definition);
  }
  // GetCoolDownDuration gives the turns still to wait: with a cool-down of 3 and 1 turn passed,
  // the text gets 2 and the gauge below 1 - 1/3, about two thirds.
  SetText(textRemainsTurns, panel::RemainsTurns(skill->GetCoolDownDuration()));
  // A skill without cool-down reads as ready: an empty gauge.
  SetFill(imageRemainsTurnsGage, skill->CoolDownTurns() <= 0 ? 0.0f : 1 - skill->GetCoolDownDurationRate());
}

void UICharacterActionSkill::Read(scene::JsonReader& r) {
  ReadBase(r);
  ReadRef(r, "uiSkill", uiSkill, "UISkill");
  ReadRef(r, "textRemainsTurns", textRemainsTurns, "Text");
  ReadRef(r, "imageRemainsTurnsGage", imageRemainsTurnsGage, "Image");
}

// Ties each action to this panel and numbers the skill entries in list order, skipping other
// kinds: for attack, skill, skill the two skills get 0 and 1.
void UICharacterActionManager::Awake() {
  UIBase::Awake();
  // Pressing the chosen toggle again must not leave the panel with no action chosen.
  if (auto* group = Object().GetComponent<widgets::ToggleGroup>()) group->allowSwitchOff = false;
  int32_t index = 0;
  UICharacterSkills.clear();
  for (auto& handle : uiActions) {
    UICharacterAction* action = handle.Get();
    if (!action) continue;
    action->actionManager = this;
    if (auto* toggle = action->GetToggle()) {
      toggle->SetGroup(Object().GetComponent<widgets::ToggleGroup>());
      // Set silently, so that preparing the toggles doesn't run their handlers.
      toggle->SetIsOnWithoutNotify(false);
    }
    if (auto* skill = dynamic_cast<UICharacterActionSkill*>(action)) {
      skill->skillIndex = index++;
      UICharacterSkills.push_back(skill->HandleAs<UICharacterActionSkill>());
    }
  }
}

CharacterEntity* UICharacterActionManager::ChoosingCharacter() {
  GamePlayManager* manager = Manager();
  CharacterEntity* active = manager ? manager->ActiveCharacter() : nullptr;
  BaseCharacterEntity* logic = active ? active->Logic() : nullptr;
  // Only a player's character that hasn't begun its action may choose. Null here makes Update hide
  // the panel and OnSelected drop the press.
  if (!logic || !logic->IsPlayerCharacter() || logic->IsDoingAction) return nullptr;
  return active;
}

void UICharacterActionManager::Show() {
  UIBase::Show();
  UICharacterAction* first = nullptr;
  for (auto& handle : uiActions) {
    UICharacterAction* action = handle.Get();
    if (!action) continue;
    if (!first) first = action;
    if (auto* toggle = action->GetToggle()) toggle->SetIsOnWithoutNotify(false);
  }
  // The entries stay hidden until Update has matched them with the acting character's skills, so
  // those of the previous turn don't linger.
  for (auto& handle : UICharacterSkills)
    if (auto* skill = handle.Get()) skill->Object().SetActive(false);
  if (!first) return;
  // The first action is chosen at every manual turn, even when its toggle was on already.
  if (auto* toggle = first->GetToggle()) toggle->SetIsOnWithoutNotify(true);
  // The silent change above runs no handler, so the choice is passed on by hand.
  first->OnSelected(true);
}

void UICharacterActionManager::Update(const scene::FrameTime&) {
  CharacterEntity* active = ChoosingCharacter();
  if (!active) {
    Hide();
    return;
  }
  const auto& skills = active->Logic()->Skills;
  for (size_t i = 0; i < UICharacterSkills.size(); ++i) {
    UICharacterActionSkill* entry = UICharacterSkills[i].Get();
    if (!entry) continue;
    // Renewed every frame, as the next character brings another list. With two skills and four
    // entries, the last two get null and are hidden.
    entry->skill = i < skills.size() ? &skills[i] : nullptr;
    entry->Object().SetActive(entry->skill != nullptr);
  }
}

void UICharacterActionManager::Read(scene::JsonReader& r) {
  ReadBase(r);
  // Without the key the list stays as it was, rather than being read as empty.
  if (r.Has("uiActions")) r.ComponentRefList("uiActions", uiActions, "UICharacterAction");
}

// ---- stat bar -------------------------------------------------------------------

void UICharacterBuff::Update(const scene::FrameTime&) {
  // The icon holds its buff weakly, so it doesn't keep alive a buff the character has lost; the
  // stat bar hides the icon itself.
  auto held = buff.lock();
  if (!held) return;
  if (auto* icon = imageIcon.Get(); icon && held->Buff()) icon->image = IconAsset(held->Buff()->icon);
  const float remains = held->GetRemainsDuration();
  SetText(textRemainsTurns, remains <= 0 ? std::string() : LanguageManager::FormatNumber2(remains));
  SetFill(imageRemainsTurnsGage, held->GetRemainsDurationRate());
}

void UICharacterBuff::Read(scene::JsonReader& r) {
  ReadBase(r);
  ReadRef(r, "textRemainsTurns", textRemainsTurns, "Text");
  ReadRef(r, "imageRemainsTurnsGage", imageRemainsTurnsGage, "Image");
  ReadRef(r, "imageIcon", imageIcon, "Image");
}

void UICharacterStatsGeneric::Awake() {
  UIBase::Awake();
  // A bar with a fixed place on the screen must not be moved by its followers, so both are
  // switched off.
  if (notFollowCharacter) {
    if (auto* f = Object().GetComponent<UIFollowWorldObject>()) f->SetEnabled(false);
    if (auto* f = Object().GetComponent<UIFollowWorldPosition>()) f->SetEnabled(false);
  }
}

// Gives the part that may be hidden, or null when that would be the bar's own object. Update runs
// on that object and is what shows the content again, so it must not be switched off here.
scene::SceneObject* UICharacterStatsGeneric::Content() {
  scene::SceneObject* r = Root();
  return r && r != &Object() ? r : nullptr;
}

void UICharacterStatsGeneric::Update(const scene::FrameTime&) {
  CharacterEntity* view = character.Get();
  if (!view) {
    // With the character gone the bar removes itself if told to, and the IsDestroying check keeps
    // it from asking twice.
    if (destroyWithCharacter && !Object().IsDestroying()) World().Destroy(Object());
    return;
  }
  BaseCharacterEntity* c = view->Logic();
  if (!c) return;
  // The character shows its bar while alive.
  const bool shown = c->IsAlive() && !view->forceHideCharacterStats;
  if (scene::SceneObject* content = Content()) content->SetActive(shown);
  // Set every frame, so a character assigned later is followed without further setup.
  if (!notFollowCharacter)
    if (auto* follow = Object().GetComponent<UIFollowWorldObject>()) follow->targetObject = view->UiContainer().Handle();
  SetText(textHpPerMaxHp, panel::HpPerMaxHp(c->Hp(), c->MaxHp()));
  SetText(textHpPercent, panel::HpPercent(c->Hp(), c->MaxHp()));
  SetFill(imageHpGage, panel::HpRate(c->Hp(), c->MaxHp()));
  const player::PlayerItemPtr& item = c->Item();
  if (item) {
    if (const data::BaseItem* definition = item->ItemData()) {
      SetText(textTitle, definition->title);
      if (auto* icon = imageIcon.Get()) icon->image = IconAsset(definition->icon);
    }
    if (ui::UILevel* level = uiLevel.Get()) level->Set(*item);
  }
  // One counter runs through both loops: the first fills icons from the front, the second empties
  // the rest. With two buffs and five icons, 0 and 1 are filled and 2 to 4 hidden. Buffs beyond
  // the last icon aren't shown, and a place whose widget is missing still uses up its buff.
  size_t i = 0;
  for (const auto& [id, held] : c->Buffs) {
    if (i >= uiBuffs.size()) break;
    if (UICharacterBuff* icon = uiBuffs[i++].Get()) {
      icon->buff = held;
      icon->Object().SetActive(true);
    }
  }
  for (; i < uiBuffs.size(); ++i)
    if (UICharacterBuff* icon = uiBuffs[i].Get()) {
      // Dropping the buff as well as hiding the icon keeps an old one from being drawn when the
      // icon is used again.
      icon->buff.reset();
      icon->Object().SetActive(false);
    }
}

void UICharacterStatsGeneric::ReadStats(scene::JsonReader& r) {
  ReadBase(r);
  ReadRef(r, "textTitle", textTitle, "Text");
  ReadRef(r, "imageIcon", imageIcon, "Image");
  ReadRef(r, "textHpPerMaxHp", textHpPerMaxHp, "Text");
  ReadRef(r, "textHpPercent", textHpPercent, "Text");
  ReadRef(r, "imageHpGage", imageHpGage, "Image");
  ReadRef(r, "uiLevel", uiLevel, "UILevel");
  if (r.Has("uiBuffs")) r.ComponentRefList("uiBuffs", uiBuffs, "UICharacterBuff");
  notFollowCharacter = r.Bool("notFollowCharacter", notFollowCharacter);
}

void UICharacterStatsGeneric::Read(scene::JsonReader& r) { ReadStats(r); }

void UICharacterStats::Update(const scene::FrameTime& time) {
  // The base may just have asked for this object's destruction; the character is null in that
  // case, so the check below ends the update.
  UICharacterStatsGeneric::Update(time);
  CharacterEntity* view = character.Get();
  BaseCharacterEntity* c = view ? view->Logic() : nullptr;
  if (!c) return;
  if (auto* o = selectableObject.Get()) o->SetActive(c->selectable);
  if (auto* o = activatingObject.Get()) o->SetActive(c->IsActiveCharacter());
}

void UICharacterStats::Read(scene::JsonReader& r) {
  ReadStats(r);
  ReadObject(r, "selectableObject", selectableObject);
  ReadObject(r, "activatingObject", activatingObject);
}

// ---- combat text and followers --------------------------------------------------

void UICombatText::SetAmount(int32_t amount) {
  amount_ = amount;
  if (auto* t = Object().GetComponentInChildren<widgets::Text>(true)) t->text = LanguageManager::FormatNumber(amount);
}

void UICombatText::Update(const scene::FrameTime& time) {
  // Battle time: a paused battle holds its texts.
  age_ += time.deltaTime;
  // Checked before the share of life is worked out, so n stays below 1 in what follows.
  if (age_ >= lifeTime) {
    if (!Object().IsDestroying()) World().Destroy(Object());
    return;
  }
  const float n = lifeTime > 0 ? age_ / lifeTime : 1;
  // y grows downward, so a negative offset lifts the text, evenly over its life; the follower
  // applies it when it next places the element.
  if (auto* follow = Object().GetComponent<UIFollowWorldPosition>()) follow->screenOffset.y = -rise * n;
  // Opaque for the first 0.6 of its life, then fading evenly to nothing: at n = 0.8 the alpha is
  // 0.2 / 0.4 = 0.5.
  if (auto* group = Object().GetComponent<widgets::CanvasGroup>()) group->alpha = n < 0.6f ? 1 : (1 - n) / 0.4f;
}

void UICombatText::Read(scene::JsonReader& r) {
  lifeTime = r.Float("lifeTime", lifeTime);
  rise = r.Float("rise", rise);
}

void UIFollowWorldPosition::Awake() {
  // Transparent until UpdatePosition has found a place for it, so the element isn't seen where the
  // layout left it.
  if (auto* group = Object().GetComponent<widgets::CanvasGroup>()) group->alpha = 0;
}

namespace {

// The screen point a follower's pivot goes to before keeping apart; none behind the camera.
std::optional<platform::render::Vec2> PivotPoint(const UIFollowWorldPosition& follow, const scene::CameraView& view,
                                                 float scale) {
  const scene::Vec3 p = view.WorldToScreen(follow.targetPosition);
  // Behind the camera a point mirrors.
  if (p.z <= view.nearClip) return std::nullopt;
  // The offset is in canvas units and the point in screen pixels: an offset of -30 at scale 2
  // moves the point up by 60.
  return platform::render::Vec2{p.x + follow.screenOffset.x * scale, p.y + follow.screenOffset.y * scale};
}

// The pivot is a share of the size, so a width of 100 with a pivot x of 0.5 puts the left edge 50
// before the point.
platform::render::Rect RectAt(const widgets::RectTransform& rect, platform::render::Vec2 pivot, float scale) {
  const float w = rect.sizeDelta.x * scale, h = rect.sizeDelta.y * scale;
  return {pivot.x - rect.pivot.x * w, pivot.y - rect.pivot.y * h, w, h};
}

}  // namespace

void UIFollowWorldPosition::UpdatePosition() {
  auto* camera = scene::Camera::Main(World());
  auto* rect = Object().GetComponent<widgets::RectTransform>();
  if (!camera || !rect) return;
  scene::CameraView view = camera->View();
  const auto size = widgets::WidgetSystem::Of(World()).ScreenSize();
  // The view gets the whole screen as its viewport, so the projected points match the screen area
  // that the widgets are laid out in.
  view.viewport = {0, 0, size.x, size.y};
  const float scale = widgets::CanvasScaleOf(Object());
  // Unseen until placed: the element stays where it was.
  const std::optional<platform::render::Vec2> point = PivotPoint(*this, view, scale);
  if (!point) return;
  platform::render::Vec2 at = *point;
  if (keepApart && Object().ActiveInHierarchy()) {
    // Every marked follower works out the same layout from the others' places, so the
    // result does not depend on which of them moves first in a frame.
    std::vector<platform::render::Rect> rects;
    size_t self = 0;
    for (auto* other : World().FindComponents<UIFollowWorldPosition>()) {
      if (!other->keepApart || !other->Object().ActiveInHierarchy()) continue;
      auto* otherRect = other->Object().GetComponent<widgets::RectTransform>();
      const auto otherPoint = other == this ? point : PivotPoint(*other, view, scale);
      if (!otherRect || !otherPoint) continue;
      // Followers without a place are left out of the list, so this one's index has to be noted as
      // it is added.
      if (other == this) self = rects.size();
      // The rectangles are taken before any lift. Using the lifted places would feed one
      // follower's result into the next one's layout.
      rects.push_back(RectAt(*otherRect, *otherPoint, scale));
    }
    // The gap of two canvas units is scaled like the rectangles, so the spacing looks alike on
    // every screen size.
    const std::vector<float> lifts = panel::KeepApart(rects, 2 * scale);
    // A lift is positive upward while y grows downward, hence the minus.
    if (self < lifts.size()) at.y -= lifts[self];
  }
  rect->MovePivotTo(at, scale);
  if (!alreadyShown) {
    alreadyShown = true;
    // Only a group that is still transparent is raised, so an alpha that something else has set,
    // such as a fading combat text, is kept.
    if (auto* group = Object().GetComponent<widgets::CanvasGroup>(); group && group->alpha <= 0) group->alpha = 1;
  }
}

void UIFollowWorldPosition::LateUpdate(const scene::FrameTime&) { UpdatePosition(); }

void UIFollowWorldPosition::Read(scene::JsonReader& r) {
  screenOffset = r.Vector2("screenOffset", screenOffset);
  keepApart = r.Bool("keepApart", keepApart);
}

void UIFollowWorldObject::Awake() {
  auto* follow = Object().GetComponent<UIFollowWorldPosition>();
  if (!follow) return;
  // Parks the follower 10000 units below the camera until a target gives it a real place, so it
  // doesn't turn up at some default point in view.
  auto* camera = scene::Camera::Main(World());
  follow->targetPosition = camera ? camera->Object().WorldPosition() + scene::Vec3{0, -10000, 0}
                                  : scene::Vec3{0, -10000, 0};
}

void UIFollowWorldObject::UpdatePosition() {
  auto* follow = Object().GetComponent<UIFollowWorldPosition>();
  scene::SceneObject* target = targetObject.Get();
  // When the target is gone the last position stays, so the element holds its place instead of
  // jumping.
  if (follow && target) follow->targetPosition = target->WorldPosition();
}

void UIFollowWorldObject::LateUpdate(const scene::FrameTime&) { UpdatePosition(); }

// ---- header -------------------------------------------------------------------

void UIGamePlayGeneric::Awake() {
  UIBase::Awake();
  if (auto* t = toggleAutoPlay.Get()) t->onValueChanged.Attach(this, [this](bool on) { OnToggleAutoPlay(on); });
  if (auto* t = toggleSpeedMultiply.Get())
    t->onValueChanged.Attach(this, [this](bool on) { OnToggleSpeedMultiply(on); });
}

// Carries the manager's settings to the toggles, silently, so that showing a setting doesn't set
// it again. Despite their names, isAutoPlayDirty and isSpeedMultiplyDirty hold the value last
// shown, and a toggle is touched only when the manager's value differs from it.
void UIGamePlayGeneric::Update(const scene::FrameTime&) {
  GamePlayManager* manager = Manager();
  if (!manager) return;
  const bool autoPlay = manager->IsAutoPlay();
  const bool speed = manager->IsSpeedMultiply();
  // The first frame shows the stored settings whatever the toggles were authored as.
  if (!synced_ || autoPlay != isAutoPlayDirty) {
    if (auto* t = toggleAutoPlay.Get()) t->SetIsOnWithoutNotify(autoPlay);
    isAutoPlayDirty = autoPlay;
  }
  if (!synced_ || speed != isSpeedMultiplyDirty) {
    if (auto* t = toggleSpeedMultiply.Get()) t->SetIsOnWithoutNotify(speed);
    isSpeedMultiplyDirty = speed;
  }
  // Reached only with a manager, so the first full copy waits until one is found.
  synced_ = true;
}

void UIGamePlayGeneric::OnToggleAutoPlay(bool isOn) {
  if (GamePlayManager* m = Manager()) m->SetIsAutoPlay(isOn);
}

void UIGamePlayGeneric::OnToggleSpeedMultiply(bool isOn) {
  if (GamePlayManager* m = Manager()) m->SetIsSpeedMultiply(isOn);
}

void UIGamePlayGeneric::ReadHeader(scene::JsonReader& r) {
  ReadBase(r);
  ReadRef(r, "toggleAutoPlay", toggleAutoPlay, "Toggle");
  ReadRef(r, "toggleSpeedMultiply", toggleSpeedMultiply, "Toggle");
}

void UIGamePlay::Update(const scene::FrameTime& time) {
  UIGamePlayGeneric::Update(time);
  GamePlayManager* m = Manager();
  SetText(textWave, m ? panel::WaveLabel(m->CurrentWave(), m->MaxWave()) : std::string());
}

void UIGamePlay::Read(scene::JsonReader& r) {
  ReadHeader(r);
  ReadRef(r, "textWave", textWave, "Text");
}

// ---- win ----------------------------------------------------------------------

GamePlayManager* UIWin::Manager() { return World().FindComponent<GamePlayManager>(true); }

// Gives the first stage that the one just played unlocks, passing over null entries. It is null
// without a host, without a stage, or when nothing is unlocked, and Show then disables the button.
const data::BaseStage* UIWin::NextStage() {
  BattleHost* host = HostOf(World());
  const data::BaseStage* stage = host ? host->playingBattle.stage : nullptr;
  if (!stage) return nullptr;
  for (const data::BaseStage* next : stage->unlockStages)
    if (next) return next;
  return nullptr;
}

void UIWin::DrawStars(int32_t rating) {
  // Stars are lit from the front: a rating of 2 lights stars 0 and 1, and a rating of 0 lights
  // none.
  for (size_t i = 0; i < ratingStars.size(); ++i)
    if (auto* star = ratingStars[i].Get()) star->color = static_cast<int32_t>(i) < rating ? starOnColor : starOffColor;
}

void UIWin::UpdateData() {
  // Missing data leaves the panel untouched; emptying it is left to Clear.
  if (!data) return;
  if (ui::UIPlayer* p = uiPlayer.Get()) p->SetData(data->player);
  SetText(textRewardPlayerExp, LanguageManager::FormatNumber(data->rewardPlayerExp));
  SetText(textRewardCharacterExp, LanguageManager::FormatNumber(data->rewardCharacterExp));
  if (ui::UIItemList* list = uiRewardItems.Get()) {
    // The rewards are only there to be seen, so picking is switched off before the list is filled.
    list->selectable = false;
    list->multipleSelection = false;
    list->SetListItems(data->rewardItems);
  }
  if (ui::UICurrency* currency = uiRewardCurrency.Get()) {
    BattleHost* host = HostOf(World());
    player::PlayerCaches* caches = host ? host->Caches() : nullptr;
    const data::GameDatabase* db = caches ? &caches->Database() : nullptr;
    // The reward is shown through a price record, which needs the currency's id from the database;
    // without a database the widget gets null.
    currency->SetData(db ? ui::PriceRecord(db, caches->SoftCurrency(), db->softCurrency.id, data->rewardSoftCurrency)
                         : nullptr);
  }
  // Without a player in the result no star is lit, whatever the rating says; Show keeps to the
  // same rule.
  DrawStars(data->player ? data->rating : 0);
}

void UIWin::Clear() {
  if (ui::UIPlayer* p = uiPlayer.Get()) p->SetData(nullptr);
  SetText(textRewardPlayerExp, "0");
  SetText(textRewardCharacterExp, "0");
  if (ui::UIItemList* list = uiRewardItems.Get()) list->ClearListItems();
  if (ui::UICurrency* currency = uiRewardCurrency.Get()) {
    BattleHost* host = HostOf(World());
    player::PlayerCaches* caches = host ? host->Caches() : nullptr;
    const data::GameDatabase* db = caches ? &caches->Database() : nullptr;
    currency->SetData(db ? ui::PriceRecord(db, caches->SoftCurrency(), db->softCurrency.id, 0) : nullptr);
  }
  DrawStars(0);
}

void UIWin::Show() {
  UIDataItem::Show();
  // A panel that is shown again takes presses again, even if an earlier start never called back.
  starting_ = false;
  Bind(buttonRestart, this, [this] { OnClickRestart(); });
  Bind(buttonGoToManageScene, this, [this] { OnClickGoToManageScene(); });
  Bind(buttonGoToNextStage, this, [this] { OnClickGoToNextStage(); });
  if (auto* b = buttonGoToNextStage.Get()) b->interactable = NextStage() != nullptr;
  DrawStars(data && data->player ? data->rating : 0);
}

void UIWin::OnClickRestart() {
  GamePlayManager* m = Manager();
  if (!m || starting_) return;
  // Shared with the next stage button, so a second press on either can't begin another start; the
  // callback releases both.
  starting_ = true;
  // The callback may come after this panel is gone, so it keeps a handle and asks it again before
  // touching anything.
  auto self = HandleAs<UIWin>();
  m->Restart([self] {
    if (UIWin* win = self.Get()) win->starting_ = false;
  });
}

void UIWin::OnClickGoToManageScene() {
  if (BattleHost* host = HostOf(World())) host->GetAllPlayerDataThenManageScene();
}

void UIWin::OnClickGoToNextStage() {
  BattleHost* host = HostOf(World());
  const data::BaseStage* next = NextStage();
  // Asked again here although Show disables the button, because the host and the stage are looked
  // up afresh on each press.
  if (!host || !next || starting_) return;
  starting_ = true;
  auto self = HandleAs<UIWin>();
  BaseGamePlayManager::StartStage(*host, next, nullptr, [self] {
    if (UIWin* win = self.Get()) win->starting_ = false;
  });
}

void UIWin::Read(scene::JsonReader& r) {
  ReadDataItem(r);
  if (r.Has("ratingStars")) r.ComponentRefList("ratingStars", ratingStars, "Image");
  ReadRef(r, "uiPlayer", uiPlayer, "UIPlayer");
  ReadRef(r, "textRewardPlayerExp", textRewardPlayerExp, "Text");
  ReadRef(r, "textRewardCharacterExp", textRewardCharacterExp, "Text");
  ReadRef(r, "uiRewardItems", uiRewardItems, "UIItemList");
  ReadRef(r, "uiRewardCurrency", uiRewardCurrency, "UICurrency");
  ReadRef(r, "buttonRestart", buttonRestart, "Button");
  ReadRef(r, "buttonGoToManageScene", buttonGoToManageScene, "Button");
  ReadRef(r, "buttonGoToNextStage", buttonGoToNextStage, "Button");
}

// ---- lose and pause -------------------------------------------------------------

void UILose::Show() {
  UIBase::Show();
  Bind(buttonRevive, this, [this] { OnClickRevive(); });
  Bind(buttonRestart, this, [this] { OnClickRestart(); });
  Bind(buttonGiveUp, this, [this] { OnClickGiveUp(); });
  BattleHost* host = HostOf(World());
  player::PlayerCaches* caches = host ? host->Caches() : nullptr;
  if (ui::UICurrency* price = uiRevivePrice.Get()) {
    const data::GameDatabase* db = caches ? &caches->Database() : nullptr;
    // Built at every Show, so the panel that returns after a failed revive shows the hard currency
    // held by then.
    price->SetData(db ? ui::PriceRecord(db, caches->HardCurrency(), db->hardCurrency.id, db->revivePrice) : nullptr);
  }
}

void UILose::OnClickRevive() {
  GamePlayManager* m = Manager();
  if (!m) return;
  // Hidden before the request goes out: if Revive called back at once, hiding afterwards would
  // undo the Show in the callback. Without a manager the panel stays open, since nothing would
  // bring it back.
  Hide();
  auto self = HandleAs<UILose>();
  m->Revive([self] {
    if (UILose* lose = self.Get()) lose->Show();
  });
}

void UILose::OnClickRestart() {
  GamePlayManager* m = Manager();
  if (!m) return;
  Hide();
  auto self = HandleAs<UILose>();
  // A refused restart (no stamina) brings the panel back.
  m->Restart([self] {
    if (UILose* lose = self.Get()) lose->Show();
  });
}

void UILose::OnClickGiveUp() {
  GamePlayManager* m = Manager();
  if (!m) return;
  // Same order as for a revive: hide, ask, and let the callback show the panel again.
  Hide();
  auto self = HandleAs<UILose>();
  m->Giveup([self] {
    if (UILose* lose = self.Get()) lose->Show();
  });
}

void UILose::Read(scene::JsonReader& r) {
  ReadBase(r);
  ReadRef(r, "buttonRevive", buttonRevive, "Button");
  ReadRef(r, "buttonRestart", buttonRestart, "Button");
  ReadRef(r, "buttonGiveUp", buttonGiveUp, "Button");
  ReadRef(r, "uiRevivePrice", uiRevivePrice, "UICurrency");
}

void UIPauseGame::Show() {
  UIBase::Show();
  Bind(buttonContinue, this, [this] { OnClickContinue(); });
  Bind(buttonRestart, this, [this] { OnClickRestart(); });
  Bind(buttonGiveUp, this, [this] { OnClickGiveUp(); });
}

void UIPauseGame::OnClickContinue() { Hide(); }

void UIPauseGame::OnClickRestart() {
  GamePlayManager* m = Manager();
  if (!m) return;
  Hide();
  // If the panel has been destroyed before the answer comes, the handle gives null and nothing is
  // shown.
  auto self = HandleAs<UIPauseGame>();
  m->Restart([self] {
    if (UIPauseGame* pause = self.Get()) pause->Show();
  });
}

void UIPauseGame::OnClickGiveUp() {
  GamePlayManager* m = Manager();
  if (!m) return;
  Hide();
  auto self = HandleAs<UIPauseGame>();
  m->Giveup([self] {
    if (UIPauseGame* pause = self.Get()) pause->Show();
  });
}

void UIPauseGame::Read(scene::JsonReader& r) {
  ReadBase(r);
  ReadRef(r, "buttonContinue", buttonContinue, "Button");
  ReadRef(r, "buttonRestart", buttonRestart, "Button");
  ReadRef(r, "buttonGiveUp", buttonGiveUp, "Button");
}

// Shows the panel only for a helper that has an id, isn't a friend or a game helper, and isn't the
// current player. The result tells the caller whether the panel was opened, and false means that
// nothing was changed.
bool UIFriendRequestOffer::Offer() {
  BattleHost* host = HostOf(World());
  const player::PlayerPtr helper = host ? host->playingBattle.helper : nullptr;
  player::PlayerCaches* caches = host ? host->Caches() : nullptr;
  // May be null when no player is known; the comparison of ids is then skipped and doesn't stop
  // the offer.
  const player::PlayerPtr self = caches ? caches->CurrentPlayer() : nullptr;
  if (!helper || helper->id.empty() || helper->isFriend || helper->IsGameHelper() || (self && self->id == helper->id))
    return false;
  if (!ui::FriendsKept(World())) return false;
  if (ui::UIPlayer* card = uiPlayer.Get()) {
    card->SetData(helper);
    // Sent: the offer has done its part.
    card->eventFriendRequestSuccess.Detach(this);
    card->eventFriendRequestSuccess.Attach(this, [this] { Hide(); });
  }
  Bind(buttonClose, this, [this] { Hide(); });
  Show();
  return true;
}

void UIFriendRequestOffer::Read(scene::JsonReader& r) {
  ReadBase(r);
  ReadRef(r, "uiPlayer", uiPlayer, "UIPlayer");
  ReadRef(r, "buttonClose", buttonClose, "Button");
}

void UIBattleLayer::Read(scene::JsonReader& r) { layer = r.String("layer", layer); }

// Has to run before layouts that use these names are read. The names are also the ones that the
// Read methods pass along with their handles, such as UICharacterBuff, so a rename has to be made
// in both places. Bases such as UICharacterAction aren't registered, only the classes built on
// them.
void RegisterBattleUiComponents() {
  using scene::ComponentRegistry;
  ComponentRegistry::Register<UICharacterActionManager>("UICharacterActionManager");
  ComponentRegistry::Register<UICharacterActionAttack>("UICharacterActionAttack");
  ComponentRegistry::Register<UICharacterActionSkill>("UICharacterActionSkill");
  ComponentRegistry::Register<UICharacterStatsGeneric>("UICharacterStatsGeneric");
  ComponentRegistry::Register<UICharacterStats>("UICharacterStats");
  ComponentRegistry::Register<UICharacterBuff>("UICharacterBuff");
  ComponentRegistry::Register<UICombatText>("UICombatText");
  ComponentRegistry::Register<UIFollowWorldPosition>("UIFollowWorldPosition");
  ComponentRegistry::Register<UIFollowWorldObject>("UIFollowWorldObject");
  ComponentRegistry::Register<UIGamePlay>("UIGamePlay");
  ComponentRegistry::Register<UIWin>("UIWin");
  ComponentRegistry::Register<UILose>("UILose");
  ComponentRegistry::Register<UIPauseGame>("UIPauseGame");
  ComponentRegistry::Register<UIFriendRequestOffer>("UIFriendRequestOffer");
  ComponentRegistry::Register<UIBattleLayer>("UIBattleLayer");
}

}  // namespace qelvar::battle
