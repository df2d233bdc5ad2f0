#pragma once
// The stage screens: a stage's card (cost, rewards, foes, locked or open), the list of a
// chapter's cards, the preparation screen that lets the player pick a helper before the
// start (its team is a UITeamPreview beside it), and the three player lists.

#include <string>
#include <vector>

#include "data/stage.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "platform/widgets/text.h"
#include "player/player.h"
#include "ui/ui_data_item.h"
#include "ui/ui_list.h"
#include "ui/ui_player.h"

namespace qelvar::ui {

class UIFormation;
class UIItemList;
class UIStagePreparation;
class UIStamina;
class UITeamPreview;

class UIStage : public UIDataItem<data::Stage> {
 public:
  using Text = platform::widgets::Text;
  scene::ComponentHandle<Text> textTitle, textDescription, textStageNumber;
  scene::ComponentHandle<Text> textRewardPlayerExp, textRewardCharacterExp;
  scene::ComponentHandle<platform::widgets::Image> imageIcon;
  scene::ComponentHandle<UIStamina> uiRequireStamina;
  scene::ComponentHandle<UIItemList> uiRewardsItemList;
  scene::ComponentHandle<UIItemList> uiEnemyItemList;
  // The card has room for this many foes: the strongest are shown (0: all).
  int32_t maxFoes = 0;
  std::vector<scene::ComponentHandle<platform::widgets::Button>> interactableButtonsWhenUnlocked;
  std::vector<scene::ObjectHandle> activeObjectsWhenUnlocked;
  std::vector<scene::ObjectHandle> inactiveObjectsWhenUnlocked;
  scene::ObjectHandle clearedObject;  // shown once the player has won the stage
  // The screen this card hands its stage to; the list's own when not authored.
  scene::ComponentHandle<UIStagePreparation> uiStagePreparation;
  scene::ComponentHandle<platform::widgets::Button> buttonPrepare;
  std::vector<platform::widgets::ActionBinding> eventSetStagePreparation;

  UIStagePreparation* StagePreparation() const { return uiStagePreparation.Get(); }
  void SetStagePreparationData();
  bool IsUnlocked() const;

  void Awake() override;
  void UpdateData() override;
  void Clear() override {}
  bool IsEmpty() const override { return !data || data->Id().empty(); }
  void Read(scene::JsonReader& reader);
};

// The cards of one chapter's stages ("1" for 1-1, 1-2 ...), in the database's order,
// rebuilt each time it is shown.
class UIStageList : public UIDataItemList<UIStage, data::Stage> {
 public:
  std::string chapter;
  scene::ComponentHandle<UIStagePreparation> uiStagePreparation;
  std::vector<platform::widgets::ActionBinding> eventSetStagePreparation;

  void OnEnable() override;
  void Refresh();
  void Read(scene::JsonReader& reader);
};

class UIHelperList : public UIPlayerList {
 public:
  void OnEnable() override { RefreshList(); }
  void RefreshList();
  void Read(scene::JsonReader& reader) { ReadList(reader); }

 private:
  int request_ = 0;  // the latest refresh wins
};

class UIFriendList : public UIPlayerList {
 public:
  void OnEnable() override { RefreshList(); }
  void RefreshList();
  void Read(scene::JsonReader& reader) { ReadList(reader); }

 private:
  int request_ = 0;
};

class UIFriendRequestList : public UIPlayerList {
 public:
  void OnEnable() override { RefreshList(); }
  void RefreshList();
  void Read(scene::JsonReader& reader) { ReadList(reader); }

 private:
  int request_ = 0;
};

// Shows one set of objects when the back end keeps friends and another when it keeps none
// (the Friends screen's hint, for instance), each time it becomes active.
class UIFriendsKeptSwitch : public scene::Component {
 public:
  std::vector<scene::ObjectHandle> shownWhenKept;
  std::vector<scene::ObjectHandle> shownWhenNotKept;

  void OnEnable() override;
  void Read(scene::JsonReader& reader);
};

class UIStagePreparation : public UIDataItem<data::Stage> {
 public:
  scene::ComponentHandle<UIStage> uiStage;
  scene::ComponentHandle<UITeamPreview> uiCurrentFormation;  // the selected formation's characters
  scene::ComponentHandle<UIHelperList> uiHelperList;
  scene::ComponentHandle<platform::widgets::Button> buttonStart;

  void Show() override;
  player::PlayerPtr GetHelper();
  void OnClickStartStage();
  bool Starting() const { return starting_; }

  void Awake() override;
  void UpdateData() override;
  void Clear() override {}
  bool IsEmpty() const override { return !data || data->Id().empty(); }
  void Read(scene::JsonReader& reader);

 private:
  bool starting_ = false;
};

}  // namespace qelvar::ui
