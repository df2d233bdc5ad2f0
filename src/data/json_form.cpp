// The compact export text of every definition the service rules need.

#include <cmath>
#include <cstdio>

#include "data/base_item.h"
#include "data/currency.h"
#include "data/iap_package.h"
#include "data/item_tier.h"
#include "data/json_text.h"
#include "data/loot_box.h"
#include "data/stage.h"

namespace qelvar::data {
namespace json_text {

std::string String(std::string_view value) {
  // Valid ids never need escaping; escaping anyway keeps a stray quote from
  // breaking the document.
  std::string out = "\"";
  for (char c : value) {
    // Plain char may be signed; without the cast, the bytes of non-ASCII UTF-8 text would be
    // negative, pass the test for control characters and be escaped one by one.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
      out += buffer;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string Int(int64_t value) { return std::to_string(value); }

std::string Bool(bool value) { return value ? "1" : "0"; }

std::string Float(float value) {
  // JSON has no notation for infinity or NaN, so these are written as 0 to keep the document
  // parseable.
  if (!std::isfinite(value) || value == 0.0f) return "0";  // also turns -0 into 0
  char buffer[32];
  // Seven digits hide the noise of binary fractions: 0.1f prints as 0.1. Trailing zeros are
  // dropped, and very small values take an exponent, such as 1E-05.
  std::snprintf(buffer, sizeof buffer, "%.7G", static_cast<double>(value));
  return buffer;
}

std::string Array(const std::vector<std::string>& elements) {
  std::string out;
  for (const std::string& e : elements) {
    if (e.empty()) continue;
    // The comma depends on what has been written, not on the position, so a skipped first element
    // leaves no leading comma: "", "a", "b" becomes [a,b].
    if (!out.empty()) out += ',';
    out += e;
  }
  return "[" + out + "]";
}

// Takes valueText as finished JSON and copies it unchanged, so plain strings must go through
// String first. Keys are not checked for duplicates.
Object& Object::Add(std::string_view key, std::string_view valueText) {
  // The text starts as a lone opening brace; a size above 1 means that a pair is already there and
  // needs a comma after it.
  if (text_.size() > 1) text_ += ',';
  text_ += String(key);
  text_ += ':';
  text_ += valueText;
  return *this;
}

}  // namespace json_text

using json_text::Object;

std::string Int32Attribute::ToJson() const {
  return Object()
      .Add("minValue", json_text::Int(minValue))
      .Add("maxValue", json_text::Int(maxValue))
      .Add("growth", json_text::Float(growth))
      .Text();
}

std::string SingleAttribute::ToJson() const {
  return Object()
      .Add("minValue", json_text::Float(minValue))
      .Add("maxValue", json_text::Float(maxValue))
      .Add("growth", json_text::Float(growth))
      .Text();
}

std::string Currency::ToJson() const {
  return Object().Add("id", json_text::String(id)).Add("startAmount", json_text::Int(startAmount)).Text();
}

// The recovery unit is exported as its enum number, so Hours is written as 2; renumbering
// StaminaUnit would change the meaning of exported text.
std::string Stamina::ToJson() const {
  return Object()
      .Add("id", json_text::String(id))
      .Add("maxAmountTable", maxAmountTable.ToJson())
      .Add("recoverUnit", json_text::Int(static_cast<int>(recoverUnit)))
      .Add("recoverDuration", json_text::Int(recoverDuration))
      .Text();
}

std::string Formation::ToJson() const { return Object().Add("id", json_text::String(id)).Text(); }

std::string ItemTier::ToJson() const {
  return Object()
      .Add("id", json_text::String(Id()))
      .Add("maxLevel", json_text::Int(maxLevel))
      .Add("expTable", expTable.ToJson())
      .Add("sellPriceTable", sellPriceTable.ToJson())
      .Add("levelUpPriceTable", levelUpPriceTable.ToJson())
      .Add("rewardExpTable", rewardExpTable.ToJson())
      .Add("evolvePrice", json_text::Int(evolvePrice))
      .Add("sortWeight", json_text::Int(sortWeight))
      .Text();
}

// An entry without an item or with no positive amount gives an empty text, which Array then leaves
// out, so a list never holds a hollow object.
std::string ItemAmount::ToJson() const {
  if (Id().empty() || amount <= 0) return "";
  return Object().Add("id", json_text::String(Id())).Add("amount", json_text::Int(amount)).Text();
}

std::string ItemDrop::ToJson() const {
  if (Id().empty() || amount <= 0) return "";
  return Object()
      .Add("id", json_text::String(Id()))
      .Add("amount", json_text::Int(amount))
      .Add("randomRate", json_text::Float(randomRate))
      .Text();
}

// The evolved item is named by id only, not written out in full, so a chain of evolutions does not
// nest. With no evolved item the key stays, with an empty string as its value.
std::string SpecificItemEvolve::ToJson() const {
  const BaseItem* evolveItem = GetEvolveItem();
  return Object()
      .Add("requiredMaterials",
           json_text::ArrayOf(requiredMaterials, [](const ItemAmount& m) { return m.ToJson(); }))
      .Add("evolveItem", json_text::String(evolveItem ? evolveItem->Id() : std::string()))
      .Text();
}

// Writes the keys shared by characters and equipment and returns the object still open, so the
// caller must append the closing brace. The tier is dereferenced without a test; both ToJson
// callers check it first. It is embedded whole, not as an id.
std::string BaseActorItem::ActorJsonKeys() const {
  // An item without a tier has no text; the loader never lets one through.
  Object o;
  o.Add("id", json_text::String(Id()))
      .Add("category", json_text::String(category))
      .Add("itemTier", itemTier->ToJson())
      .Add("type", json_text::String(Type()))
      .Add("maxStack", json_text::Int(MaxStack()))
      .Add("useFixSellPrice", json_text::Bool(useFixSellPrice))
      .Add("fixSellPrice", json_text::Int(fixSellPrice))
      .Add("useFixLevelUpPrice", json_text::Bool(useFixLevelUpPrice))
      .Add("fixLevelUpPrice", json_text::Int(fixLevelUpPrice))
      .Add("useFixRewardExp", json_text::Bool(useFixRewardExp))
      .Add("fixRewardExp", json_text::Int(fixRewardExp))
      .Add("evolveInfo", GetSpecificItemEvolve().ToJson());
  std::string text = o.Text();
  // Text() has just closed the object; removing that last brace lets a caller go on with
  // ",\"key\":value".
  text.pop_back();  // reopened by the item classes that add keys
  return text;
}

// The empty text for a missing tier keeps ActorJsonKeys from following a null pointer.
std::string CharacterItem::ToJson() const {
  if (!itemTier) return "";
  return ActorJsonKeys() + "}";
}

// The extra key is joined on by hand, outside Object, so the leading comma has to be part of the
// literal. With no positions the value is an empty array.
std::string EquipmentItem::ToJson() const {
  if (!itemTier) return "";
  return ActorJsonKeys() + ",\"equippablePositions\":" +
         json_text::ArrayOf(equippablePositions, [](const std::string& p) { return json_text::String(p); }) +
         "}";
}

// Both soft currency bounds are exported, not a drawn amount. Unlocked stages appear as ids, so
// stages that unlock each other cannot cause endless recursion.
std::string BaseStage::ToJson() const {
  return Object()
      .Add("id", json_text::String(Id()))
      .Add("requireStamina", json_text::Int(requireStamina))
      .Add("randomSoftCurrencyMinAmount", json_text::Int(randomSoftCurrencyMinAmount))
      .Add("randomSoftCurrencyMaxAmount", json_text::Int(randomSoftCurrencyMaxAmount))
      .Add("rewardPlayerExp", json_text::Int(rewardPlayerExp))
      .Add("rewardCharacterExp", json_text::Int(rewardCharacterExp))
      .Add("rewardItems", json_text::ArrayOf(rewardItems, [](const ItemDrop& d) { return d.ToJson(); }))
      .Add("unlockStages", json_text::ArrayOf(unlockStages,
                                              [](const BaseStage* s) {
                                                // A null stage must give a truly empty string to be
                                                // left out by Array; String("") would give two quote
                                                // characters, which Array keeps as an element.
                                                return s ? json_text::String(s->Id()) : std::string();
                                              }))
      .Text();
}

std::string LootBoxPack::ToJson() const {
  return Object().Add("openAmount", json_text::Int(openAmount)).Add("price", json_text::Int(price)).Text();
}

// Flattens the reward: id and amount stand beside randomWeight instead of in a nested item object.
// A reward without an item or a positive amount yields an empty text and drops out of the box's
// list.
std::string LootBoxReward::ToJson() const {
  if (Id().empty() || !rewardItem.item || rewardItem.amount <= 0) return "";
  return Object()
      .Add("id", json_text::String(Id()))
      .Add("amount", json_text::Int(rewardItem.amount))
      .Add("randomWeight", json_text::Int(randomWeight))
      .Text();
}

// Packs keep their authored order, so a position in lootboxPacks means the same in the export as
// long as every pack is written, which LootBoxPack::ToJson ensures by never returning an empty
// text.
std::string LootBox::ToJson() const {
  return Object()
      .Add("id", json_text::String(Id()))
      .Add("requirementType", json_text::Int(static_cast<int>(requirementType)))
      .Add("lootboxPacks", json_text::ArrayOf(lootboxPacks, [](const LootBoxPack& p) { return p.ToJson(); }))
      .Add("lootboxRewards",
           json_text::ArrayOf(lootboxRewards, [](const LootBoxReward& r) { return r.ToJson(); }))
      .Text();
}

// Exports only what the purchase grants; the icon is left out, and titles and prices come from the
// catalogue and metadata passed to the Get methods. The id written is the store product id.
std::string IapPackage::ToJson() const {
  return Object()
      .Add("id", json_text::String(Id()))
      .Add("rewardSoftCurrency", json_text::Int(rewardSoftCurrency))
      .Add("rewardHardCurrency", json_text::Int(rewardHardCurrency))
      .Add("rewardItems", json_text::ArrayOf(rewardItems, [](const ItemAmount& a) { return a.ToJson(); }))
      .Text();
}

}  // namespace qelvar::data
