#pragma once
// A back end that records every call and answers as told: at once with success
// or an error code, or later when the test releases the answer.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "service/base_game_service.h"

namespace qelvar::service::testing {

struct RecordedCall {
  std::string operation;
  std::string playerId;
  std::string loginToken;
};

class FakeGameService : public BaseGameService {
 public:
  using BaseGameService::BaseGameService;

  std::vector<RecordedCall> calls;
  std::string answerError;      // empty: answer with success
  bool deferAnswers = false;    // keep the answers until ReleaseAnswers
  int64_t serviceTime = 0;      // what DoGetServiceTime reports
  std::string serviceTimeError;
  int serviceTimeCalls = 0;

  void ReleaseAnswers() {
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& answer : pending) answer();
  }

 protected:
  template <class R>
  void Answer(const char* operation, const std::string& playerId, const std::string& loginToken,
              FinishAction<R> onFinish) {
    calls.push_back({operation, playerId, loginToken});
    R result;
    result.error = answerError;
    auto answer = [onFinish = std::move(onFinish), result] { onFinish(result); };
    if (deferAnswers) {
      pending_.push_back(answer);
    } else {
      answer();
    }
  }
  template <class R>
  void Answer(const char* operation, FinishAction<R> onFinish) {
    Answer<R>(operation, "", "", std::move(onFinish));
  }

