#pragma once
// The shops: loot boxes with a price per pack, their odds page worked out from the
// rewards' weights, and the store's packages.

#include <cstdint>
#include <string>
#include <vector>

#include "data/iap_package.h"
#include "data/loot_box.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "platform/widgets/text.h"
#include "ui/ui_base.h"
#include "ui/ui_data_item.h"
#include "ui/ui_list.h"

namespace qelvar::ui {

class UICurrency;

// The chance of each reward of a loot box on one draw, in percent with two decimals. The shown
// figures of a pack add up to exactly 100 (largest remainders take the last hundredths);
// rewards that can never be drawn (weight 0 or less) are not listed.
struct LootBoxOdds {
  struct Row {
    const data::LootBoxReward* reward = nullptr;
    int64_t hundredths = 0;  // 1234 is 12.34 %
  };
  std::vector<Row> rows;
};
LootBoxOdds OddsOf(const data::LootBox& box);
// The pack a pack index opens: past the end or below 0 means the first; none without packs.
const data::LootBoxPack* PackAt(const data::LootBox& box, int32_t packIndex, int32_t* resolved = nullptr);

class UILootBox : public UIDataItem<data::LootBox> {
 public:
  using Text = platform::widgets::Text;
  scene::ComponentHandle<Text> textTitle, textDescription;
  scene::ComponentHandle<platform::widgets::Image> imageIcon;
  std::vector<scene::ComponentHandle<UICurrency>> uiCurrencies;  // one per pack button
  std::vector<scene::ComponentHandle<platform::widgets::Button>> buttonPacks;  // pack i opens pack i
  std::vector<scene::ComponentHandle<Text>> textPacks;  // "Open 5"
  scene::ComponentHandle<platform::widgets::Button> buttonOdds;

  void OnClickOpen(int32_t packIndex);
  bool Opening() const { return opening_; }

  void Awake() override;
  void UpdateData() override;
  void Clear() override;
  bool IsEmpty() const override { return !data || data->Id().empty(); }
  void Read(scene::JsonReader& reader);

 private:
  bool opening_ = false;
};

class UILootBoxList : public UIDataItemList<UILootBox, data::LootBox> {
 public:
  void Read(scene::JsonReader& reader) { ReadList(reader); }
};

// The odds page of one loot box: a line per reward, a column per pack.
class UILootBoxOdds : public UIBase {
 public:
  scene::ComponentHandle<platform::widgets::Text> textTitle;
  scene::ObjectHandle container;  // the lines go here
  std::string linePrefab;         // a template whose texts are named Reward, Pack0, Pack1 ...
  // Where the column titles ("Reward", "1x", "5x") go: a row made of the line template, so that
  // each title stands over its column.
  scene::ObjectHandle header;
  platform::render::Color headerColor{152, 165, 189, 255};

  void ShowOdds(const data::LootBox& box);
  // The lines' texts as shown, for the tests: reward title, then one percentage per pack.
  std::vector<std::vector<std::string>> ShownLines() const;
  void Read(scene::JsonReader& reader);

 private:
  scene::SceneObject* MakeLine(scene::SceneObject& parent);
  std::vector<scene::ObjectHandle> lines_;
  scene::ObjectHandle headerLine_;
};

class UILootBoxManager : public UIBase {
 public:
  scene::ComponentHandle<UILootBoxList> uiLootBoxList;
  scene::ComponentHandle<UILootBoxOdds> uiOdds;
  void Show() override;
  void Read(scene::JsonReader& reader);
};

class UIIapPackage : public UIDataItem<data::IapPackage> {
 public:
  using Text = platform::widgets::Text;
  scene::ComponentHandle<Text> textTitle, textDescription, textPrice;
  scene::ComponentHandle<platform::widgets::Image> imageIcon;
  scene::ComponentHandle<platform::widgets::Button> buttonBuy;

  void OnClickOpen();
  void Awake() override;
  void UpdateData() override;
  void Clear() override;
  bool IsEmpty() const override { return !data || data->Id().empty(); }
  void Read(scene::JsonReader& reader);
};

class UIIapPackageList : public UIDataItemList<UIIapPackage, data::IapPackage> {
 public:
  void Read(scene::JsonReader& reader) { ReadList(reader); }
};

class UIIapPackageManager : public UIBase {
 public:
  scene::ComponentHandle<UIIapPackageList> uiIapPackageList;
  void Show() override;
  void Read(scene::JsonReader& reader);
};

}  // namespace qelvar::ui
