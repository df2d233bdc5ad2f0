#pragma once
// A player card (profile name, level, main character, friend buttons) and the header that
// always shows the signed-in player.

#include "platform/widgets/button.h"
#include "platform/widgets/text.h"
#include "player/player.h"
#include "player/player_item.h"
#include "ui/ui_base.h"
#include "ui/ui_data_item.h"
#include "ui/ui_list.h"

namespace qelvar::ui {

class UICurrency;
class UIItem;
class UILevel;
class UIStamina;
class UIPlayer;
using UIPlayerList = UIDataItemList<UIPlayer, player::Player>;

// Whether the world's back end keeps friends between players (a game server does; the local
// back ends answer the friend operations without keeping any).
bool FriendsKept(const scene::World& world);

class UIPlayer : public UIDataItem<player::Player> {
 public:
  using Button = platform::widgets::Button;
  scene::ComponentHandle<platform::widgets::Text> textProfileName;
  scene::ComponentHandle<UILevel> uiLevel;
  scene::ComponentHandle<UIItem> uiMainCharacter;
  scene::ComponentHandle<Button> buttonFriendRequest;
  scene::ComponentHandle<Button> buttonFriendAccept;
  scene::ComponentHandle<Button> buttonFriendDecline;
  scene::ComponentHandle<Button> buttonFriendDelete;
  UIPlayerList* uiPlayerList = nullptr;  // the list this card stands in, for the friend answers
  Event<> eventFriendRequestSuccess, eventFriendRequestFail;
  Event<> eventFriendAcceptSuccess, eventFriendAcceptFail;
  Event<> eventFriendDeclineSuccess, eventFriendDeclineFail;
  Event<> eventFriendDeleteSuccess, eventFriendDeleteFail;

  void OnClickFriendRequest();
  void OnClickFriendAccept();
  void OnClickFriendDecline();
  void OnClickFriendDelete();

  void Awake() override;
  void UpdateData() override;
  void Clear() override;
  bool IsEmpty() const override { return !data || data->id.empty(); }
  void Read(scene::JsonReader& reader);

 private:
  template <class Op>
  void CallFriend(Event<>& success, Event<>& fail, bool removeOnSuccess, bool refreshFriends = false);
  void ShowButtons(bool shown);
  player::PlayerItemPtr mainCharacter_;
  bool busy_ = false;  // a friend request of this card is open: its buttons wait
};

// The header: the signed-in player, both currencies and the stage stamina, every frame.
class UIAllPlayerInfo : public UIBase {
 public:
  scene::ComponentHandle<UIPlayer> uiPlayer;
  scene::ComponentHandle<UICurrency> uiSoftCurrency;
  scene::ComponentHandle<UICurrency> uiHardCurrency;
  scene::ComponentHandle<UIStamina> uiStageStamina;

  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);
};

}  // namespace qelvar::ui
