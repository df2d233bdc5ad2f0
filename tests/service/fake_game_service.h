#pragma once
// A back end that records every call and answers as told: at once with success
// or an error code, or later when the test releases the answer.

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "service/base_game_service.h"

namespace qelvar::service::testing {

struct RecordedCall {
  std::string operation;  // "Do" and the operation's name: "DoLevelUpItem"
  std::string playerId;
  std::string loginToken;
};

class FakeGameService : public BaseGameService {
 public:
  using BaseGameService::BaseGameService;

  std::vector<RecordedCall> calls;
  std::string answerError;      // empty: answer with success
  bool deferAnswers = false;    // keep the answers until ReleaseAnswers
  int64_t serviceTime = 0;      // what GetServiceTime reports
  std::string serviceTimeError;
  int serviceTimeCalls = 0;

  void ReleaseAnswers() {
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& answer : pending) answer();
  }

 protected:
  void Dispatch(PendingCall call) override {
    std::visit(
        [&](const auto& op) {
          using Op = std::decay_t<decltype(op)>;
          using R = typename Op::Result;
          if constexpr (std::is_same_v<Op, op::GetServiceTime>) {
            // The clock answers at once and is not recorded.
            ++serviceTimeCalls;
            R result;
            result.serviceTime = serviceTime;
            result.error = serviceTimeError;
            call.finish(AnyResult(std::move(result)));
          } else {
            calls.push_back({std::string("Do") + Op::kInfo.name, call.caller.playerId, call.caller.loginToken});
            R result;
            result.error = answerError;
            auto answer = [finish = std::move(call.finish), result]() mutable {
              finish(AnyResult(std::move(result)));
            };
            if (deferAnswers) {
              pending_.push_back(std::move(answer));
            } else {
              answer();
            }
          }
        },
        *call.operation);
  }

 private:
  std::vector<std::function<void()>> pending_;
};

}  // namespace qelvar::service::testing
