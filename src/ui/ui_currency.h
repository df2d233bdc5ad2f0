#pragma once

#include <cstdint>

#include "platform/widgets/image.h"
#include "platform/widgets/text.h"
#include "player/player_currency.h"
#include "player/player_stamina.h"
#include "ui/ui_data_item.h"

namespace qelvar::data {
class GameDatabase;
}

namespace qelvar::ui {

// A currency amount with the currency's icon.
class UICurrency : public UIDataItem<player::PlayerCurrency> {
 public:
  scene::ComponentHandle<platform::widgets::Image> imageIcon;
  scene::ComponentHandle<platform::widgets::Text> textAmount;

  void UpdateData() override;
  void Clear() override;
  bool IsEmpty() const override;
  void Read(scene::JsonReader& reader);
};

// A price shown as a currency amount: a copy of the player's record of that currency with the
// given amount, or a fresh record when the cache has none (no lists yet, a currency never held).
// None when there is no database or no such currency.
player::PlayerCurrencyPtr PriceRecord(const data::GameDatabase* database, const player::PlayerCurrencyPtr& held,
                                      const std::string& currencyId, int32_t amount);

// A stamina amount with its icon. As the current player's stamina it recovers with time, in
// the cached record itself, and shows the time to the next point.
class UIStamina : public UIDataItem<player::PlayerStamina> {
 public:
  scene::ComponentHandle<platform::widgets::Image> imageIcon;
  scene::ComponentHandle<platform::widgets::Text> textAmount;
  scene::ComponentHandle<platform::widgets::Text> recoveryingTime;
  bool isCurrentPlayerStamina = false;
  bool showMaxAmount = false;  // "amount/max" while the maximum is known
  int32_t tempMaxStamina = 0;

  void UpdateData() override;
  void Clear() override;
  bool IsEmpty() const override;
  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);

  // The recovery step at `now` (service milliseconds) for a player of `playerLevel`; none
  // without a player. Public for the tests of the countdown.
  void Recover(int64_t now, const int32_t* playerLevel);

 private:
  void DrawAmount();
  void SetCountdown(const std::string& text);
};

}  // namespace qelvar::ui
