#pragma once
// The battle screen's panels: the action panel and its entries, the stat bar over
// each character with its buff icons, the floating combat texts, the header with
// the wave label and the two toggles, and the pause, win and lose panels. The two
// followers keep a widget over a point or an object of the field.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/rect.h"
#include "platform/scene/object_handle.h"
#include "platform/scene/vec3.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "platform/widgets/text.h"
#include "platform/widgets/toggle.h"
#include "service/game_service_result.h"
#include "ui/ui_base.h"
#include "ui/ui_data_item.h"
#include "ui/ui_skill.h"

namespace qelvar::ui {
class UICurrency;
class UIItemList;
class UILevel;
class UIPlayer;
}  // namespace qelvar::ui

namespace qelvar::battle {

class BaseCharacterEntity;
class BaseCharacterBuff;
class CharacterEntity;
class CharacterSkill;
class GamePlayManager;

namespace scene = platform::scene;
namespace widgets = platform::widgets;

// The scene's one battle manager, found on first use and kept.
class UIBattlePart : public ui::UIBase {
 public:
  GamePlayManager* Manager();

 private:
  GamePlayManager* manager_ = nullptr;
};

// What the panels compute, kept apart from the widgets so that it can be checked alone.
namespace panel {
// HP ÷ max as a fill: 0 for a maximum of 0 or less, clamped to [0, 1].
float HpRate(float hp, int32_t maxHp);
// "50/200".
std::string HpPerMaxHp(float hp, int32_t maxHp);
// "25.00%"; "0.00%" for a maximum of 0 or less.
std::string HpPercent(float hp, int32_t maxHp);
// The cool-down number: empty when ready.
std::string RemainsTurns(float remains);
// "Wave 2/3"; empty before the first wave.
std::string WaveLabel(int32_t current, int32_t max);
// How far up each rectangle moves so that none overlaps another (screen pixels, y down). The
// lowest on screen stay where they are; one that meets a placed rectangle goes just above it.
std::vector<float> KeepApart(const std::vector<platform::render::Rect>& rects, float gap);
}  // namespace panel

class UICharacterActionManager;

// One choice of the action panel; its toggle sits on the same object.
class UICharacterAction : public ui::UIBase {
 public:
  UICharacterActionManager* actionManager = nullptr;
  widgets::Toggle* GetToggle() { return Object().GetComponent<widgets::Toggle>(); }
  void Awake() override;
  void OnSelected(bool select);
  virtual void OnActionSelected() = 0;
};

class UICharacterActionAttack : public UICharacterAction {
 public:
  void OnActionSelected() override;
  void Read(scene::JsonReader& reader) { ReadBase(reader); }
};

class UICharacterActionSkill : public UICharacterAction {
 public:
  scene::ComponentHandle<ui::UISkill> uiSkill;
  scene::ComponentHandle<widgets::Text> textRemainsTurns;
  scene::ComponentHandle<widgets::Image> imageRemainsTurnsGage;
  int32_t skillIndex = 0;
  const CharacterSkill* skill = nullptr;  // set every frame by the panel

  void OnActionSelected() override;
  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);
};

class UICharacterActionManager : public UIBattlePart {
 public:
  std::vector<scene::ComponentHandle<UICharacterAction>> uiActions;
  std::vector<scene::ComponentHandle<UICharacterActionSkill>> UICharacterSkills;

  void Awake() override;
  void Show() override;
  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);
  // The active character when it is the player's and not acting; none otherwise.
  CharacterEntity* ChoosingCharacter();
};

class UICharacterBuff : public ui::UIBase {
 public:
  scene::ComponentHandle<widgets::Text> textRemainsTurns;
  scene::ComponentHandle<widgets::Image> imageRemainsTurnsGage;
  scene::ComponentHandle<widgets::Image> imageIcon;
  std::weak_ptr<BaseCharacterBuff> buff;

  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);
};

// The bar over a character: title, icon, HP, level and buffs.
class UICharacterStatsGeneric : public ui::UIBase {
 public:
  scene::ComponentHandle<widgets::Text> textTitle;
  scene::ComponentHandle<widgets::Image> imageIcon;
  scene::ComponentHandle<widgets::Text> textHpPerMaxHp;
  scene::ComponentHandle<widgets::Text> textHpPercent;
  scene::ComponentHandle<widgets::Image> imageHpGage;
  scene::ComponentHandle<ui::UILevel> uiLevel;
  std::vector<scene::ComponentHandle<UICharacterBuff>> uiBuffs;
  scene::ComponentHandle<CharacterEntity> character;
  bool notFollowCharacter = false;
  // A bar made for a character goes with it.
  bool destroyWithCharacter = false;

  void Awake() override;
  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);

 protected:
  void ReadStats(scene::JsonReader& reader);
  scene::SceneObject* Content();
};

class UICharacterStats : public UICharacterStatsGeneric {
 public:
  scene::ObjectHandle selectableObject;
  scene::ObjectHandle activatingObject;

  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);
};

// A floating number: rises, fades and goes after lifeTime seconds of battle time.
class UICombatText : public scene::Component {
 public:
  float lifeTime = 1.2f;
  float rise = 40;  // reference pixels over its life
  int32_t Amount() const { return amount_; }
  void SetAmount(int32_t amount);
  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);
  float Age() const { return age_; }

 private:
  int32_t amount_ = 0;
  float age_ = 0;
};

