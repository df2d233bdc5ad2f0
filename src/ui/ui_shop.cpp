/*
 * Fills the cards of the two shops, loot boxes and store packages, from the game database and
 * turns clicks into service calls or store purchases. A manager's Show rebuilds its list from the
 * ids the shell offers, and the cards then draw themselves from the records they are given.
 * Opening a box checks the price against the cached balance, sends the request and, on success,
 * writes the new currencies to the caches before the card is refreshed. The odds page works its
 * figures out from the reward weights and opens through the card's odds button, which the manager
 * wires.
 */
#include "ui/ui_shop.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "data/game_database.h"
#include "i18n/language_manager.h"
#include "platform/render/style_reader.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "player/player_caches.h"
#include "service/base_game_service.h"
#include "ui/game_shell.h"
#include "ui/ui_currency.h"
#include "ui/ui_read.h"

namespace qelvar::ui {

namespace {

// A name that already holds a slash counts as a full path and an empty one stays empty; only a
// bare name gets the folder, so "gem" becomes "icons/gem".
std::string IconAsset(const std::string& icon) {
  if (icon.empty() || icon.find('/') != std::string::npos) return icon;
  return "icons/" + icon;
}

// The division is done as a double to keep the two decimals: 3333 becomes 33.33, where integer
// division would give 33.
std::string Percent(int64_t hundredths) {
  return i18n::LanguageManager::FormatNumber2(static_cast<double>(hundredths) / 100) + "%";
}

// Replaces the first "{0}" only. A text without that mark comes back unchanged, so the value is
// then not shown.
std::string FillPattern(const std::string& key, const std::string& value) {
  std::string text = i18n::LanguageManager::GetText(key);
  if (auto at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, value);
  return text;
}

}  // namespace

// Works in whole hundredths, so no rounding error builds up. Three rewards of weight 1 give a
// total of 3: each gets 10000 / 3 = 3333 with remainder 1, which makes 9999, and the one hundredth
// left raises the first row to 3334.
LootBoxOdds OddsOf(const data::LootBox& box) {
  LootBoxOdds odds;
  int64_t total = 0;
  // The same rewards must be counted here as are listed below; a weight in the total without a row
  // would leave the rows short of 10000.
  for (const auto& reward : box.lootboxRewards)
    if (reward.randomWeight > 0) total += reward.randomWeight;
  // Also keeps the divisions below from dividing by zero when no reward can be drawn.
  if (total <= 0) return odds;
  // Each share in hundredths of a percent, rounded down; the hundredths left go to the largest remainders.
  std::vector<int64_t> remainders;
  int64_t given = 0;
  for (const auto& reward : box.lootboxRewards) {
    if (reward.randomWeight <= 0) continue;
    // Widened to 64 bits before multiplying: a weight above 214748 times 10000 no longer fits in
    // 32 bits.
    const int64_t scaled = int64_t{reward.randomWeight} * 10000;
    // The row points at the reward inside the box, so the box and its reward list must outlive the
    // odds unchanged.
    odds.rows.push_back({&reward, scaled / total});
    remainders.push_back(scaled % total);
    given += scaled / total;
  }
  // Indexes are sorted instead of the rows, so the rows keep the box's order and still match
  // remainders by position.
  std::vector<size_t> order(odds.rows.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // A stable sort lets the earlier reward win between equal remainders, so the result depends only
  // on the box.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return remainders[a] > remainders[b]; });
  // Each remainder is below total, so fewer hundredths are left than there are rows, and one pass
  // hands them all out.
  for (size_t i = 0; given < 10000 && i < order.size(); ++i, ++given) ++odds.rows[order[i]].hundredths;
  return odds;
}

// The index written to resolved is the corrected one: with 3 packs, index 7 gives 0. Without packs
// resolved is left untouched, so check the returned pointer before using it. The pointer leads
// into the box's own list.
const data::LootBoxPack* PackAt(const data::LootBox& box, int32_t packIndex, int32_t* resolved) {
  if (box.lootboxPacks.empty()) return nullptr;
  if (packIndex < 0 || packIndex >= static_cast<int32_t>(box.lootboxPacks.size())) packIndex = 0;
  if (resolved) *resolved = packIndex;
  return &box.lootboxPacks[static_cast<size_t>(packIndex)];
}

// ---- loot box card

void UILootBox::Awake() {
  UIDataItem<data::LootBox>::Awake();
  // Each handler holds its own copy of i, so a button keeps its pack number after the loop has
  // ended.
  for (size_t i = 0; i < buttonPacks.size(); ++i)
    if (auto* b = buttonPacks[i].Get())
      b->onClick.Attach(this, [this, i] { OnClickOpen(static_cast<int32_t>(i)); });
}

void UILootBox::Clear() {
  if (auto* t = textTitle.Get()) t->text.clear();
  if (auto* t = textDescription.Get()) t->text.clear();
  if (auto* icon = imageIcon.Get()) icon->image.clear();
  for (auto& handle : uiCurrencies)
    if (UICurrency* c = handle.Get()) c->SetData(nullptr);
}

void UILootBox::UpdateData() {
  if (IsEmpty()) return;
  if (auto* t = textTitle.Get()) t->text = data->title;
  if (auto* t = textDescription.Get()) t->text = data->description;
  if (auto* icon = imageIcon.Get()) icon->image = IconAsset(data->icon);
  GameShell* shell = ShellOf(World());
  // Without a shell or caches the texts and icon are still drawn, but the prices are set to null.
  player::PlayerCaches* caches = shell ? shell->Caches() : nullptr;
  const data::GameDatabase* db = caches ? &caches->Database() : nullptr;
  const bool hard = data->requirementType == data::LootBoxRequirementType::RequireHardCurrency;
  // The price and text lists may differ in length, so the loop runs to the longer one and tests
  // each list separately.
  for (size_t i = 0; i < std::max(uiCurrencies.size(), textPacks.size()); ++i) {
    // PackAt falls back to the first pack, so this is null only when the box has no packs at all.
    // Slots beyond the box's packs get the first pack's figures, while their buttons are hidden
    // below.
    const data::LootBoxPack* pack = PackAt(*data, static_cast<int32_t>(i));
    if (i < uiCurrencies.size())
      if (UICurrency* c = uiCurrencies[i].Get()) {
        // db is set only when caches is, so testing db also covers the balances read through
        // caches.
        c->SetData(pack && db ? PriceRecord(db, hard ? caches->HardCurrency() : caches->SoftCurrency(),
                                            hard ? db->hardCurrency.id : db->softCurrency.id, pack->price)
                              : nullptr);
      }
    if (i < textPacks.size())
      if (auto* t = textPacks[i].Get()) t->text = pack ? FillPattern("FORMAT_OPEN_PACK", std::to_string(pack->openAmount)) : "";
  }
  // A box with fewer packs than buttons hides the buttons it has no pack for.
  for (size_t i = 0; i < buttonPacks.size(); ++i)
    if (auto* b = buttonPacks[i].Get()) b->Object().SetActive(i < data->lootboxPacks.size());
}

// Checks the price, sends the request and leaves the rest to the two answer handlers. Nothing is
// deducted here: the new balances come with the service's result.
void UILootBox::OnClickOpen(int32_t packIndex) {
  GameShell* shell = ShellOf(World());
  player::PlayerCaches* caches = shell ? shell->Caches() : nullptr;
  service::BaseGameService* service = shell ? shell->GameService() : nullptr;
  // A service can only come from a shell, so this test covers shell too. opening_ turns away
  // further clicks while a request is under way.
  if (!service || IsEmpty() || opening_) return;
  int32_t index = 0;
  // The request carries the corrected index, so the pack whose price is checked is also the pack
  // that is opened.
  const data::LootBoxPack* pack = PackAt(*data, packIndex, &index);
  if (!pack) return;
  // Too low a balance ends in a warning before opening_ is set, so the card can be clicked again
  // at once.
  if (data->requirementType == data::LootBoxRequirementType::RequireHardCurrency) {
    if (!caches->HaveEnoughHardCurrency(pack->price)) {
      shell->WarnNotEnoughHardCurrency();
      return;
    }
  } else if (!caches->HaveEnoughSoftCurrency(pack->price)) {
    shell->WarnNotEnoughSoftCurrency();
    return;
  }
  // Set before the call, so that an answer arriving during Call itself still finds the flag to
  // clear.
  opening_ = true;
  // The card may be gone when the answer comes, so the handlers look it up through the handle. The
  // caches and the reward dialog are served either way; shell and caches are held as plain
  // pointers and must outlive the request.
  auto self = HandleAs<UILootBox>();
  service->Call(
      service::op::OpenLootBox{.lootBoxDataId = data->Id(), .packIndex = index},
      [self, shell, caches](const service::ItemResult& result) {
        shell->OnGameServiceItemResult(result);
        // The new balances go in before the card's update below, so that it can draw from them.
        caches->currencies.PutRange(result.updateCurrencies);
        // Changed item records count as drawn along with new ones, so a reward that only altered
        // an existing record is shown too.
        std::vector<player::PlayerItemPtr> drawn = result.createItems;
        drawn.insert(drawn.end(), result.updateItems.begin(), result.updateItems.end());
        if (!drawn.empty()) shell->ShowRewardItemsDialog(drawn);
        if (UILootBox* card = self.Get()) {
          card->opening_ = false;
          card->ForceUpdate();
        }
      },
      [self, shell](const std::string& error) {
        shell->OnGameServiceError(error, {});
        // Without this reset a failed request would leave the card refusing every later click.
        if (UILootBox* card = self.Get()) card->opening_ = false;
      });
}

void UILootBox::Read(scene::JsonReader& r) {
  ReadDataItem(r);
  ReadRef(r, "textTitle", textTitle, "Text");
  ReadRef(r, "textDescription", textDescription, "Text");
  ReadRef(r, "imageIcon", imageIcon, "Image");
  // The list keys are optional: when one is absent, its list stays as it was.
  if (r.Has("uiCurrencies")) r.ComponentRefList("uiCurrencies", uiCurrencies, "UICurrency");
  if (r.Has("buttonPacks")) r.ComponentRefList("buttonPacks", buttonPacks, "Button");
  if (r.Has("textPacks")) r.ComponentRefList("textPacks", textPacks, "Text");
  ReadRef(r, "buttonOdds", buttonOdds, "Button");
}

// ---- odds

scene::SceneObject* UILootBoxOdds::MakeLine(scene::SceneObject& parent) {
  // Gives null when no template is named or none could be made, so callers must test the result.
  scene::SceneObject* line = linePrefab.empty() ? nullptr : World().Instantiate(linePrefab, &parent);
  if (!line) return nullptr;
  line->SetParent(&parent);
  // Set after the parent, so that the line ends with a scale of exactly one relative to it.
  line->Local().scale = {1, 1, 1};
  line->SetActive(true);
  return line;
}

namespace {

// Null when either the child or its text is missing; callers then skip that part of the line.
platform::widgets::Text* TextOf(scene::SceneObject& line, const std::string& name) {
  scene::SceneObject* o = line.Find(name);
  return o ? o->GetComponent<platform::widgets::Text>() : nullptr;
}

// Shows the line's Pack0, Pack1 ... texts for the box's packs, each with the text `of` gives it.
template <class F>
void FillPacks(scene::SceneObject& line, const data::LootBox& box, F&& of) {
  // Stops at the first missing name, so a template must number its columns without gaps: with
  // Pack0, Pack1 and Pack3, the last is never reached. Columns beyond the box's packs are hidden
  // and keep their old text.
  for (size_t p = 0;; ++p) {
    scene::SceneObject* o = line.Find("Pack" + std::to_string(p));
    if (!o) break;
    o->SetActive(p < box.lootboxPacks.size());
    if (auto* t = o->GetComponent<platform::widgets::Text>(); t && p < box.lootboxPacks.size()) t->text = of(p);
  }
}

}  // namespace

// Reward lines are thrown away and rebuilt on each call, while the title row is made once and only
// gets new texts.
void UILootBoxOdds::ShowOdds(const data::LootBox& box) {
  for (auto& line : lines_)
    if (auto* o = line.Get()) {
      // Hidden first, so an old line is out of view even if its destruction takes effect later.
      o->SetActive(false);
      World().Destroy(*o);
    }
  lines_.clear();
  if (auto* t = textTitle.Get()) t->text = box.title + " · " + i18n::LanguageManager::GetText("TEXT_TITLE_ODDS");
  if (!headerLine_.Get() && header.Get())
    if (scene::SceneObject* row = MakeLine(*header.Get())) {
      headerLine_ = row->Handle();
      // A plain row of titles: no background, no icon, the titles' colour.
      if (auto* back = row->GetComponent<platform::widgets::Image>()) back->SetEnabled(false);
      if (scene::SceneObject* icon = row->Find("Icon")) icon->SetActive(false);
      for (auto* t : row->GetComponentsInChildren<platform::widgets::Text>(true)) t->color = headerColor;
    }
  if (scene::SceneObject* row = headerLine_.Get()) {
    if (auto* t = TextOf(*row, "Reward")) t->text = i18n::LanguageManager::GetText("TEXT_ODDS_REWARD");
    FillPacks(*row, box, [&](size_t p) {
      return FillPattern("FORMAT_ODDS_PACK", std::to_string(box.lootboxPacks[p].openAmount));
    });
  }
  // Without a container the lines go directly under the page's own object.
  scene::SceneObject* parent = container.Get() ? container.Get() : &Object();
  const LootBoxOdds odds = OddsOf(box);
  for (const auto& row : odds.rows) {
    scene::SceneObject* line = MakeLine(*parent);
    // The lines share one template, so when it yields nothing the remaining rewards are not tried.
    if (!line) break;
    lines_.push_back(line->Handle());
    // A reward without an item record falls back to its own id as title and gets an empty icon.
    const data::BaseItem* item = row.reward->rewardItem.item;
    std::string title = item ? item->title : row.reward->Id();
    // Amounts of 1 or less add no suffix; 5 gives a title ending in " x5".
    if (row.reward->Amount() > 1) title += " x" + std::to_string(row.reward->Amount());
    if (auto* t = TextOf(*line, "Reward")) t->text = title;
    if (auto* o = line->Find("Icon"))
      if (auto* image = o->GetComponent<platform::widgets::Image>()) image->image = item ? IconAsset(item->icon) : "";
    // Every pack draws each of its rewards with the same chance: the column repeats it per pack.
    FillPacks(*line, box, [&](size_t) { return Percent(row.hundredths); });
  }
  Show();
}

// Destroyed lines and hidden columns are left out, so a box with two packs gives three texts per
// line. At most four pack columns are read.
std::vector<std::vector<std::string>> UILootBoxOdds::ShownLines() const {
  std::vector<std::vector<std::string>> out;
  for (const auto& handle : lines_) {
    const scene::SceneObject* line = handle.Get();
    if (!line) continue;
    std::vector<std::string> texts;
    for (const char* name : {"Reward", "Pack0", "Pack1", "Pack2", "Pack3"})
      if (auto* o = line->Find(name); o && o->ActiveSelf())
        if (auto* t = o->GetComponent<platform::widgets::Text>()) texts.push_back(t->text);
    out.push_back(std::move(texts));
  }
  return out;
}

void UILootBoxOdds::Read(scene::JsonReader& r) {
  ReadBase(r);
  ReadRef(r, "textTitle", textTitle, "Text");
  ReadObject(r, "header", header);
  headerColor = platform::render::ReadColor(r, "headerColor", headerColor);
  ReadObject(r, "container", container);
  linePrefab = r.String("linePrefab", linePrefab);
}

void UILootBoxManager::Show() {
  UIBase::Show();
  GameShell* shell = ShellOf(World());
  player::PlayerCaches* caches = shell ? shell->Caches() : nullptr;
  UILootBoxList* list = uiLootBoxList.Get();
  if (!list || !caches) return;
  list->ClearListItems();
  const auto& offered = shell->AvailableLootBoxIds();
  for (const data::LootBox* box : caches->Database().lootBoxes) {
    // Cards follow the database's order, not that of the offered ids, and an offered id without a
    // record gets no card.
    if (!box || std::find(offered.begin(), offered.end(), box->Id()) == offered.end()) continue;
    UILootBox* card = list->SetListItem(box->Id());
    if (!card) continue;
    // This shared pointer owns nothing and never deletes the box: the database keeps it and must
    // outlive the card's use of it. The cast only fits the card's non-const type.
    card->SetData(std::shared_ptr<data::LootBox>(std::shared_ptr<void>(), const_cast<data::LootBox*>(box)));
    if (auto* odds = card->buttonOdds.Get()) {
      // Detaching first keeps a single handler, bound to the current box, should the list hand
      // back a card that was wired before.
      odds->onClick.Detach(this);
      odds->onClick.Attach(this, [this, box] {
        if (UILootBoxOdds* page = uiOdds.Get()) page->ShowOdds(*box);
      });
    }
  }
}

void UILootBoxManager::Read(scene::JsonReader& r) {
  ReadBase(r);
  ReadRef(r, "uiLootBoxList", uiLootBoxList, "UILootBoxList");
  ReadRef(r, "uiOdds", uiOdds, "UILootBoxOdds");
}

// ---- packages

void UIIapPackage::Awake() {
  UIDataItem<data::IapPackage>::Awake();
  if (auto* b = buttonBuy.Get()) b->onClick.Attach(this, [this] { OnClickOpen(); });
}

void UIIapPackage::Clear() {
  if (auto* t = textTitle.Get()) t->text.clear();
  if (auto* t = textDescription.Get()) t->text.clear();
  if (auto* t = textPrice.Get()) t->text = "N/A";
  if (auto* icon = imageIcon.Get()) icon->image.clear();
}

void UIIapPackage::UpdateData() {
  if (IsEmpty()) return;
  if (auto* t = textTitle.Get()) t->text = data->title;
  if (auto* t = textDescription.Get()) t->text = data->description;
  if (auto* icon = imageIcon.Get()) icon->image = IconAsset(data->icon);
  // The store's localized price; "N/A" until the store knows the product.
  if (auto* t = textPrice.Get()) {
    const GameShell* shell = ShellOf(World());
    // Without a shell the record is asked for the price itself, with neither argument supplied.
    t->text = shell ? shell->SellPrice(data->Id()) : data->GetSellPrice(nullptr, nullptr);
  }
}

void UIIapPackage::OnClickOpen() {
  GameShell* shell = ShellOf(World());
  player::PlayerCaches* caches = shell ? shell->Caches() : nullptr;
  if (!shell || IsEmpty() || !caches) return;
  // Only a package whose id is still in the database may reach the store; any other click is
  // dropped silently.
  const auto& packages = caches->Database().iapPackages;
  const bool known = std::any_of(packages.begin(), packages.end(),
                                 [this](const data::IapPackage* p) { return p && p->Id() == data->Id(); });
  if (!known) return;
  // This only asks for the purchase and hands out nothing itself. A false answer brings up the
  // store message; on true there is nothing more to do here.
  if (!shell->Purchase(data->productId))
    shell->ShowMessageDialog(i18n::LanguageManager::GetText("TEXT_TITLE_INFO_DIALOG"),
                             i18n::LanguageManager::GetText("TEXT_STORE_UNAVAILABLE"));
}

void UIIapPackage::Read(scene::JsonReader& r) {
  ReadDataItem(r);
  ReadRef(r, "textTitle", textTitle, "Text");
  ReadRef(r, "textDescription", textDescription, "Text");
  ReadRef(r, "textPrice", textPrice, "Text");
  ReadRef(r, "imageIcon", imageIcon, "Image");
  ReadRef(r, "buttonBuy", buttonBuy, "Button");
}

void UIIapPackageManager::Show() {
  UIBase::Show();
  GameShell* shell = ShellOf(World());
  player::PlayerCaches* caches = shell ? shell->Caches() : nullptr;
  UIIapPackageList* list = uiIapPackageList.Get();
  if (!list || !caches) return;
  list->ClearListItems();
  const auto& offered = shell->AvailableIapPackageIds();
  for (const data::IapPackage* package : caches->Database().iapPackages) {
    if (!package || std::find(offered.begin(), offered.end(), package->Id()) == offered.end()) continue;
    // As with the loot boxes, the pointer owns nothing, so the record must outlive the card's use
    // of it.
    if (UIIapPackage* card = list->SetListItem(package->Id()))
      card->SetData(
          std::shared_ptr<data::IapPackage>(std::shared_ptr<void>(), const_cast<data::IapPackage*>(package)));
  }
}

void UIIapPackageManager::Read(scene::JsonReader& r) {
  ReadBase(r);
  ReadRef(r, "uiIapPackageList", uiIapPackageList, "UIIapPackageList");
}

}  // namespace qelvar::ui
