/*
 * Fills the stage cards, a chapter's stage list, the player lists and the preparation screen. The
 * stage list makes a card per matching stage and lends it the preparation screen and event actions
 * it lacks. A card's prepare button puts its stage on that screen and runs the actions; the screen
 * then starts the stage through the shell with the selected helper. The helper, friend and request
 * lists share one refresh, which drops outdated answers.
 */
#include "ui/ui_stage.h"

#include "data/game_database.h"
#include "i18n/language_manager.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "player/player_caches.h"
#include "player/player_item_sort.h"
#include "player/stage_preview.h"
#include "service/base_game_service.h"
#include "ui/game_shell.h"
#include "ui/ui_currency.h"
#include "ui/ui_item.h"
#include "ui/ui_read.h"
#include "ui/ui_screen_parts.h"

namespace qelvar::ui {

namespace {

player::PlayerCaches* CachesOf(const scene::World& world) {
  GameShell* shell = ShellOf(world);
  return shell ? shell->Caches() : nullptr;
}

// Empties the list and makes one card per record, each able to leave the list after a
// friend action.
void SetPlayers(UIPlayerList& list, const std::vector<player::PlayerPtr>& players) {
  list.ClearListItems();
  for (const player::PlayerPtr& p : players) {
    // The id is the card's key in the list, so a record without one cannot have a card.
    if (!p || p->id.empty()) continue;
    if (UIPlayer* card = list.SetListItem(p->id)) {
      card->uiPlayerList = &list;
      card->SetData(p);
    }
  }
}

// A list's refresh through the service; an answer to an older request than the latest is dropped.
template <class Op, class List>
void Refresh(List& list, int& request) {
  GameShell* shell = ShellOf(list.World());
  service::BaseGameService* service = shell ? shell->GameService() : nullptr;
  if (!service) return;
  // Numbers this request. If a second refresh follows before the first is answered, request is 2
  // while the first handler holds 1, so the first answer is dropped even when it arrives last.
  const int mine = ++request;
  auto self = list.template HandleAs<List>();
  service->Call(
      Op{},
      [self, mine, &request](const service::FriendListResult& result) {
        List* l = self.Get();
        // The order of these tests matters: request refers to a counter kept outside this handler,
        // passed in by the list, so it is read only once the list is known to exist.
        if (!l || mine != request) return;
        SetPlayers(*l, result.list);
      },
      [shell](const std::string& error) { shell->OnGameServiceError(error, {}); });
}

}  // namespace

// ---- stage card

bool UIStage::IsUnlocked() const {
  // Without a stage, shell or caches the stage counts as locked.
  player::PlayerCaches* caches = CachesOf(World());
  return data && caches && caches->IsStageUnlocked(data.get());
}

void UIStage::Awake() {
  UIDataItem<data::Stage>::Awake();
  if (auto* b = buttonPrepare.Get()) b->onClick.Attach(this, [this] { SetStagePreparationData(); });
}

void UIStage::UpdateData() {
  if (IsEmpty()) return;
  player::PlayerCaches* caches = CachesOf(World());
  const data::GameDatabase* db = caches ? &caches->Database() : nullptr;
  if (auto* t = textTitle.Get()) t->text = data->title;
  if (auto* t = textDescription.Get()) t->text = data->description;
  if (auto* t = textStageNumber.Get()) t->text = data->stageNumber;
  if (auto* icon = imageIcon.Get())
    icon->image = data->icon.empty() || data->icon.find('/') != std::string::npos ? data->icon : "icons/" + data->icon;
  if (UIStamina* cost = uiRequireStamina.Get()) {
    // A copy with no recovery time: the card shows the cost, never a recovering amount.
    cost->isCurrentPlayerStamina = false;
    player::PlayerStaminaPtr record;
    if (db) {
      // The held record is cloned because the fields below are overwritten; changing it directly
      // would replace the player's real stamina with the stage's cost. With none held, a new
      // record is made, and without a database the cost card gets null.
      player::PlayerStaminaPtr held = caches->StageStamina();
      record = held ? held->Clone() : std::make_shared<player::PlayerStamina>(db);
      record->dataId = db->stageStamina.id;
      record->amount = data->requireStamina;
      record->recoveredTime = 0;
    }
    cost->SetData(record);
  }
  if (auto* t = textRewardPlayerExp.Get()) t->text = i18n::LanguageManager::FormatNumber(data->rewardPlayerExp);
  if (auto* t = textRewardCharacterExp.Get())
    t->text = i18n::LanguageManager::FormatNumber(data->rewardCharacterExp);
  if (UIItemList* list = uiRewardsItemList.Get())
    list->SetListItems(player::GetRewardItems(db, *data), [](UIItem& card) {
      card.displayStats = UIItem::DisplayStats::Hidden;
    });
  if (UIItemList* list = uiEnemyItemList.Get()) {
    auto foes = player::GetCharacters(db, *data);
    // Sorting comes before the cut, so the foes kept are the first in level order and not the
    // first in the stage's own order.
    if (caches) player::PlayerItemSort::SortLevel(foes, *caches);
    // A maxFoes of 0 or less means no limit; with 8 foes and a limit of 5, the last three are
    // dropped.
    if (maxFoes > 0 && foes.size() > static_cast<size_t>(maxFoes)) foes.resize(static_cast<size_t>(maxFoes));
    list->SetListItems(foes, [](UIItem& card) { card.displayStats = UIItem::DisplayStats::Level; });
  }
  // Asked once, so that the buttons and both object lists agree: one list is active exactly when
  // the other is not.
  const bool unlocked = IsUnlocked();
  for (auto& handle : interactableButtonsWhenUnlocked)
    if (auto* b = handle.Get()) b->interactable = unlocked;
  for (auto& handle : activeObjectsWhenUnlocked)
    if (auto* o = handle.Get()) o->SetActive(unlocked);
  for (auto& handle : inactiveObjectsWhenUnlocked)
    if (auto* o = handle.Get()) o->SetActive(!unlocked);
  // ClearStage serves as a lookup here: a non-null result turns the cleared mark on.
  if (auto* o = clearedObject.Get()) o->SetActive(caches && caches->ClearStage(data->Id()) != nullptr);
}

void UIStage::SetStagePreparationData() {
  UIStagePreparation* preparation = StagePreparation();
  if (!preparation) return;
  // The stage must be in place before the actions run, since an action may open the screen, and
  // its Show reads data. The field is written directly, without going through SetData.
  preparation->data = data;
  platform::widgets::InvokeActions(eventSetStagePreparation);
}

void UIStage::Read(scene::JsonReader& r) {
  ReadDataItem(r);
  ReadRef(r, "textTitle", textTitle, "Text");
  ReadRef(r, "textDescription", textDescription, "Text");
  ReadRef(r, "textStageNumber", textStageNumber, "Text");
  ReadRef(r, "textRewardPlayerExp", textRewardPlayerExp, "Text");
  ReadRef(r, "textRewardCharacterExp", textRewardCharacterExp, "Text");
  ReadRef(r, "imageIcon", imageIcon, "Image");
  ReadRef(r, "uiRequireStamina", uiRequireStamina, "UIStamina");
  ReadRef(r, "uiRewardsItemList", uiRewardsItemList, "UIItemList");
  ReadRef(r, "uiEnemyItemList", uiEnemyItemList, "UIItemList");
  maxFoes = r.Int("maxFoes", maxFoes);
  // An absent key leaves the list as it was.
  if (r.Has("interactableButtonsWhenUnlocked"))
    r.ComponentRefList("interactableButtonsWhenUnlocked", interactableButtonsWhenUnlocked, "Button");
  if (r.Has("activeObjectsWhenUnlocked")) r.ObjectRefList("activeObjectsWhenUnlocked", activeObjectsWhenUnlocked);
  if (r.Has("inactiveObjectsWhenUnlocked"))
    r.ObjectRefList("inactiveObjectsWhenUnlocked", inactiveObjectsWhenUnlocked);
  ReadObject(r, "clearedObject", clearedObject);
  ReadRef(r, "uiStagePreparation", uiStagePreparation, "UIStagePreparation");
  ReadRef(r, "buttonPrepare", buttonPrepare, "Button");
  ReadEventActions(r, "eventSetStagePreparation", eventSetStagePreparation);
}

// ---- the chapter's list

void UIStageList::OnEnable() { Refresh(); }

void UIStageList::Refresh() {
  player::PlayerCaches* caches = CachesOf(World());
  if (!caches) return;
  ClearListItems();
  for (const data::BaseStage* base : caches->Database().stages) {
    // Other kinds of stage in the database are passed over, as the cards can only show this type.
    const auto* stage = dynamic_cast<const data::Stage*>(base);
    if (!stage || stage->Id().empty()) continue;
    // The dash keeps chapters apart: chapter "1" matches "1-3" but not "10-3". An empty chapter
    // lists every stage.
    if (!chapter.empty() && stage->stageNumber.rfind(chapter + "-", 0) != 0) continue;
    UIStage* card = SetListItem(stage->Id());
    if (!card) continue;
    // A card's own screen and actions win; the list's are only lent to a card that has none.
    if (!card->uiStagePreparation) card->uiStagePreparation = uiStagePreparation;
    if (card->eventSetStagePreparation.empty()) card->eventSetStagePreparation = eventSetStagePreparation;
    // A pointer that owns nothing: the database keeps the stage, which must outlive the card's use
    // of it.
    card->SetData(std::shared_ptr<data::Stage>(std::shared_ptr<void>(), const_cast<data::Stage*>(stage)));
  }
}

void UIStageList::Read(scene::JsonReader& r) {
  ReadList(r);
  chapter = r.String("chapter", chapter);
  ReadRef(r, "uiStagePreparation", uiStagePreparation, "UIStagePreparation");
  ReadEventActions(r, "eventSetStagePreparation", eventSetStagePreparation);
}

// ---- player lists

void UIHelperList::RefreshList() { Refresh<service::op::GetHelperList>(*this, request_); }
void UIFriendList::RefreshList() { Refresh<service::op::GetFriendList>(*this, request_); }
void UIFriendRequestList::RefreshList() { Refresh<service::op::GetFriendRequestList>(*this, request_); }

void UIFriendsKeptSwitch::OnEnable() {
  // Read only on enabling, so a later change shows the next time the object is enabled.
  const bool kept = FriendsKept(World());
  for (auto& handle : shownWhenKept)
    if (auto* o = handle.Get()) o->SetActive(kept);
  for (auto& handle : shownWhenNotKept)
    if (auto* o = handle.Get()) o->SetActive(!kept);
}

void UIFriendsKeptSwitch::Read(scene::JsonReader& r) {
  if (r.Has("shownWhenKept")) r.ObjectRefList("shownWhenKept", shownWhenKept);
  if (r.Has("shownWhenNotKept")) r.ObjectRefList("shownWhenNotKept", shownWhenNotKept);
}

// ---- preparation

void UIStagePreparation::Awake() {
  UIDataItem<data::Stage>::Awake();
  if (auto* b = buttonStart.Get()) b->onClick.Attach(this, [this] { OnClickStartStage(); });
}

void UIStagePreparation::UpdateData() {
  if (UIStage* card = uiStage.Get()) card->SetData(data);
}

void UIStagePreparation::Show() {
  UIDataItem<data::Stage>::Show();
  // Opening the screen again allows a new start, even if an earlier one never called back.
  starting_ = false;
  if (UITeamPreview* team = uiCurrentFormation.Get()) team->Show();
  // A stage card writes this screen's data field directly, so its new stage reaches the inner card
  // here.
  if (UIStage* card = uiStage.Get()) card->SetData(data);
}

player::PlayerPtr UIStagePreparation::GetHelper() {
  UIHelperList* list = uiHelperList.Get();
  if (!list) return nullptr;
  // Only the first selected player is used; null means the stage starts without a helper.
  const auto& picked = list->GetSelectedDataList();
  return picked.empty() ? nullptr : picked.front();
}

void UIStagePreparation::OnClickStartStage() {
  GameShell* shell = ShellOf(World());
  player::PlayerCaches* caches = shell ? shell->Caches() : nullptr;
  // Only a stage open to the player starts, and only once until the service has answered.
  if (!shell || !caches || IsEmpty() || starting_ || !caches->IsStageUnlocked(data.get())) return;
  // Set before the call, so that a callback made during StartStage still clears it.
  starting_ = true;
  // The screen may be gone by the time the shell calls back; the handle then gives null and
  // nothing is touched.
  auto self = HandleAs<UIStagePreparation>();
  shell->StartStage(data.get(), GetHelper(), [self] {
    if (UIStagePreparation* screen = self.Get()) screen->starting_ = false;
  });
}

void UIStagePreparation::Read(scene::JsonReader& r) {
  ReadDataItem(r);
  ReadRef(r, "uiStage", uiStage, "UIStage");
  ReadRef(r, "uiCurrentFormation", uiCurrentFormation, "UITeamPreview");
  ReadRef(r, "uiHelperList", uiHelperList, "UIHelperList");
  ReadRef(r, "buttonStart", buttonStart, "Button");
}

}  // namespace qelvar::ui
