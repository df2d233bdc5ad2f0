// The wire form of events and answers: what goes out for each operation, what
// the server accepts, and how a client reads an answer it cannot trust.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/game_database.h"
#include "service/game_service_error_code.h"
#include "service/wire/event_codec.h"

namespace qelvar::service::wire {
namespace {

using nlohmann::json;

TEST(EventCodec, LevelUpItemGoesOutWithItsMaterialsAsAnObject) {
  const AnyOperation levelUp = op::LevelUpItem{.itemId = "x", .materials = {{"a", 1}, {"b", 3}}};
  EXPECT_STREQ(TargetOf(levelUp), "LevelUpItem");
  // JSON objects compare by content, so the order of the members plays no part.
  EXPECT_EQ(EventData(levelUp), json::parse(R"({"itemId":"x","materials":{"a":1,"b":3}})"));
}

TEST(EventCodec, TargetsAreTheEventTableAndAccountsAreNoEvents) {
  // GetServiceTime drops its prefix on the wire while GetHelperList keeps it, so a target cannot
  // be derived from the name of the operation type.
  EXPECT_STREQ(TargetOf(op::GetServiceTime{}), "ServiceTime");
  EXPECT_STREQ(TargetOf(op::GetHelperList{}), "GetHelperList");
  // A null target marks an operation that is not sent as an event. Callers have to check for it
  // before using the text, as the loop in the next test does.
  EXPECT_EQ(TargetOf(op::Register{}), nullptr);
  EXPECT_EQ(TargetOf(op::GetAuthList{}), nullptr);
  EXPECT_EQ(TargetOf(op::OpenIapPackage_Android{}), nullptr);
}

TEST(EventCodec, EveryEventReadsBackAsSent) {
  int events = 0;
  // Runs the lambda once per operation type with a default value of it. A return, also the one
  // inside a failed ASSERT, therefore ends only the turn of that type and the walk goes on.
  ForEachOperationType([&](auto blank) {
    const AnyOperation sent = blank;
    const char* target = TargetOf(sent);
    if (!target) return;
    ++events;
    AnyOperation read;
    std::string reason;
    ASSERT_EQ(ReadEvent(target, EventData(sent), read, reason), EventProblem::None) << target << ": " << reason;
    // Two operations without members would have the same data, so the index of the variant is what
    // shows that the right type was read.
    EXPECT_EQ(read.index(), sent.index()) << target;
    EXPECT_EQ(EventData(read), EventData(sent)) << target;
  });
  // Keeps the loop from passing by skipping types. A new event has to raise this number.
  EXPECT_EQ(events, 27) << "the rows of the event table";
  // The blank operations above carry only default values and would not reveal a member that is
  // dropped or swapped, so one event is read with distinct values.
  AnyOperation read;
  std::string reason;
  ASSERT_EQ(ReadEvent("FinishStage", json::parse(R"({"session":"s","battleResult":2,"deadCharacters":1})"), read,
                      reason),
            EventProblem::None);
  const auto& finish = std::get<op::FinishStage>(read);
  EXPECT_EQ(finish.session, "s");
  EXPECT_EQ(finish.battleResult, 2);
  EXPECT_EQ(finish.deadCharacters, 1);
}

// One refused event: data is JSON text that the test parses, and what serves both as the failure
// message and as the source of the test's name.
struct BadEvent {
  const char* what;
  const char* target;
  const char* data;
  EventProblem problem;
};

class EventsTheServerRefuses : public ::testing::TestWithParam<BadEvent> {};

TEST_P(EventsTheServerRefuses, WithTheirReason) {
  const BadEvent& c = GetParam();
  AnyOperation read;
  std::string reason;
  EXPECT_EQ(ReadEvent(c.target, json::parse(c.data), read, reason), c.problem) << c.what;
  // Every refusal needs a text for the reader, for an unknown target as much as for malformed
  // data.
  EXPECT_FALSE(reason.empty()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventsTheServerRefuses,
    ::testing::Values(BadEvent{"an unknown target", "Teleport", "{}", EventProblem::UnknownTarget},
                      BadEvent{"an account operation is no event", "Register", "{}", EventProblem::UnknownTarget},
                      BadEvent{"a missing member", "StartStage", "{}", EventProblem::Malformed},
                      BadEvent{"text where a number goes", "OpenLootBox",
                               R"({"lootBoxDataId":"B","packIndex":"1"})", EventProblem::Malformed},
                      BadEvent{"a number beyond its field", "FinishStage",
                               R"({"session":"s","battleResult":70000,"deadCharacters":0})", EventProblem::Malformed},
                      BadEvent{"a fraction", "SetFormation",
                               R"({"characterId":"c","formationName":"F","position":1.5})", EventProblem::Malformed},
                      BadEvent{"a material amount of text", "SellItems", R"({"items":{"a":"1"}})",
                               EventProblem::Malformed},
                      BadEvent{"data that is no object", "GetItemList", "[]", EventProblem::Malformed}),
    [](const auto& info) {
      // Test names may not contain spaces, so only letters and digits are kept: "a fraction"
      // becomes "afraction". Two descriptions that differ only in other characters would give the
      // same name, which the framework rejects.
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

class Answers : public ::testing::Test {
 protected:
  // Players and items point at this database. As a member of the fixture it outlives the results
  // held in the test bodies.
  data::GameDatabase db;
};

TEST_F(Answers, AFinishedStageReadsBackWithItsRecords) {
  FinishStageResult sent;
  sent.rating = 3;
  sent.rewardSoftCurrency = 40;
  sent.player = std::make_shared<player::Player>(&db);
  sent.player->id = "p1";
  sent.player->exp = 120;
  auto item = std::make_shared<player::PlayerItem>(&db);
  item->id = "i1";
  item->dataId = "KNIGHT";
  item->amount = 2;
  sent.rewardItems = {item};
  sent.deleteItemIds = {"gone"};
  std::vector<std::string> warnings;
  // The values of the operation passed first do not matter here. Its type decides which result the
  // JSON is read into.
  const AnyResult read = ReadScriptData(op::FinishStage{}, ScriptData(sent), &db, warnings);
  const auto& r = std::get<FinishStageResult>(read);
  EXPECT_TRUE(warnings.empty());
  EXPECT_TRUE(r.Success());
  EXPECT_EQ(r.rating, 3);
  EXPECT_EQ(r.rewardSoftCurrency, 40);
  ASSERT_TRUE(r.player);
  EXPECT_EQ(r.player->exp, 120);
  // The database is not part of the answer: the reader attaches the one it is given to the objects
  // it builds.
  EXPECT_EQ(r.player->Database(), &db);
  ASSERT_EQ(r.rewardItems.size(), 1u);
  EXPECT_EQ(r.rewardItems[0]->amount, 2);
  EXPECT_EQ(r.deleteItemIds, std::vector<std::string>{"gone"});
}

TEST_F(Answers, AFailureIsItsErrorAndNothingElse) {
  EXPECT_EQ(ScriptData(Fail<ItemResult>(GameServiceErrorCode::NOT_ENOUGH_ITEMS)),
            json::parse(R"({"error":"ERROR_NOT_ENOUGH_ITEMS"})"));
  std::vector<std::string> warnings;
  const AnyResult read =
      ReadScriptData(op::FinishStage{}, json::parse(R"({"error":"ERROR_INVALID_BATTLE_SESSION","rating":3})"), &db,
                     warnings);
  const auto& r = std::get<FinishStageResult>(read);
  EXPECT_EQ(r.error, "ERROR_INVALID_BATTLE_SESSION");
  // The answer did carry a rating of 3, so the default of 0 shows that reading stopped at the
  // error.
  EXPECT_EQ(r.rating, 0) << "nothing else is read";
}

TEST_F(Answers, UntrustedMembersCountAsMissingAndNumbersStopAtTheirEnd) {
  std::vector<std::string> warnings;
  const AnyResult read = ReadScriptData(
      op::StartStage{},
      json::parse(R"({"session":7,"stamina":{"dataId":"S","amount":99999999999,"recoveredTime":"soon"}})"), &db,
      warnings);
  const auto& r = std::get<StartStageResult>(read);
  // Members of the wrong type do not make the answer a failure, because only an error member does
  // that. The session 7 reads as empty text, the time "soon" as 0, and the amount 99999999999
  // stops at 2147483647.
  EXPECT_TRUE(r.Success());
  EXPECT_TRUE(r.session.empty());
  ASSERT_TRUE(r.stamina);
  EXPECT_EQ(r.stamina->amount, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(r.stamina->recoveredTime, 0);
  EXPECT_EQ(warnings.size(), 2u);

  warnings.clear();
  const AnyResult badAnswer = ReadScriptData(op::SellItems{}, json::parse(R"({"error":5})"), &db, warnings);
  const auto& bad = std::get<ItemResult>(badAnswer);
  // The value 5 cannot be kept as a code, so a general one takes its place. Treating it as missing
  // would turn a failed operation into a success.
  EXPECT_EQ(bad.error, GameServiceErrorCode::UNKNOW) << "an error that is not text is still an error";

  // An answer without an error member counts as a success, so an empty object reads as an empty
  // list.
  const AnyResult emptyAnswer = ReadScriptData(op::GetItemList{}, json::object(), &db, warnings);
  const auto& empty = std::get<ItemListResult>(emptyAnswer);
  EXPECT_TRUE(empty.Success());
  EXPECT_TRUE(empty.list.empty());
}

}  // namespace
}  // namespace qelvar::service::wire
