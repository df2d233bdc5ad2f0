// Headless battles per second of a three-wave sample stage, on one thread and on
// every core; the many-thread runs print their share of linear scaling.

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

#include "battle/rules/balance_run.h"
#include "data/content_loader.h"
#include "data/game_database.h"
#include "platform/core/log.h"
#include "platform/core/log_settings.h"

namespace {

using namespace qelvar;

// The settings hold raw pointers into the database that db owns, so both must live together.
// Moving a Sample keeps those pointers valid, because the database itself stays where it is on the
// heap.
struct Sample {
  std::unique_ptr<data::GameDatabase> db;
  battle::BalanceRunSettings settings;
};

const Sample& LoadSample() {
  // Initialising a local static is thread-safe: when several benchmark threads arrive at once, one
  // loads the content and the others wait. Afterwards they share it read-only.
  static Sample sample = [] {
    Sample s;
    platform::core::LogSettings quiet;
    // Set before loading, so that lesser messages from the loader stay out of the benchmark's
    // output as well.
    quiet.minLevel = platform::core::LogLevel::Error;
    platform::core::ConfigureLog(quiet);
    auto loaded = data::LoadContent(QELVAR_CONTENT_DIR);
    s.db = std::move(loaded.database);
    s.settings.database = s.db.get();
    // Three waves, fought to the end by a start party a few levels up.
    s.settings.stage = dynamic_cast<const data::Stage*>(s.db->Stages.Find("STAGE_1_2"));
    for (const auto* c : s.db->startCharacters) s.settings.party.push_back({c, 6, {}});
    return s;
  }();
  return sample;
}

void BM_Battle(benchmark::State& state) {
  const Sample& sample = LoadSample();
  if (!sample.settings.stage) {
    state.SkipWithError("the sample content has no STAGE_1_2");
    return;
  }
  // Each thread starts from its own seed, thread 0 at 1000003 and thread 1 at 2000006, and counts
  // up by one. The ranges stay apart for the first million or so battles per thread, and every run
  // begins with the same ones.
  uint64_t seed = 1000003ull * static_cast<uint64_t>(state.thread_index() + 1);
  int64_t wins = 0;
  for (auto _ : state) {
    const battle::SimulationResult r = battle::RunOneBalanceFight(sample.settings, seed++);
    wins += r.won ? 1 : 0;
    // Keeps the compiler from dropping a fight whose result would otherwise be unused.
    benchmark::DoNotOptimize(r.turns);
  }
  state.SetItemsProcessed(state.iterations());
  // Counters of the threads are added up before the division by time, so this is the rate of all
  // threads together.
  state.counters["battles_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Averaged, since plain counters are summed: eight threads winning half their battles would
  // otherwise show 4.0. The maximum of 1 avoids a division by zero.
  state.counters["win_rate"] = benchmark::Counter(
      static_cast<double>(wins) / static_cast<double>(std::max<int64_t>(1, state.iterations())),
      benchmark::Counter::kAvgThreads);
}
// Registered before the all-core run because the reporter in main needs the single-thread rate
// first.
BENCHMARK(BM_Battle)->Threads(1)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Battle)
    ->Threads(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->UseRealTime()
    ->MinTime(1.0);

// The balance tool's own pool over every core, against linear scaling of one thread.
void BM_BalanceRun(benchmark::State& state) {
  Sample const& sample = LoadSample();
  // A copy, since runs and threads are changed below and the shared sample must stay as it is. The
  // copied pointers still lead to the same database.
  battle::BalanceRunSettings settings = sample.settings;
  settings.runs = static_cast<int32_t>(state.range(0));
  settings.threads = static_cast<int32_t>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(battle::RunBalance(settings).wins);
  // One iteration is a whole balance run: 3 iterations of 2000 battles count as 6000.
  const double rate = static_cast<double>(settings.runs) * static_cast<double>(state.iterations());
  state.counters["battles_per_s"] = benchmark::Counter(rate, benchmark::Counter::kIsRate);
  state.counters["threads"] = settings.threads;
}
// Real time is needed here, as the library by default measures the CPU time of the calling thread
// and would miss the pool's work.
BENCHMARK(BM_BalanceRun)
    ->Args({2000, 1})
    ->Args({20000, static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Per-thread rate of the single-thread run vs the all-core one: printed after the table.
  class Reporter : public benchmark::ConsoleReporter {
   public:
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& run : runs) {
        auto it = run.counters.find("battles_per_s");
        // BM_BalanceRun reports a counter of the same name, so the function's name has to be
        // checked too.
        if (it == run.counters.end() || run.run_name.function_name != "BM_Battle") continue;
        if (run.threads == 1) {
          one_ = it->second.value;
          // CPU time per iteration in nanoseconds, the unit BM_Battle keeps by not choosing
          // another; Finalize divides by 1000 to print microseconds.
          oneCpu_ = run.GetAdjustedCPUTime();
        } else if (one_ > 0) {
          all_ = it->second.value;
          allCpu_ = run.GetAdjustedCPUTime();
          threads_ = run.threads;
        }
      }
      // The base class prints the table; without this call only the summary would appear.
      ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
      ConsoleReporter::Finalize();
      // Zero means the run was not seen, for example because a filter left it out or the machine
      // has one core and both runs use one thread.
      if (one_ <= 0 || all_ <= 0) return;
      // With 1000 battles/s on one thread and 6400 on eight, the share is 6400 / (1000 * 8) =
      // 0.80.
      std::printf(
          "battles/s one thread %.0f (aim 1,000)   all %d threads %.0f   share of linear %.2f (aim 0.80)\n",
          one_, threads_, all_, all_ / (one_ * threads_));
      // Wall-clock scaling also counts other work on the machine; CPU per battle does not.
      if (allCpu_ > 0)
        std::printf("CPU time per battle one thread %.1f us, all threads %.1f us: code scaling %.2f\n",
                    oneCpu_ / 1000, allCpu_ / 1000, oneCpu_ / allCpu_);
    }

   private:
    double one_ = 0, all_ = 0, oneCpu_ = 0, allCpu_ = 0;
    int threads_ = 0;
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
