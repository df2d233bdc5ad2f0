/*
 * Shows one player on a card, sends the friend operations behind its buttons, and refills the
 * header from the player caches every frame. ShowButtons is the single place that decides which
 * friend buttons are visible, and filling, clearing and a successful request all pass through it.
 * The click handlers differ only in the operation, events and flags they hand to CallFriend, which
 * sends the call and handles the answer later. Requests already sent are remembered in the caches
 * of the shell, so all cards of the same world agree on them.
 */
#include "ui/ui_player.h"

#include <type_traits>

#include "data/game_database.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "player/player_caches.h"
#include "service/base_game_service.h"
#include "ui/game_shell.h"
#include "ui/ui_currency.h"
#include "ui/ui_item.h"
#include "ui/ui_level.h"
#include "ui/ui_read.h"
#include "ui/ui_stage.h"

namespace qelvar::ui {

// A world without a shell or a service counts as keeping no friends, which hides the buttons.
bool FriendsKept(const scene::World& world) {
  GameShell* shell = ShellOf(world);
  service::BaseGameService* service = shell ? shell->GameService() : nullptr;
  return service && service->KeepsFriends();
}

// CallFriend fills this set when a request succeeds. Without caches the answer is false, so the
// request is still offered.
bool FriendRequestSent(const scene::World& world, const std::string& playerId) {
  GameShell* shell = ShellOf(world);
  const player::PlayerCaches* caches = shell ? shell->Caches() : nullptr;
  return caches && caches->friendRequestsSent.count(playerId) != 0;
}

void UIPlayer::ShowButtons(bool shown) {
  // A back end that keeps no friends would answer every press with success and change nothing.
  shown = shown && FriendsKept(World());
  // These three share one flag: whether accepting or deleting makes sense for this player is not
  // checked here, so a card's layout decides which of them it has.
  for (auto* handle : {&buttonFriendAccept, &buttonFriendDecline, &buttonFriendDelete})
    if (Button* b = handle->Get()) b->Object().SetActive(shown);
  // Asking has more conditions than the rest. The test of data comes before its use because Clear
  // and Awake may call this with no player set.
  if (Button* b = buttonFriendRequest.Get())
    b->Object().SetActive(shown && data && !data->isFriend && !data->IsGameHelper() &&
                          !FriendRequestSent(World(), data->id));
}

void UIPlayer::UpdateData() {
  if (IsEmpty()) return;
  if (auto* t = textProfileName.Get()) t->text = data->profileName;
  if (UILevel* level = uiLevel.Get()) level->Set(*data);
  if (UIItem* card = uiMainCharacter.Get()) {
    const data::GameDatabase* database = data->Database();
    // An id the database does not hold is treated like no main character at all.
    const bool known = !data->mainCharacter.empty() && database && database->Items.Find(data->mainCharacter);
    // The same main character keeps its record, so the nested card does not redraw every frame.
    if (!known) {
      // Without the reset, a reused card would go on showing the previous player's character.
      mainCharacter_.reset();
    } else if (!mainCharacter_ || mainCharacter_->dataId != data->mainCharacter ||
               mainCharacter_->exp != data->mainCharacterExp) {
      // A new record is made when the id or the experience differs: the same character going from
      // 100 to 150 experience gets a fresh one, while an unchanged pair keeps the old pointer.
      mainCharacter_ = std::make_shared<player::PlayerItem>(database);
      mainCharacter_->dataId = data->mainCharacter;
      mainCharacter_->exp = data->mainCharacterExp;
    }
    card->data = mainCharacter_;
  }
  ShowButtons(true);
}

void UIPlayer::Clear() {
  if (auto* t = textProfileName.Get()) t->text.clear();
  ShowButtons(false);
}

// Sends one friend operation for the player on the card. The answer may arrive after the card is
// gone, so both callbacks hold a handle. The success and fail references point at events inside
// the card and may be touched only after that handle still yields a card. The target id is copied
// because the card can show another player by then.
template <class Op>
void UIPlayer::CallFriend(Event<>& success, Event<>& fail, bool removeOnSuccess, bool refreshFriends) {
  GameShell* shell = ShellOf(World());
  service::BaseGameService* service = shell ? shell->GameService() : nullptr;
  // A second press while a call is open is dropped, so each answer belongs to the one call that
  // set busy_.
  if (!service || IsEmpty() || busy_) return;
  busy_ = true;
  auto self = HandleAs<UIPlayer>();
  const std::string target = data->id;
  service->Call(
      Op{.targetPlayerId = target},
      [self, &success, removeOnSuccess, refreshFriends, target](const service::GameServiceResult&) {
        UIPlayer* card = self.Get();
        if (!card) return;
        card->busy_ = false;
        if constexpr (std::is_same_v<Op, service::op::FriendRequest>) {
          // Asked once: no card offers it again (asking again is refused). A request to a
          // player who had asked first makes the two friends: an open friend list shows it.
          if (GameShell* shell = ShellOf(card->World()); shell && shell->Caches())
            shell->Caches()->friendRequestsSent.insert(target);
          // Has to follow the insert above: ShowButtons asks FriendRequestSent, which now finds
          // the target and hides the request button.
          card->ShowButtons(true);
          for (UIFriendList* list : card->World().FindComponents<UIFriendList>()) list->RefreshList();
        }
        // A request accepted beside the friend and helper lists: the new friend shows there at
        // once, and as a friend among the helpers.
        if (refreshFriends) {
          for (UIFriendList* list : card->World().FindComponents<UIFriendList>()) list->RefreshList();
          for (UIHelperList* list : card->World().FindComponents<UIHelperList>()) list->RefreshList();
        }
        // Removes by the copied id, so the entry that was acted on goes even if this card has been
        // given other data.
        if (removeOnSuccess && card->uiPlayerList) card->uiPlayerList->RemoveListItem(target);
        success.Invoke();
      },
      [self, shell, &fail](const std::string& error) {
        // The error is reported even if the card no longer exists; only a living card is unlocked
        // for another try and raises its fail event.
        shell->OnGameServiceError(error, {});
        if (UIPlayer* card = self.Get()) {
          card->busy_ = false;
          fail.Invoke();
        }
      });
}

// A request leaves the card in its list, while the three answers below take it out; accepting also
// refreshes the friend and helper lists.
void UIPlayer::OnClickFriendRequest() {
  CallFriend<service::op::FriendRequest>(eventFriendRequestSuccess, eventFriendRequestFail, false);
}
void UIPlayer::OnClickFriendAccept() {
  CallFriend<service::op::FriendAccept>(eventFriendAcceptSuccess, eventFriendAcceptFail, true, true);
}
void UIPlayer::OnClickFriendDecline() {
  CallFriend<service::op::FriendDecline>(eventFriendDeclineSuccess, eventFriendDeclineFail, true);
}
void UIPlayer::OnClickFriendDelete() {
  CallFriend<service::op::FriendDelete>(eventFriendDeleteSuccess, eventFriendDeleteFail, true);
}

void UIPlayer::Awake() {
  UIDataItem<player::Player>::Awake();
  if (Button* b = buttonFriendRequest.Get()) b->onClick.Attach(this, [this] { OnClickFriendRequest(); });
  if (Button* b = buttonFriendAccept.Get()) b->onClick.Attach(this, [this] { OnClickFriendAccept(); });
  if (Button* b = buttonFriendDecline.Get()) b->onClick.Attach(this, [this] { OnClickFriendDecline(); });
  if (Button* b = buttonFriendDelete.Get()) b->onClick.Attach(this, [this] { OnClickFriendDelete(); });
  // A card that got its player before waking keeps the buttons as they were decided then.
  if (!data) ShowButtons(false);
}

void UIPlayer::Read(scene::JsonReader& reader) {
  ReadDataItem(reader);
  ReadRef(reader, "textProfileName", textProfileName, "Text");
  ReadRef(reader, "uiLevel", uiLevel, "UILevel");
  ReadRef(reader, "uiMainCharacter", uiMainCharacter, "UIItem");
  ReadRef(reader, "buttonFriendRequest", buttonFriendRequest, "Button");
  ReadRef(reader, "buttonFriendAccept", buttonFriendAccept, "Button");
  ReadRef(reader, "buttonFriendDecline", buttonFriendDecline, "Button");
  ReadRef(reader, "buttonFriendDelete", buttonFriendDelete, "Button");
}

// Polls the caches instead of waiting for change events, so any change shows on the next frame.
// Without caches the widgets keep what they last showed.
void UIAllPlayerInfo::Update(const scene::FrameTime&) {
  GameShell* shell = ShellOf(World());
  player::PlayerCaches* caches = shell ? shell->Caches() : nullptr;
  if (!caches) return;
  if (UIPlayer* p = uiPlayer.Get()) p->SetData(caches->CurrentPlayer());
  if (UICurrency* c = uiSoftCurrency.Get()) c->SetData(caches->SoftCurrency());
  if (UICurrency* c = uiHardCurrency.Get()) c->SetData(caches->HardCurrency());
  if (UIStamina* s = uiStageStamina.Get()) {
    s->SetData(caches->StageStamina());
    s->isCurrentPlayerStamina = true;
  }
}

void UIAllPlayerInfo::Read(scene::JsonReader& reader) {
  ReadBase(reader);
  ReadRef(reader, "uiPlayer", uiPlayer, "UIPlayer");
  ReadRef(reader, "uiSoftCurrency", uiSoftCurrency, "UICurrency");
  ReadRef(reader, "uiHardCurrency", uiHardCurrency, "UICurrency");
  ReadRef(reader, "uiStageStamina", uiStageStamina, "UIStamina");
}

}  // namespace qelvar::ui