  void DoRegister(const std::string&, const std::string&, FinishAction<PlayerResult> f) override {
    Answer("DoRegister", std::move(f));
  }
  void DoLogin(const std::string&, const std::string&, FinishAction<PlayerResult> f) override {
    Answer("DoLogin", std::move(f));
  }
  void DoRegisterOrLogin(const std::string&, const std::string&, FinishAction<PlayerResult> f) override {
    Answer("DoRegisterOrLogin", std::move(f));
  }
  void DoGuestLogin(const std::string&, FinishAction<PlayerResult> f) override { Answer("DoGuestLogin", std::move(f)); }
  void DoValidateLoginToken(const std::string& id, const std::string& token, bool,
                            FinishAction<PlayerResult> f) override {
    Answer("DoValidateLoginToken", id, token, std::move(f));
  }
  void DoSetProfileName(const std::string& id, const std::string& token, const std::string&,
                        FinishAction<PlayerResult> f) override {
    Answer("DoSetProfileName", id, token, std::move(f));
  }
  void DoLevelUpItem(const std::string& id, const std::string& token, const std::string&, const ItemAmounts&,
                     FinishAction<ItemResult> f) override {
    Answer("DoLevelUpItem", id, token, std::move(f));
  }
  void DoEvolveItem(const std::string& id, const std::string& token, const std::string&, const ItemAmounts&,
                    FinishAction<ItemResult> f) override {
    Answer("DoEvolveItem", id, token, std::move(f));
  }
  void DoSellItems(const std::string& id, const std::string& token, const ItemAmounts&,
                   FinishAction<ItemResult> f) override {
    Answer("DoSellItems", id, token, std::move(f));
  }
  void DoStartStage(const std::string& id, const std::string& token, const std::string&,
                    FinishAction<StartStageResult> f) override {
    Answer("DoStartStage", id, token, std::move(f));
  }
  void DoFinishStage(const std::string& id, const std::string& token, const std::string&, uint16_t, int32_t,
                     FinishAction<FinishStageResult> f) override {
    Answer("DoFinishStage", id, token, std::move(f));
  }
  void DoReviveCharacters(const std::string& id, const std::string& token, FinishAction<CurrencyResult> f) override {
    Answer("DoReviveCharacters", id, token, std::move(f));
  }
  void DoSelectFormation(const std::string& id, const std::string& token, const std::string&,
                         FinishAction<PlayerResult> f) override {
    Answer("DoSelectFormation", id, token, std::move(f));
  }
  void DoEquipItem(const std::string& id, const std::string& token, const std::string&, const std::string&,
                   const std::string&, FinishAction<ItemResult> f) override {
    Answer("DoEquipItem", id, token, std::move(f));
  }
  void DoUnEquipItem(const std::string& id, const std::string& token, const std::string&,
                     FinishAction<ItemResult> f) override {
    Answer("DoUnEquipItem", id, token, std::move(f));
  }
  void DoGetAuthList(const std::string& id, const std::string& token, FinishAction<AuthListResult> f) override {
    Answer("DoGetAuthList", id, token, std::move(f));
  }
  void DoGetItemList(const std::string& id, const std::string& token, FinishAction<ItemListResult> f) override {
    Answer("DoGetItemList", id, token, std::move(f));
  }
  void DoGetCurrencyList(const std::string& id, const std::string& token,
                         FinishAction<CurrencyListResult> f) override {
    Answer("DoGetCurrencyList", id, token, std::move(f));
  }
  void DoGetStaminaList(const std::string& id, const std::string& token, FinishAction<StaminaListResult> f) override {
    Answer("DoGetStaminaList", id, token, std::move(f));
  }
  void DoGetFormationList(const std::string& id, const std::string& token,
                          FinishAction<FormationListResult> f) override {
    Answer("DoGetFormationList", id, token, std::move(f));
  }
  void DoGetUnlockItemList(const std::string& id, const std::string& token,
                           FinishAction<UnlockItemListResult> f) override {
    Answer("DoGetUnlockItemList", id, token, std::move(f));
  }
  void DoGetClearStageList(const std::string& id, const std::string& token,
                           FinishAction<ClearStageListResult> f) override {
    Answer("DoGetClearStageList", id, token, std::move(f));
  }
  void DoGetAvailableLootBoxList(FinishAction<AvailableLootBoxListResult> f) override {
    Answer("DoGetAvailableLootBoxList", std::move(f));
  }
  void DoGetAvailableIapPackageList(FinishAction<AvailableIapPackageListResult> f) override {
    Answer("DoGetAvailableIapPackageList", std::move(f));
  }
  void DoSetFormation(const std::string& id, const std::string& token, const std::string&, const std::string&,
                      int32_t, FinishAction<FormationListResult> f) override {
    Answer("DoSetFormation", id, token, std::move(f));
  }
  void DoOpenLootBox(const std::string& id, const std::string& token, const std::string&, int32_t,
                     FinishAction<ItemResult> f) override {
    Answer("DoOpenLootBox", id, token, std::move(f));
  }
  void DoOpenIapPackage_iOS(const std::string& id, const std::string& token, const std::string&, const std::string&,
                            FinishAction<ItemResult> f) override {
    Answer("DoOpenIapPackage_iOS", id, token, std::move(f));
  }
  void DoOpenIapPackage_Android(const std::string& id, const std::string& token, const std::string&,
                                const std::string&, const std::string&, FinishAction<ItemResult> f) override {
    Answer("DoOpenIapPackage_Android", id, token, std::move(f));
  }
  void DoGetHelperList(const std::string& id, const std::string& token, FinishAction<FriendListResult> f) override {
    Answer("DoGetHelperList", id, token, std::move(f));
  }
  void DoGetFriendList(const std::string& id, const std::string& token, FinishAction<FriendListResult> f) override {
    Answer("DoGetFriendList", id, token, std::move(f));
  }
  void DoGetFriendRequestList(const std::string& id, const std::string& token,
                              FinishAction<FriendListResult> f) override {
    Answer("DoGetFriendRequestList", id, token, std::move(f));
  }
  void DoFriendRequest(const std::string& id, const std::string& token, const std::string&,
                       FinishAction<GameServiceResult> f) override {
    Answer("DoFriendRequest", id, token, std::move(f));
  }
  void DoFriendAccept(const std::string& id, const std::string& token, const std::string&,
                      FinishAction<GameServiceResult> f) override {
    Answer("DoFriendAccept", id, token, std::move(f));
  }
  void DoFriendDecline(const std::string& id, const std::string& token, const std::string&,
                       FinishAction<GameServiceResult> f) override {
    Answer("DoFriendDecline", id, token, std::move(f));
  }
  void DoFriendDelete(const std::string& id, const std::string& token, const std::string&,
                      FinishAction<GameServiceResult> f) override {
    Answer("DoFriendDelete", id, token, std::move(f));
  }
  void DoGetServiceTime(FinishAction<ServiceTimeResult> f) override {
    ++serviceTimeCalls;
    ServiceTimeResult result;
    result.serviceTime = serviceTime;
    result.error = serviceTimeError;
    f(result);
  }

 private:
  std::vector<std::function<void()>> pending_;
};

}  // namespace qelvar::service::testing
