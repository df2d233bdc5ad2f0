/*
 * Draws currency and stamina amounts with their icons, and builds the price records that are shown
 * the same way. Both elements follow the base class's redraw: Clear blanks the widgets, then
 * UpdateData fills them from the bound record, so an empty record leaves them blank. Stamina
 * marked as the current player's goes on to a recovery step on each Update, which changes the
 * bound record itself and redraws the amount. The maximum found in that step is kept in
 * tempMaxStamina, which the drawing code reads.
 */
#include "ui/ui_currency.h"

#include <algorithm>
#include <limits>

#include "data/currency.h"
#include "data/game_database.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/world.h"
#include "player/player_caches.h"
#include "service/base_game_service.h"
#include "ui/game_shell.h"
#include "ui/ui_read.h"
#include "ui/ui_text_format.h"

namespace qelvar::ui {

// ---- currency

void UICurrency::UpdateData() {
  if (IsEmpty()) return;
  const data::Currency* currency = data->CurrencyData();
  if (auto* icon = imageIcon.Get()) icon->image = currency ? IconAsset(currency->icon) : std::string();
  if (auto* t = textAmount.Get()) t->text = FormatN0(data->amount);
}

void UICurrency::Clear() {
  if (auto* icon = imageIcon.Get()) icon->image.clear();
  if (auto* t = textAmount.Get()) t->text.clear();
}

bool UICurrency::IsEmpty() const { return !data || data->dataId.empty(); }

void UICurrency::Read(scene::JsonReader& reader) {
  ReadDataItem(reader);
  ReadRef(reader, "imageIcon", imageIcon, "Image");
  ReadRef(reader, "textAmount", textAmount, "Text");
}

player::PlayerCurrencyPtr PriceRecord(const data::GameDatabase* database, const player::PlayerCurrencyPtr& held,
                                      const std::string& currencyId, int32_t amount) {
  if (!database || currencyId.empty() || !database->Currencies.Find(currencyId)) return nullptr;
  // Work on a clone: writing the price into the held record would change the player's own balance.
  auto price = held ? held->Clone() : std::make_shared<player::PlayerCurrency>(database);
  price->dataId = currencyId;
  price->amount = amount;
  price->purchasedAmount = 0;
  return price;
}

// ---- stamina

void UIStamina::DrawAmount() {
  if (auto* t = textAmount.Get()) {
    if (IsEmpty()) {
      t->text.clear();
    } else if (showMaxAmount && tempMaxStamina > 0) {
      // A maximum of 0 means unknown, as before the first Recover: 40 of 100 is then drawn as 40,
      // not 40/100.
      t->text = FormatN0(data->amount) + "/" + FormatN0(tempMaxStamina);
    } else {
      t->text = FormatN0(data->amount);
    }
  }
}

void UIStamina::SetCountdown(const std::string& text) {
  if (auto* t = recoveryingTime.Get()) t->text = text;
}

void UIStamina::UpdateData() {
  if (IsEmpty()) return;
  const data::Stamina* stamina = data->StaminaData();
  if (auto* icon = imageIcon.Get()) icon->image = stamina ? IconAsset(stamina->icon) : std::string();
  DrawAmount();
}

void UIStamina::Clear() {
  if (auto* icon = imageIcon.Get()) icon->image.clear();
  if (auto* t = textAmount.Get()) t->text.clear();
}

bool UIStamina::IsEmpty() const { return !data || data->dataId.empty(); }

void UIStamina::Recover(int64_t now, const int32_t* playerLevel) {
  // Start from unknown, so a maximum from an earlier record or level cannot outlive a step that
  // ends early below.
  tempMaxStamina = 0;
  const data::Stamina* stamina = IsEmpty() ? nullptr : data->StaminaData();
  const data::GameDatabase* database = data ? data->Database() : nullptr;
  // The maximum is the current player's: without one nothing recovers.
  if (!stamina || !database || !playerLevel) {
    SetCountdown({});
    return;
  }
  tempMaxStamina = stamina->maxAmountTable.Calculate(*playerLevel, database->playerMaxLevel);
  // A duration of zero or less also ends here, before it could become the divisor of the elapsed
  // time.
  if (data->amount >= tempMaxStamina || stamina->recoverDuration <= 0) {
    DrawAmount();
    SetCountdown({});
    return;
  }
  const int64_t period = data::StaminaUnitMilliseconds(stamina->recoverUnit) * stamina->recoverDuration;
  // A clock set back counts as no time passed.
  int64_t elapsed = std::max<int64_t>(0, now - data->recoveredTime);
  const int64_t gained = elapsed / period;
  if (gained >= 1) {
    // Added in 64 bits, as a long absence may gain more points than an int32_t holds, and then
    // capped.
    const int64_t amount = std::min<int64_t>(static_cast<int64_t>(data->amount) + gained, tempMaxStamina);
    data->amount = static_cast<int32_t>(amount);
    data->recoveredTime = now;
    // The next point is a whole period away from the new recovered time.
    elapsed = 0;
    if (data->amount >= tempMaxStamina) {
      DrawAmount();
      SetCountdown({});
      return;
    }
  }
  DrawAmount();
  // With a period of 300000 ms and 100000 ms elapsed, no point is gained and the text shows 200
  // seconds.
  SetCountdown(FormatCountdown((period - elapsed) / 1000));
}

void UIStamina::Update(const scene::FrameTime& time) {
  // The base redraws a newly bound record first; recovery then works on it and draws the final
  // amount.
  UIDataItem<player::PlayerStamina>::Update(time);
  if (!isCurrentPlayerStamina) return;
  GameShell* shell = ShellOf(World());
  player::PlayerCaches* caches = shell ? shell->Caches() : nullptr;
  service::BaseGameService* service = shell ? shell->GameService() : nullptr;
  player::PlayerPtr player = caches ? caches->CurrentPlayer() : nullptr;
  if (!player || !service) {
    // Without a player or a service, the null level clears the countdown and leaves the stored
    // amount alone.
    Recover(0, nullptr);
    return;
  }
  const int32_t level = player->Level();
  Recover(service->ServiceTimeMilliseconds(), &level);
}

void UIStamina::Read(scene::JsonReader& reader) {
  ReadDataItem(reader);
  ReadRef(reader, "imageIcon", imageIcon, "Image");
  ReadRef(reader, "textAmount", textAmount, "Text");
  ReadRef(reader, "recoveryingTime", recoveryingTime, "Text");
  isCurrentPlayerStamina = reader.Bool("isCurrentPlayerStamina", isCurrentPlayerStamina);
  showMaxAmount = reader.Bool("showMaxAmount", showMaxAmount);
}

}  // namespace qelvar::ui