// Keeps its widget over a point of the field, seen by the main camera; invisible until placed.
class UIFollowWorldPosition : public scene::Component {
 public:
  scene::Vec3 targetPosition;
  bool alreadyShown = false;
  platform::render::Vec2 screenOffset;  // reference pixels, added after the projection
  // Stat bars of neighbouring characters would overlap: every follower marked so is kept apart
  // from the others, the one higher up lifted.
  bool keepApart = false;

  void Awake() override;
  void LateUpdate(const scene::FrameTime& time) override;
  void UpdatePosition();
  void Read(scene::JsonReader& reader);
};

// Keeps its widget over an object of the field; a target gone keeps the last place.
class UIFollowWorldObject : public scene::Component {
 public:
  scene::ObjectHandle targetObject;

  void Awake() override;
  void LateUpdate(const scene::FrameTime& time) override;
  void UpdatePosition();
  void Read(scene::JsonReader&) {}
};

// The header: wave label and the auto-play and double-speed toggles.
class UIGamePlayGeneric : public UIBattlePart {
 public:
  scene::ComponentHandle<widgets::Toggle> toggleAutoPlay;
  scene::ComponentHandle<widgets::Toggle> toggleSpeedMultiply;
  bool isAutoPlayDirty = false;
  bool isSpeedMultiplyDirty = false;

  void Awake() override;
  void Update(const scene::FrameTime& time) override;
  void OnToggleAutoPlay(bool isOn);
  void OnToggleSpeedMultiply(bool isOn);

 protected:
  void ReadHeader(scene::JsonReader& reader);

 private:
  bool synced_ = false;
};

class UIGamePlay : public UIGamePlayGeneric {
 public:
  scene::ComponentHandle<widgets::Text> textWave;
  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);
};

class UIWin : public ui::UIDataItem<service::FinishStageResult> {
 public:
  static constexpr const char* ANIM_KEY_BATTLE_RATING = "Rating";
  // The stars: the first `rating` are lit.
  std::vector<scene::ComponentHandle<widgets::Image>> ratingStars;
  widgets::Color starOnColor{255, 200, 64, 255};
  widgets::Color starOffColor{60, 66, 84, 255};
  scene::ComponentHandle<ui::UIPlayer> uiPlayer;
  scene::ComponentHandle<widgets::Text> textRewardPlayerExp;
  scene::ComponentHandle<widgets::Text> textRewardCharacterExp;
  scene::ComponentHandle<ui::UIItemList> uiRewardItems;
  scene::ComponentHandle<ui::UICurrency> uiRewardCurrency;
  scene::ComponentHandle<widgets::Button> buttonRestart;
  scene::ComponentHandle<widgets::Button> buttonGoToManageScene;
  scene::ComponentHandle<widgets::Button> buttonGoToNextStage;

  const data::BaseStage* NextStage();
  void Show() override;
  void OnClickRestart();
  void OnClickGoToManageScene();
  void OnClickGoToNextStage();
  int32_t ShownRating() const { return data ? data->rating : 0; }

  void UpdateData() override;
  void Clear() override;
  bool IsEmpty() const override { return !data; }
  void Read(scene::JsonReader& reader);

 private:
  GamePlayManager* Manager();
  void DrawStars(int32_t rating);
  bool starting_ = false;  // a restart or next stage is paying: further presses wait
};

class UILose : public UIBattlePart {
 public:
  scene::ComponentHandle<widgets::Button> buttonRevive;
  scene::ComponentHandle<widgets::Button> buttonRestart;
  scene::ComponentHandle<widgets::Button> buttonGiveUp;
  // The revive price in hard currency, with that currency's own icon.
  scene::ComponentHandle<ui::UICurrency> uiRevivePrice;

  void Show() override;
  void OnClickRevive();
  void OnClickRestart();
  void OnClickGiveUp();
  void Read(scene::JsonReader& reader);
};

class UIPauseGame : public UIBattlePart {
 public:
  scene::ComponentHandle<widgets::Button> buttonContinue;
  scene::ComponentHandle<widgets::Button> buttonRestart;
  scene::ComponentHandle<widgets::Button> buttonGiveUp;

  void Show() override;
  void OnClickContinue();
  void OnClickRestart();
  void OnClickGiveUp();
  void Read(scene::JsonReader& reader);
};

// Offered after a win with a helper who is not yet a friend: send a friend request.
class UIFriendRequestOffer : public UIBattlePart {
 public:
  scene::ComponentHandle<ui::UIPlayer> uiPlayer;
  scene::ComponentHandle<widgets::Button> buttonClose;
  // Shows the offer when the battle's helper is not a friend (false: nothing to offer).
  bool Offer();
  void Read(scene::JsonReader& reader);
};

// Marks the screen objects the manager puts its made widgets under.
class UIBattleLayer : public scene::Component {
 public:
  std::string layer;  // "stats" or "texts"
  void Read(scene::JsonReader& reader);
};

void RegisterBattleUiComponents();

}  // namespace qelvar::battle
