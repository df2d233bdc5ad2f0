// Turn order by speed, waves with random foe sets, the end of a fight and the
// placing of the party.

#include <gtest/gtest.h>

#include <set>

#include "battle/turn_log.h"
#include "battle_fixture.h"
#include "platform/core/log.h"
#include "support/case_name.h"

namespace qelvar::battle::testing {
namespace {

// Speeds are listed by slot index. The length of `expected` also decides how many turns are drawn.
// A label reads as the character's name, then `@`, then side and slot, so "F0@F0" is the foe in
// slot 0.
struct OrderCase {
  const char* what;
  std::vector<int> playerSpeeds;
  std::vector<int> foeSpeeds;
  std::vector<std::string> expected;  // labels of the first actors
};

class TurnOrder : public ::testing::TestWithParam<OrderCase> {};

// Each NewTurn adds every living character's speed to its count and picks the highest count. The
// count of the previous actor is cleared on the way to the next pick, not when it is chosen, which
// is why the loop below needs no NotifyEndAction between turns.
TEST_P(TurnOrder, HighestCountActsAndEarlierCandidatesWinTies) {
  const OrderCase& c = GetParam();
  BattleFixture f;
  f.NewBattle();
  std::vector<data::CharacterItem*> defs;
  for (size_t i = 0; i < c.playerSpeeds.size(); ++i)
    f.Player(static_cast<int>(i), f.Character("P" + std::to_string(i), {.spd = c.playerSpeeds[i]}));
  for (size_t i = 0; i < c.foeSpeeds.size(); ++i)
    f.Foe(static_cast<int>(i), f.Character("F" + std::to_string(i), {.spd = c.foeSpeeds[i]}));
  std::vector<std::string> actors;
  for (size_t i = 0; i < c.expected.size(); ++i) actors.push_back(f.battle->NewTurn()->Label());
  EXPECT_EQ(actors, c.expected) << c.what;
}

// Counts for speeds 20 and 10: turn 1 gives 20 and 10, so P0 acts and falls to 0. Turn 2 gives 20
// and 20, and the tie goes to the player side. Turn 3 gives 20 and 30, so F0 acts. Turn 4 gives 40
// and 10, and the pattern repeats. With speeds 0 and -5 both gain 1 a turn: 1 and 1 (P0), 1 and 2
// (F0), 2 and 1 (P0).
INSTANTIATE_TEST_SUITE_P(
    Cases, TurnOrder,
    ::testing::Values(
        OrderCase{
            "equal speeds: player side first, then foes, each once", {10}, {10}, {"P0@P0", "F0@F0", "P0@P0"}},
        OrderCase{"equal speeds on one side: lower slot first", {10, 10}, {1}, {"P0@P0", "P1@P1", "P0@P0"}},
        OrderCase{"twice the speed acts twice as often",
                  {20},
                  {10},
                  {"P0@P0", "P0@P0", "F0@F0", "P0@P0", "P0@P0", "F0@F0"}},
        OrderCase{"speed 0 and below still gain 1", {0}, {-5}, {"P0@P0", "F0@F0", "P0@P0"}}), ::qelvar::support::CaseName<OrderCase>);

TEST(TurnOrder, DeadCharactersAreSkippedAndLoseTheirCount) {
  BattleFixture f;
  f.NewBattle();
  BaseCharacterEntity& fast = f.Player(0, f.Character("A", {.spd = 50}));
  f.Player(1, f.Character("B", {.spd = 10}));
  f.Foe(0, f.Character("F", {.spd = 1}));
  // Without this A would win the first turn with 50 against 10 and 1. Being dead it gains nothing,
  // so its count is 0 after the pick.
  fast.SetHp(0);
  EXPECT_EQ(f.battle->NewTurn()->Label(), "B@P1");
  EXPECT_EQ(fast.currentTimeCount, 0);
}

TEST(TurnOrder, TheLastActorOfAWaveKeepsItsCount) {
  BattleFixture f;
  auto& goblin = f.Character("G", {.hp = 1, .spd = 5});
  f.stage.waves = {{false, {{&goblin, 1}}}, {false, {{&goblin, 1}}}};
  f.NewBattle();
  // An attack of 50 against a goblin with 1 hp lets a single RandomAction clear the wave.
  BaseCharacterEntity& p = f.Player(0, f.Character("P", {.pAtk = 50, .spd = 10}));
  ASSERT_TRUE(f.battle->NextWave());
  BaseCharacterEntity* first = f.battle->NewTurn();
  ASSERT_EQ(first, &p);
  first->RandomAction();
  // WaveCleared and not Won, because the second wave is still to come.
  EXPECT_EQ(f.battle->NotifyEndAction(*first), BattleOutcome::WaveCleared);
  // Ending the action leaves the count alone. The clearing belongs to the next pick, and the
  // change of wave comes in between, so the 10 survives and the next turn adds another 10.
  EXPECT_EQ(p.currentTimeCount, 10);
  ASSERT_TRUE(f.battle->NextWave());
  ASSERT_EQ(f.battle->foeFormation.Characters.size(), 1u);
  f.battle->NewTurn();
  EXPECT_EQ(p.currentTimeCount, 20);  // not reset: it carried its count over
  // The new goblin starts from 0, so it holds just the 5 of one turn.
  EXPECT_EQ(f.battle->foeFormation.Characters[0]->currentTimeCount, 5);
}

TEST(Waves, RandomSetsAreDrawnByWeightFromTheBattleSource) {
  BattleFixture f;
  auto& small = f.Character("SMALL", {});
  auto& big = f.Character("BIG", {});
  f.stage.waves = {{true, {}}, {false, {}}};
  // The number after each foe list is its weight. With weights 0 and 1 the BIG set is the only one
  // that can be drawn, so the test holds for whatever seed the fixture uses.
  f.stage.randomFoes = {{{{&small, 1}}, 0}, {{{&big, 1}, {&big, 2}}, 1}};
  f.NewBattle();
  // Waves count from 1, and 0 means that none has started. The last wave is therefore the one
  // where CurrentWave equals MaxWave().
  EXPECT_EQ(f.battle->CurrentWave, 0);
  ASSERT_TRUE(f.battle->NextWave());
  EXPECT_EQ(f.battle->CurrentWave, 1);
  ASSERT_EQ(f.battle->foeFormation.Characters.size(), 2u);
  EXPECT_EQ(f.battle->foeFormation.Characters[0]->Label(), "BIG@F0");
  // An empty wave falls back to a random set too.
  ASSERT_TRUE(f.battle->NextWave());
  EXPECT_EQ(f.battle->foeFormation.Characters.size(), 2u);
  EXPECT_EQ(f.battle->CurrentWave, f.battle->MaxWave());
}

TEST(Waves, AFoeSetIsDrawnAlikeForOneSeedAndVariesAcrossSeeds) {
  BattleFixture f;
  auto& a = f.Character("A", {});
  auto& b = f.Character("B", {});
  f.stage.waves = {{true, {}}};
  f.stage.randomFoes = {{{{&a, 1}}, 1}, {{{&b, 1}}, 1}};
  // Builds a new battle for each call, so a draw depends on the seed alone and not on draws made
  // before it. "nobody" keeps an empty formation from being indexed.
  auto drawn = [&](uint64_t seed) {
    f.NewBattle(seed);
    f.battle->NextWave();
    const auto& foes = f.battle->foeFormation.Characters;
    return foes.empty() ? std::string("nobody") : foes[0]->Label();
  };
  std::set<std::string> seen;
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    EXPECT_EQ(drawn(seed), drawn(seed));
    seen.insert(drawn(seed));
  }
  // Both sets weigh the same, so twenty seeds are enough to meet more than one result. The seeds
  // are fixed, which keeps the outcome the same from run to run.
  EXPECT_EQ(seen.size(), 2u);
}

TEST(Waves, AWaveWithoutFoesLogsAndCountsAsCleared) {
  BattleFixture f;
  // Neither wave can place a foe: the first is empty with no random sets to fall back on, and the
  // second names a null character.
  f.stage.waves = {{false, {}}, {false, {{nullptr, 1}}}};
  f.NewBattle();
  f.Player(0, f.Character("P", {}));
  platform::core::LogCapture log({.silenceStderr = true});
  EXPECT_FALSE(f.battle->NextWave());
  EXPECT_TRUE(log.Contains(platform::core::LogLevel::Error, "Missing Foes Data"));
  // A false from NextWave does not stop the wave from being counted. With no foe standing the
  // first wave is cleared, and after the second call the last wave is reached, which makes it Won.
  EXPECT_EQ(f.battle->CheckOutcome(), BattleOutcome::WaveCleared);
  EXPECT_FALSE(f.battle->NextWave());
  EXPECT_EQ(f.battle->CheckOutcome(), BattleOutcome::Won);
}

TEST(Placing, SkipsBadSlotsModellessCharactersAndUnknownHelpers) {
  BattleFixture f;
  auto& knight = f.Character("KNIGHT", {});
  auto& ghost = f.Character("GHOST", {});
  ghost.model.clear();
  f.NewBattle();
  platform::core::LogCapture log({.silenceStderr = true});
  std::vector<player::PlayerItemPtr> slots(7);
  slots[0] = f.ItemOf(knight);
  slots[1] = f.ItemOf(ghost);
  slots[6] = f.ItemOf(knight);  // five slots only
  player::Player helper(&f.db);
  helper.mainCharacter = "NOBODY";
  // Only slot 0 can be filled: slot 1 has no model, slots 2 to 5 are null, slot 6 is out of range
  // and the helper's character is not in the database. Each problem apart from the null slots
  // leaves its own warning.
  f.battle->SetFormationCharacters(slots, &helper);
  ASSERT_EQ(f.battle->playerFormation.Characters.size(), 1u);
  EXPECT_TRUE(
      log.Contains(platform::core::LogLevel::Warning, "Character's model is empty, this MUST be set"));
  EXPECT_TRUE(log.Contains(platform::core::LogLevel::Warning, "past the last slot"));
  EXPECT_TRUE(log.Contains(platform::core::LogLevel::Warning, "NOBODY"));

  helper.mainCharacter = "KNIGHT";
  f.battle->SetFormationCharacters(slots, &helper);
  // Two and not three, since a new placing replaces the earlier one instead of adding to it.
  ASSERT_EQ(f.battle->playerFormation.Characters.size(), 2u);
  EXPECT_EQ(f.battle->playerFormation.Characters[1]->Position, 5);  // the helper after the slots
  EXPECT_EQ(f.battle->playerFormation.Characters[1]->Item()->id, "_Helper");

  // The same item fills all three entries. The two foe slots are what limits the result, not the
  // repeated item.
  std::vector<player::PlayerItemPtr> three(3, f.ItemOf(knight));
  BattleSettings narrow;
  narrow.foeSlots = 2;
  Battle small(narrow);
  small.SetCharacters(small.foeFormation, three);
  EXPECT_EQ(small.foeFormation.Characters.size(), 2u);
}

TEST(Outcome, TheEndCheckSeesEachSide) {
  BattleFixture f;
  // Two default waves make wave 2 the last one. No wave is started here; the test sets CurrentWave
  // by hand.
  f.stage.waves.resize(2);
  f.NewBattle();
  EXPECT_EQ(f.battle->CheckOutcome(), BattleOutcome::Lost) << "no party at all";
  BaseCharacterEntity& p = f.Player(0, f.Character("P", {}));
  BaseCharacterEntity& foe = f.Foe(0, f.Character("F", {}));
  EXPECT_EQ(f.battle->CheckOutcome(), BattleOutcome::NextTurn);
  foe.SetHp(0);
  EXPECT_EQ(f.battle->CheckOutcome(), BattleOutcome::WaveCleared);
  f.battle->CurrentWave = 2;
  EXPECT_EQ(f.battle->CheckOutcome(), BattleOutcome::Won);
  p.SetHp(0);
  // Both sides are down in the last wave, and the party's defeat is decided before the foes'
  // defeat.
  EXPECT_EQ(f.battle->CheckOutcome(), BattleOutcome::Lost);
}

TEST(Outcome, OnlyTheActiveCharacterEndsAnAction) {
  BattleFixture f;
  f.NewBattle();
  f.Player(0, f.Character("P", {.spd = 10}));
  BaseCharacterEntity& foe = f.Foe(0, f.Character("F", {.spd = 1}));
  BaseCharacterEntity* active = f.battle->NewTurn();
  // A call for someone other than the active character gives an empty optional, so a late or stray
  // notice cannot move the battle on. Speed 10 against 1 makes P the active one.
  EXPECT_FALSE(f.battle->NotifyEndAction(foe).has_value());
  EXPECT_EQ(f.battle->NotifyEndAction(*active), BattleOutcome::NextTurn);
}

}  // namespace
}  // namespace qelvar::battle::testing
