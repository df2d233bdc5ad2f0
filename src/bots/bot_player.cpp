/*
 * Plays the game the way a person would, sending its moves to the game service and keeping the
 * caches in step with the answers. SignIn caches the player and loads the stored state; Play then
 * repeats a round of choosing a stage, waiting for stamina, simulating the battle locally,
 * reporting the result and managing the cards. Operations go through Send, which times them and
 * records the first fault, and a fault ends the loop. Beside the caches runs a ledger of expected
 * balances: a handler first books its own change and then takes the reported balance, so that a
 * difference shows up as a violation.
 */
#include "bots/bot_player.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <type_traits>

#include "battle/rules/balance_run.h"
#include "battle/rules/battle_simulator.h"
#include "data/base_item.h"
#include "data/game_database.h"
#include "data/loot_box.h"
#include "data/stage.h"
#include "player/player.h"
#include "player/player_caches.h"
#include "player/player_clear_stage.h"
#include "player/player_currency.h"
#include "player/player_formation.h"
#include "player/player_item.h"
#include "player/player_stamina.h"
#include "service/game_service_error_code.h"

namespace qelvar::bots {

namespace op = service::op;
using player::PlayerItemPtr;

namespace {

// Milliseconds in an hour: the step of the hourly snapshots in CloseHours and the divisor for play
// times in progress notes.
constexpr int64_t kHour = 3'600'000;

// How much an item adds to a fight, as a person sizing up cards would see it.
double Power(const player::PlayerItem& item) {
  // A card without attributes scores 0, so it sorts behind any card with a positive score.
  const auto a = item.Attributes();
  if (!a) return 0;
  // The weights bring the attributes to one scale: 80 hp count as much as 10 pAtk, and a
  // critChance of 0.05 adds 5.
  return a->hp / 8 + a->pAtk + a->mAtk + (a->pDef + a->mDef) / 2 + a->spd + (a->acc + a->eva) / 4 +
         100 * (a->critChance + a->blockChance) + 50 * (a->pAtkRate + a->mAtkRate + a->hpRate);
}

// Strongest first; equal cards in a fixed order, whatever their ids.
bool Stronger(const PlayerItemPtr& a, const PlayerItemPtr& b) {
  // A strict order, as std::sort needs: power falling, then dataId rising, then exp falling. Two
  // cards alike in all three compare false both ways.
  const double pa = Power(*a), pb = Power(*b);
  if (pa != pb) return pa > pb;
  if (a->dataId != b->dataId) return a->dataId < b->dataId;
  return a->exp > b->exp;
}

template <class T>
std::vector<std::shared_ptr<T>> Copy(std::span<const std::shared_ptr<T>> values) {
  // The copy shares the items but owns its list, so a caller can go on iterating while it adds to
  // or removes from the cache.
  return {values.begin(), values.end()};
}

}  // namespace

// The generator is seeded from the member settings_, because the parameter has been moved from by
// then. Members initialise in the order of their declaration, so settings_ has to be declared
// before random_.
BotPlayer::BotPlayer(service::BaseGameService& service, BotClock& clock, BotSettings settings)
    : service_(service),
      caches_(service.Caches()),
      db_(service.Caches().Database()),
      clock_(clock),
      settings_(std::move(settings)),
      random_(settings_.seed) {}

std::string BotPlayer::PlayerId() const {
  return caches_.CurrentPlayerId();
}

void BotPlayer::Note(const std::string& what) {
  if (onProgress) onProgress(what);
}

// Turns the service's callbacks into a plain return value. Both callbacks write to the same local,
// and a reported error is wrapped in a Result so that callers have one kind of failure to handle.
template <class Op>
typename Op::Result BotPlayer::Await(Op operation) {
  using Result = typename Op::Result;
  std::optional<Result> answer;
  service_.Call(
      std::move(operation), [&](const Result& r) { answer = r; },
      [&](const std::string& error) {
        Result failed;
        failed.error = error;
        answer = failed;
      });
  // A service that answers inside Call needs no pumping. Otherwise the pump runs until an answer
  // arrives or maxPumps is used up, which keeps a silent service from hanging the bot.
  for (int32_t pumps = 0; !answer && settings_.pump && pumps < settings_.maxPumps; ++pumps) settings_.pump();
  if (answer) return *answer;
  // This text is not among the refusals that Send tolerates, so silence counts as a fault there.
  Result none;
  none.error = "no answer";
  return none;
}

// Adds bookkeeping to Await: call count, duration and errors by operation name. The measured time
// includes the pumping, so it is what the bot waited and not just the service's own work.
template <class Op>
typename Op::Result BotPlayer::Send(Op operation) {
  const auto began = std::chrono::steady_clock::now();
  typename Op::Result r = Await(std::move(operation));
  const auto took = std::chrono::steady_clock::now() - began;
  OperationStats& s = stats_.operations[Op::kInfo.name];
  ++s.calls;
  s.microseconds.push_back(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
  if (!r.Success()) ++s.errors[r.error];
  // The game's own refusals are a player's lot; anything else stops the bot.
  const bool refusal = r.error == service::GameServiceErrorCode::NOT_ENOUGH_STAGE_STAMINA ||
                       r.error == service::GameServiceErrorCode::NOT_ENOUGH_SOFT_CURRENCY ||
                       r.error == service::GameServiceErrorCode::NOT_ENOUGH_HARD_CURRENCY ||
                       r.error == service::GameServiceErrorCode::NOT_ENOUGH_ITEMS ||
                       r.error == service::GameServiceErrorCode::CANNOT_EVOLVE;
  // The first fault is kept, since later ones may merely follow from it.
  if (!r.Success() && !refusal && stats_.fault.empty())
    stats_.fault = fmt::format("{} answered {}", Op::kInfo.name, r.error);
  return r;
}

int32_t BotPlayer::Amount(const std::string& currency) const {
  // A currency with no cache entry counts as 0, so a price check fails instead of reading through
  // null.
  const player::PlayerCurrencyPtr c = caches_.Currency(currency);
  return c ? c->amount : 0;
}

void BotPlayer::Change(const std::string& currency, int64_t by) {
  // The ledger keeps a signed balance, while earned and spent both grow upward: a change of -300
  // lowers the ledger by 300 and adds 300 to spent.
  ledger_[currency] += by;
  (by >= 0 ? stats_.earned : stats_.spent)[currency] += by >= 0 ? by : -by;
}

void BotPlayer::Take(const std::vector<player::PlayerCurrencyPtr>& reported) {
  // Expects the matching Change to have been booked already. With 1000 in the ledger and a price
  // of 300 booked, it holds 700, and a report of 650 becomes a violation.
  for (const player::PlayerCurrencyPtr& c : reported) {
    if (!c) continue;
    if (c->amount < 0) stats_.violations.push_back(fmt::format("{} reported at {}", c->dataId, c->amount));
    // The count comes first because operator[] would create a missing entry at 0 and then report a
    // false mismatch.
    if (ledger_.count(c->dataId) && ledger_[c->dataId] != c->amount)
      stats_.violations.push_back(fmt::format("{} reported at {} where the changes make {}", c->dataId,
                                              c->amount, ledger_[c->dataId]));
    // The reported amount is cached even when it disagrees, so Amount follows the service while
    // the ledger keeps its own sum.
    caches_.currencies.Put(c);
  }
}

void BotPlayer::CheckIfAsked() {
  // checking_ is set while CheckStoredState does its reads, so that one check cannot start inside
  // another.
  if (!settings_.checkEveryOperation || checking_) return;
  for (std::string& broken : CheckStoredState()) stats_.violations.push_back(std::move(broken));
}

// The order matters: the player is made current and the login is handed to the service before Load
// sends its requests.
bool BotPlayer::SignIn(const std::string& deviceId) {
  const service::PlayerResult signedIn = Send(op::GuestLogin{.deviceId = deviceId});
  if (!signedIn.Success() || !signedIn.player) return false;
  caches_.players.Put(signedIn.player);
  caches_.SetCurrentPlayer(signedIn.player);
  service_.SetPrefsLogin(signedIn.player->id, signedIn.player->loginToken);
  return Load();
}

// Fills the caches list by list without stopping at a failure. Send has noted any fault by then,
// and the return value reports it at the end.
bool BotPlayer::Load() {
  caches_.items.PutRange(Send(op::GetItemList{}).list);
  const auto currencies = Send(op::GetCurrencyList{});
  caches_.currencies.PutRange(currencies.list);
  // These balances are the ledger's starting point; later changes are added to them.
  for (const auto& c : currencies.list)
    if (c) ledger_[c->dataId] = c->amount;
  caches_.staminas.PutRange(Send(op::GetStaminaList{}).list);
  caches_.formations.PutRange(Send(op::GetFormationList{}).list);
  caches_.unlockItems.PutRange(Send(op::GetUnlockItemList{}).list);
  caches_.clearStages.PutRange(Send(op::GetClearStageList{}).list);
  // The strongest helper on offer comes along to every battle.
  Attach();
  service_.GetServiceTime();
  return !Faulted();
}

void BotPlayer::Attach() {
  // A new helper has to have strictly more exp than the present one, so on a tie the first stays.
  // With nobody on offer helper_ stays as it was, possibly null.
  for (const player::PlayerPtr& h : Send(op::GetHelperList{}).list)
    if (h && (!helper_ || h->mainCharacterExp > helper_->mainCharacterExp)) helper_ = h;
}

void BotPlayer::AfterBattle() {
  // The battle's rewards came in elsewhere: count from what the caches hold.
  ledger_.clear();
  // The player check keeps an entry of someone else with the same dataId from overwriting this
  // player's balance.
  for (const player::PlayerCurrencyPtr& c : caches_.currencies.Values())
    if (c && c->playerId == caches_.CurrentPlayerId()) ledger_[c->dataId] = c->amount;
  Manage();
}

// The limit counts from the first start, not from this call: Play for one hour followed by Play
// for two hours adds about one more hour. A battle begun just before the limit is still finished,
// so the time can run over.
bool BotPlayer::Play(int64_t milliseconds) {
  if (startedAt_ < 0) startedAt_ = clock_.Now();
  while (!Faulted() && !stats_.finished && clock_.Now() - startedAt_ < milliseconds) {
    if (!PlayOneBattle()) break;
  }
  CloseHours();
  return !Faulted();
}

void BotPlayer::CloseHours() {
  const int64_t played = startedAt_ < 0 ? 0 : clock_.Now() - startedAt_;
  stats_.playMilliseconds = played;
  // Adds a snapshot for each full hour not yet recorded, so repeated calls make no duplicates. At
  // 2.5 hours with an empty list it adds two, both with the present totals, since the totals are
  // cumulative and not per hour.
  while (static_cast<int64_t>(stats_.hours.size() + 1) * kHour <= played)
    stats_.hours.push_back({stats_.earned, stats_.spent});
}

// The index is the formation position, and gaps are null: members at positions 0 and 3 give a
// vector of four with nulls at 1 and 2. Callers have to test each entry.
std::vector<PlayerItemPtr> BotPlayer::Team() const {
  std::vector<PlayerItemPtr> team;
  const player::PlayerPtr me = caches_.CurrentPlayer();
  if (!me) return team;
  for (const auto& slot : caches_.formations.Values()) {
    if (!slot || slot->dataId != me->selectedFormation || slot->itemId.empty() || slot->position < 0)
      continue;
    const auto position = static_cast<size_t>(slot->position);
    if (team.size() <= position) team.resize(position + 1);
    team[position] = caches_.items.Find(slot->itemId);
  }
  return team;
}

// Describes the team by kind and exp, position by position, with the pieces worn. A member with
// one piece, followed by a gap, reads like "hero:120,sword:40;-;". Chance compares these texts to
// see whether an earlier verdict still holds.
std::string BotPlayer::PartyKey() const {
  std::string key;
  for (const PlayerItemPtr& m : Team()) {
    if (!m) {
      key += "-;";
      continue;
    }
    key += fmt::format("{}:{}", m->dataId, m->exp);
    for (const auto& [position, worn] : caches_.EquippedItems(*m))
      key += fmt::format(",{}:{}", worn->dataId, worn->exp);
    key += ";";
  }
  return key;
}

// Estimates the win rate by running judgeRuns trial battles with the present team. The result is
// kept per stage and reused until the party key changes, because the trials are costly and
// ChooseStage asks often.
double BotPlayer::Chance(const data::BaseStage& stage) {
  const auto* fought = dynamic_cast<const data::Stage*>(&stage);
  if (!fought) return 0;
  const std::string party = PartyKey();
  Judged& j = judged_[stage.Id()];
  if (j.party == party) return j.chance;
  battle::BalanceRunSettings run;
  run.database = &db_;
  run.stage = fought;
  run.inventory = Copy(caches_.items.Values());
  // A gap goes in as an empty id, so that the members behind it keep their positions.
  for (const PlayerItemPtr& m : Team()) run.party.push_back({.itemId = m ? m->id : std::string()});
  if (helper_) {
    run.helper.character = db_.Items.Find(helper_->mainCharacter)
                               ? db_.Items.Find(helper_->mainCharacter)->AsCharacter()
                               : nullptr;
    if (run.helper.character) {
      // A throwaway item, used to turn the helper's exp into a level by the same rule as for owned
      // cards.
      player::PlayerItem probe(&db_);
      probe.dataId = helper_->mainCharacter;
      probe.exp = helper_->mainCharacterExp;
      run.helper.level = probe.Level();
    }
  }
  run.runs = settings_.judgeRuns;
  // Drawn only when trials really run. Judging and fighting share one generator, so an extra draw
  // here changes the battles that follow.
  run.seed = random_();
  j = {battle::RunBalance(run).WinRate(), party};
  return j.chance;
}

// Both lists keep the database's stage order. The goal is the first unlocked stage not yet
// cleared; won stages serve as a place to farm while that goal is too hard.
const data::BaseStage* BotPlayer::ChooseStage() {
  std::vector<const data::BaseStage*> open, won;
  for (const data::BaseStage* s : db_.stages) {
    if (!s || !caches_.IsStageUnlocked(s)) continue;
    open.push_back(s);
    if (caches_.ClearStage(s->Id())) won.push_back(s);
  }
  const data::BaseStage* next = nullptr;
  for (const data::BaseStage* s : open)
    if (!caches_.ClearStage(s->Id())) {
      next = s;
      break;
    }
  if (!next) {
    stats_.finished = !open.empty();
    return nullptr;
  }
  // With tryAbove at 0.5 and a chance of 0.4 the bot goes farming, unless it has won nothing yet:
  // then there is nowhere to farm and it tries anyway.
  if (Chance(*next) >= settings_.tryAbove || won.empty()) return next;
  // Farm the hardest won stage that is safe: it pays the most of those.
  for (auto s = won.rbegin(); s != won.rend(); ++s)
    if (Chance(**s) >= settings_.replayAbove) return *s;
  // No won stage reaches replayAbove, so the earliest one in the database's order has to do.
  return won.front();
}

bool BotPlayer::WaitForStamina(int32_t need) {
  const data::Stamina& stamina = db_.stageStamina;
  // Milliseconds for one point to come back. A duration below 1 is raised to 1, so the period
  // cannot drop to 0 through it.
  const int64_t period =
      std::max<int64_t>(1, stamina.recoverDuration) * data::StaminaUnitMilliseconds(stamina.recoverUnit);
  const player::PlayerStaminaPtr have = caches_.StageStamina();
  const int32_t amount = have ? have->amount : 0;
  if (amount >= need) return true;
  // Time already gone towards the next point; without a recorded recovery nothing is credited.
  const int64_t since = have && have->recoveredTime > 0 ? clock_.Now() - have->recoveredTime : 0;
  // Needing 10 with 7 in hand, at 5 minutes a point and 2 minutes gone, gives 3 × 5 - 2 = 13
  // minutes. The wait is at least one full period, even when the next point is nearly due.
  const int64_t wait = std::max<int64_t>(period, (need - amount) * period - since);
  return clock_.Wait(wait);
}

bool BotPlayer::Fight(const data::BaseStage& stage) {
  const auto* fought = dynamic_cast<const data::Stage*>(&stage);
  if (!fought) return false;
  service::StartStageResult started;
  // Only a lack of stamina leads to another try, at most four in all; success or another error
  // leaves the loop at once.
  for (int tries = 0; tries < 4; ++tries) {
    if (!WaitForStamina(stage.requireStamina)) {
      stats_.fault = "the clock did not reach the time the stamina comes back";
      return false;
    }
    started = Send(op::StartStage{.stageDataId = stage.Id()});
    if (started.error != service::GameServiceErrorCode::NOT_ENOUGH_STAGE_STAMINA) break;
    // Stamina comes back on the back end's clock: ask again a point later.
    caches_.staminas.PutRange(Send(op::GetStaminaList{}).list);
  }
  if (!started.Success()) {
    // Send records no fault for a refusal, so one is set here. A fault that is already there says
    // more and is kept.
    if (stats_.fault.empty()) stats_.fault = "no stamina for " + stage.Id() + " after waiting";
    return false;
  }
  caches_.staminas.Put(started.stamina);
  CheckIfAsked();

  battle::SimulationSetup setup;
  setup.settings.database = &db_;
  setup.settings.stage = fought;
  setup.settings.seed = random_();
  // The simulation gets clones, so whatever it does to its cards leaves the cached ones untouched.
  for (const PlayerItemPtr& owned : caches_.items.Values())
    if (owned) setup.settings.inventory.push_back(owned->Clone());
  for (const PlayerItemPtr& m : Team()) {
    PlayerItemPtr copy;
    // A party member has to be the very object in the cloned inventory, not a second clone, so it
    // is looked up by id. An empty position stays null.
    for (const PlayerItemPtr& owned : setup.settings.inventory)
      if (m && owned->id == m->id) copy = owned;
    setup.party.push_back(copy);
  }
  setup.helper = helper_.get();
  const battle::SimulationResult fight = battle::SimulateBattle(setup);
  // Play time is charged by the length of the fight: 20 turns at 3000 ms plus 10000 ms of menus
  // make 70000 ms.
  clock_.Spend(fight.turns * settings_.turnMilliseconds + settings_.menuMilliseconds);

  const service::FinishStageResult r =
      Send(op::FinishStage{.session = started.session,
                           .battleResult = fight.won ? service::BaseGameService::BATTLE_RESULT_WIN
                                                     : service::BaseGameService::BATTLE_RESULT_LOSE,
                           .deadCharacters = fight.deadCharacters});
  if (!r.Success()) return false;
  ++stats_.battles;
  if (fight.won) ++stats_.wins;
  // Has to be read before the clear record from the result is cached below; after that, a first
  // win would look like a repeat.
  const bool firstClear = fight.won && !caches_.ClearStage(stage.Id());
  if (r.player) {
    // If the result's player comes without a login token, the known one is carried over before the
    // cached player is replaced.
    if (r.player->loginToken.empty() && caches_.CurrentPlayer())
      r.player->loginToken = caches_.CurrentPlayer()->loginToken;
    caches_.players.Put(r.player);
    caches_.SetCurrentPlayer(r.player);
  }
  // Booked before Take, which compares the reported balance with the ledger.
  if (r.rewardSoftCurrency != 0) Change(db_.softCurrency.id, r.rewardSoftCurrency);
  Take(r.updateCurrencies);
  caches_.items.PutRange(r.createItems);
  caches_.items.PutRange(r.updateItems);
  caches_.items.RemoveKeys(r.deleteItemIds);
  caches_.clearStages.Put(r.clearStage);
  // Placed after the ledger is up to date, because the check compares stored balances with it.
  CheckIfAsked();
  const int32_t level = caches_.CurrentPlayer() ? caches_.CurrentPlayer()->Level() : 0;
  stats_.playerLevel = level;
  if (firstClear) {
    // Looks at the whole stage list, locked stages included; null entries do not stand in the way.
    stats_.finished = std::all_of(db_.stages.begin(), db_.stages.end(), [&](const data::BaseStage* s) {
      return !s || caches_.ClearStage(s->Id());
    });
    stats_.clears.push_back({stage.Id(), clock_.Now() - startedAt_, stats_.battles, level});
    Note(fmt::format("Stage {} {} cleared after {} battle(s), {:.1f} h of play, player level {}",
                     stage.stageNumber, stage.title, stats_.battles,
                     static_cast<double>(clock_.Now() - startedAt_) / kHour, level));
  }
  return true;
}

bool BotPlayer::PlayOneBattle() {
  // Play sets this too; it is repeated for a caller that steps through battles one at a time.
  if (startedAt_ < 0) startedAt_ = clock_.Now();
  const data::BaseStage* stage = ChooseStage();
  if (!stage) {
    CloseHours();
    return !Faulted();
  }
  if (!Fight(*stage)) return false;
  Manage();
  // Comes after Manage, so an hour that has just closed includes what was earned and spent on
  // cards after this battle.
  CloseHours();
  return !Faulted();
}

void BotPlayer::Manage() {
  // The order a person follows: new cards in the team, the team's power up,
  // then what is left over goes for gold or is gambled.
  OpenLootBoxes();
  // Comes before evolving and levelling, since both pick their cards by the formation as it stands
  // then.
  KeepBestTeam();
  EvolveWhatCan();
  LevelUpTeam();
  EquipBest();
  // Comes last, when evolving has had its pick of the spare cards and EquipBest has chosen its
  // pieces.
  SellSurplus();
}

void BotPlayer::KeepBestTeam() {
  const player::PlayerPtr me = caches_.CurrentPlayer();
  if (!me || me->selectedFormation.empty()) return;
  std::vector<PlayerItemPtr> characters;
  for (const PlayerItemPtr& i : caches_.items.Values())
    if (i && i->CharacterData()) characters.push_back(i);
  std::sort(characters.begin(), characters.end(), Stronger);
  // The strongest five stand in the five slots; a member who stays keeps its
  // place, a newcomer takes the place of the one it beats.
  constexpr size_t kSlots = 5;
  // With fewer than five characters the list stays as short as it is, so it never gains null
  // entries.
  characters.resize(std::min(characters.size(), kSlots));
  std::set<std::string> wanted;
  for (const PlayerItemPtr& c : characters) wanted.insert(c->id);
  for (const PlayerItemPtr& newcomer : characters) {
    if (Faulted()) return;
    // Read again for each newcomer, because the previous placement changed the formation. The
    // padding below makes the five positions safe to index.
    std::vector<PlayerItemPtr> team = Team();
    team.resize(std::max(team.size(), kSlots));
    if (std::any_of(team.begin(), team.end(),
                    [&](const PlayerItemPtr& m) { return m && m->id == newcomer->id; }))
      continue;
    // Stops at the first slot that is empty or holds a member outside the wanted five. With A, B,
    // C, D, E standing and F replacing E among the best, the search passes the first four and puts
    // F at position 4.
    size_t position = 0;
    while (position < kSlots && team[position] && wanted.count(team[position]->id)) ++position;
    if (position == kSlots) return;
    const service::FormationListResult r = Send(op::SetFormation{.characterId = newcomer->id,
                                                                 .formationName = me->selectedFormation,
                                                                 .position = static_cast<int32_t>(position)});
    if (!r.Success()) return;
    caches_.formations.PutRange(r.list);
    CheckIfAsked();
  }
}

void BotPlayer::EquipBest() {
  std::vector<PlayerItemPtr> equipment;
  for (const PlayerItemPtr& i : caches_.items.Values())
    if (i && i->EquipmentData()) equipment.push_back(i);
  std::sort(equipment.begin(), equipment.end(), Stronger);
  // The slots are not listed anywhere else here: they are gathered from the owned pieces, so a
  // slot that no piece fits is not visited.
  std::set<std::string> positions;
  for (const PlayerItemPtr& piece : equipment)
    for (const std::string& p : piece->EquipmentData()->equippablePositions) positions.insert(p);
  // The best pieces go to the front of the formation, one per slot (the front
  // changes seldom); of equal pieces the one already worn there stays.
  std::set<std::string> taken;
  for (const PlayerItemPtr& wearer : Team()) {
    if (!wearer) continue;
    for (const std::string& position : positions) {
      if (Faulted()) return;
      PlayerItemPtr pick;
      for (const PlayerItemPtr& piece : equipment) {
        const auto& fits = piece->EquipmentData()->equippablePositions;
        if (taken.count(piece->id) || std::find(fits.begin(), fits.end(), position) == fits.end()) continue;
        // The list runs from strong to weak, so the first weaker piece ends the search. With
        // powers 50, 50 and 40, the second can replace the first only if it is already worn in
        // this slot, and the third stops the loop.
        if (pick && Power(*piece) < Power(*pick)) break;
        if (!pick || (piece->equipItemId == wearer->id && piece->equipPosition == position)) pick = piece;
      }
      if (!pick) continue;
      // Marked even when the piece is already in place, so that no later wearer or slot takes it
      // away.
      taken.insert(pick->id);
      if (pick->equipItemId == wearer->id && pick->equipPosition == position) continue;
      const service::ItemResult r =
          Send(op::EquipItem{.characterId = wearer->id, .equipmentId = pick->id, .equipPosition = position});
      if (!r.Success()) return;
      caches_.items.PutRange(r.updateItems);
      CheckIfAsked();
    }
  }
}

// Cards in no formation, worn by nobody and wearing nothing, weakest first:
// what a person feeds to the team or sells.
std::vector<PlayerItemPtr> BotPlayer::Spare() const {
  std::vector<PlayerItemPtr> spare;
  for (const PlayerItemPtr& i : caches_.items.Values()) {
    if (!i || !caches_.CanBeMaterial(*i)) continue;
    // A character that wears something is held back, so its equipment does not go with it as food.
    if (i->CharacterData() && !caches_.EquippedItems(*i).empty()) continue;
    spare.push_back(i);
  }
  // Swapping the arguments gives weakest first and stays a strict order. Negating Stronger instead
  // would make equal cards compare true both ways, which std::sort does not allow.
  std::sort(spare.begin(), spare.end(),
            [](const PlayerItemPtr& a, const PlayerItemPtr& b) { return Stronger(b, a); });
  return spare;
}

void BotPlayer::EvolveWhatCan() {
  // Iterates over a snapshot, because each success puts items into the cache and removes the
  // materials used.
  for (const PlayerItemPtr& item : Copy(caches_.items.Values())) {
    if (Faulted()) return;
    // The snapshot may still hold a card that an earlier evolution used up, so it is looked up in
    // the cache again.
    if (!item || !caches_.items.Find(item->id) || !item->CanEvolve()) continue;
    if (!caches_.IsInTeamFormation(*item, caches_.CurrentPlayer()->selectedFormation) &&
        !caches_.EquippedByItem(*item))
      continue;
    // Read before the request, while the item is still in its old form; the same figure is booked
    // afterwards.
    const int32_t price = item->EvolvePrice();
    if (Amount(db_.softCurrency.id) < price) continue;
    service::ItemAmounts offered;
    bool enough = true;
    for (const auto& [dataId, needed] : item->EvolveMaterials()) {
      int32_t left = needed;
      for (const PlayerItemPtr& m : Spare()) {
        if (left <= 0) break;
        if (m->dataId != dataId || m->id == item->id) continue;
        // Takes from the weakest stacks first and splits the last: a need of 5 with stacks of 3
        // and 4 uses 3 and 2.
        const int32_t used = std::min(left, m->amount);
        offered[m->id] = used;
        left -= used;
      }
      // One material in short supply rules out the whole evolution, and nothing has been sent by
      // then.
      enough = enough && left <= 0;
    }
    if (!enough) continue;
    const service::ItemResult r = Send(op::EvolveItem{.itemId = item->id, .materials = offered});
    if (!r.Success()) continue;
    Change(db_.softCurrency.id, -price);
    Take(r.updateCurrencies);
    caches_.items.PutRange(r.updateItems);
    caches_.items.RemoveKeys(r.deleteItemIds);
    CheckIfAsked();
    Note(fmt::format("  evolved {}", item->dataId));
  }
}

void BotPlayer::LevelUpTeam() {
  std::vector<PlayerItemPtr> team;
  for (const PlayerItemPtr& m : Team())
    if (m && !m->IsReachMaxLevel()) team.push_back(m);
  // The strongest first: a person levels their best cards.
  std::sort(team.begin(), team.end(), Stronger);
  // Spare characters are the food; spare equipment is sold or worn. What a
  // team member still needs to evolve is kept.
  std::map<std::string, int32_t> keep;
  // Goes through the whole team, so members at their top level, who are left out of the list
  // above, still have their evolution needs counted.
  for (const PlayerItemPtr& m : Team())
    if (m)
      for (const auto& [dataId, needed] : m->EvolveMaterials()) keep[dataId] += needed;
  for (const PlayerItemPtr& target : team) {
    if (Faulted()) return;
    service::ItemAmounts materials;
    int32_t units = 0;
    int64_t gained = 0;
    const int32_t unitPrice = target->LevelUpPrice();
    // The exp still missing for the next level, never below 0. Feeding stops once this is covered,
    // and the next battle's round carries on.
    const int32_t room = std::max(0, target->NextExp() - target->CollectExp());
    for (const PlayerItemPtr& m : Spare()) {
      if (!m->CharacterData() || m->id == target->id) continue;
      if (keep[m->dataId] > 0) {
        --keep[m->dataId];
        continue;
      }
      // Tests the cost including the next card: at 100 each with 250 in hand, the third would make
      // 300, so two are fed. The 64-bit product avoids overflow.
      if (static_cast<int64_t>(unitPrice) * (units + 1) > Amount(db_.softCurrency.id)) break;
      // One unit from each stack, which is why units matches the number of entries and can be used
      // for the price below.
      materials[m->id] = 1;
      ++units;
      gained += m->RewardExp();
      // Tested after adding, so the last card may overshoot the room left.
      if (gained >= room) break;
    }
    if (materials.empty()) continue;
    const service::ItemResult r = Send(op::LevelUpItem{.itemId = target->id, .materials = materials});
    if (!r.Success()) continue;
    Change(db_.softCurrency.id, -static_cast<int64_t>(unitPrice) * units);
    Take(r.updateCurrencies);
    caches_.items.PutRange(r.updateItems);
    caches_.items.RemoveKeys(r.deleteItemIds);
    CheckIfAsked();
  }
}

void BotPlayer::SellSurplus() {
  // Equipment nobody wears and that no worn piece needs to evolve; characters
  // are kept as food for the team.
  std::map<std::string, int32_t> keep;
  // Counts the materials that worn pieces need for evolving, so that spare ones are not sold from
  // under them.
  for (const PlayerItemPtr& i : caches_.items.Values())
    if (i && i->EquipmentData() && !i->equipItemId.empty())
      for (const auto& [dataId, needed] : i->EvolveMaterials()) keep[dataId] += needed;
  service::ItemAmounts sold;
  int64_t pays = 0;
  for (const PlayerItemPtr& m : Spare()) {
    if (!m->EquipmentData()) continue;
    // Spare runs weakest first, so the weakest entries are held back: with a need of 2 and three
    // single pieces, the strongest is sold.
    if (keep[m->dataId] > 0) {
      --keep[m->dataId];
      continue;
    }
    sold[m->id] = m->amount;
    // Worked out from the cards before they are removed. The sum is booked as the expected income,
    // so a different payout shows up in Take.
    pays += static_cast<int64_t>(m->SellPrice()) * m->amount;
  }
  if (sold.empty()) return;
  const service::ItemResult r = Send(op::SellItems{.items = sold});
  if (!r.Success()) return;
  Change(db_.softCurrency.id, pays);
  Take(r.updateCurrencies);
  caches_.items.PutRange(r.updateItems);
  caches_.items.RemoveKeys(r.deleteItemIds);
  CheckIfAsked();
}

void BotPlayer::OpenLootBoxes() {
  // Each box is opened at most once per call, even when there is money for more.
  for (const data::LootBox* box : db_.lootBoxes) {
    if (!box || box->lootboxPacks.empty() || Faulted()) continue;
    const bool soft = box->requirementType == data::LootBoxRequirementType::RequireSoftCurrency;
    const std::string& currency = soft ? db_.softCurrency.id : db_.hardCurrency.id;
    const int32_t price = box->lootboxPacks[0].price;
    const int32_t reserve = soft ? settings_.goldReserve : 0;
    // The reserve guards gold against gambling only: a price of 500 with a reserve of 1000 needs
    // 1500 in hand. Evolving and levelling may spend below it.
    if (Amount(currency) < price + reserve) continue;
    const service::ItemResult r = Send(op::OpenLootBox{.lootBoxDataId = box->Id(), .packIndex = 0});
    if (!r.Success()) continue;
    Change(currency, -price);
    Take(r.updateCurrencies);
    caches_.items.PutRange(r.createItems);
    caches_.items.PutRange(r.updateItems);
    CheckIfAsked();
    for (const PlayerItemPtr& got : r.createItems)
      if (got) Note(fmt::format("  {} gave {}", box->title, got->dataId));
  }
}

// Reads the stored state afresh and returns what breaks the game's rules, as readable lines. It
// uses Await and not Send, so these reads neither enter the operation statistics nor set a fault.
std::vector<std::string> BotPlayer::CheckStoredState() {
  checking_ = true;
  std::vector<std::string> broken;
  const auto items = Await(op::GetItemList{});
  const auto formations = Await(op::GetFormationList{});
  const auto currencies = Await(op::GetCurrencyList{});
  const auto staminas = Await(op::GetStaminaList{});
  checking_ = false;
  for (const std::string* error : {&items.error, &formations.error, &currencies.error, &staminas.error})
    if (!error->empty()) broken.push_back("the stored state could not be read: " + *error);
  // Stops here, because a list that failed to load would make the comparisons below report false
  // breaks.
  if (!broken.empty()) return broken;
  // Built in full before the checks, since a wearer may come later in the list than the piece it
  // wears.
  std::map<std::string, PlayerItemPtr> byId;
  for (const PlayerItemPtr& i : items.list)
    if (i) byId[i->id] = i;
  std::set<std::pair<std::string, std::string>> worn;
  for (const PlayerItemPtr& i : items.list) {
    if (!i) continue;
    const data::BaseItem* kind = db_.Items.Find(i->dataId);
    if (!kind) broken.push_back(fmt::format("item {} of unknown kind {}", i->id, i->dataId));
    if (i->amount <= 0 || i->exp < 0)
      broken.push_back(fmt::format("item {} {} x{} exp {}", i->id, i->dataId, i->amount, i->exp));
    if (kind && i->amount > kind->MaxStack())
      broken.push_back(
          fmt::format("item {} {} x{} above its stack of {}", i->id, i->dataId, i->amount, kind->MaxStack()));
    if (i->equipItemId.empty()) continue;
    const auto wearer = byId.find(i->equipItemId);
    if (wearer == byId.end() || !wearer->second->CharacterData() || !i->EquipmentData())
      broken.push_back(fmt::format("{} worn by {}, no character of the player", i->dataId, i->equipItemId));
    // emplace reports false when the pair is already there, meaning a second piece in the same
    // slot of the same wearer.
    if (!worn.emplace(i->equipItemId, i->equipPosition).second)
      broken.push_back(fmt::format("two pieces in slot {} of {}", i->equipPosition, i->equipItemId));
  }
  std::set<std::pair<std::string, std::string>> placed;
  for (const player::PlayerFormationPtr& slot : formations.list) {
    if (!slot || slot->itemId.empty()) continue;
    const auto character = byId.find(slot->itemId);
    if (character == byId.end() || !character->second->CharacterData())
      broken.push_back(fmt::format("formation {} {} holds {}, no character of the player", slot->dataId,
                                   slot->position, slot->itemId));
    // The formation's name is part of the pair, so a character may stand in several formations but
    // only once in each.
    if (!placed.emplace(slot->dataId, slot->itemId).second)
      broken.push_back(fmt::format("{} twice in formation {}", slot->itemId, slot->dataId));
  }
  for (const player::PlayerCurrencyPtr& c : currencies.list) {
    if (!c) continue;
    if (c->amount < 0) broken.push_back(fmt::format("{} at {}", c->dataId, c->amount));
    // A currency the ledger has never seen has no expected value and is checked for a negative
    // amount only.
    const auto expected = ledger_.find(c->dataId);
    if (expected != ledger_.end() && expected->second != c->amount)
      broken.push_back(fmt::format("{} stored at {} where the results' changes make {}", c->dataId, c->amount,
                                   expected->second));
  }
  for (const player::PlayerStaminaPtr& s : staminas.list)
    if (s && s->amount < 0) broken.push_back(fmt::format("stamina {} at {}", s->dataId, s->amount));
  return broken;
}

}  // namespace qelvar::bots
