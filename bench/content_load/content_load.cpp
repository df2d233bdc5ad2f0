// Time to load and validate content: the sample game from disk, and generated sets
// of one and a hundred times its size, so that growth with content size shows.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data/content_loader.h"

namespace {

using qelvar::data::ContentFile;

// A content set with `scale` times: 3 tiers, 10 characters, 10 equipment, 4 skills,
// 8 stages of 3 waves, 2 loot boxes, 2 packages, 3 helpers; every reference resolved.
std::vector<ContentFile> Generate(int scale) {
  // Each string gathers the elements of one JSON array, without its brackets; the return statement
  // adds those.
  std::string tiers, items, skills, stages, boxes, packages, helpers;
  // Called before an element is appended, so commas stand only between elements; JSON allows none
  // after the last.
  auto sep = [](std::string& s) {
    if (!s.empty()) s += ",";
  };
  const std::string curve = R"({"minValue": 10, "maxValue": 900, "growth": 1.3})";
  for (int k = 0; k < scale; ++k) {
    // The copy number goes into every generated id and reference, so copies never clash and each
    // refers to its own definitions: copy 2 has "T2_0" and "C2_7".
    const std::string n = std::to_string(k);
    for (int t = 0; t < 3; ++t) {
      sep(tiers);
      // A raw literal ends at )" and so the text breaks off inside an open JSON quote, which the
      // next literal closes. For k = 0 and t = 2 the pieces join to {"id": "T0_2", "maxLevel": 30
      // and so on.
      tiers += R"({"id": "T)" + n + "_" + std::to_string(t) + R"(", "maxLevel": 30, "expTable": )" + curve +
               R"(, "sellPriceTable": )" + curve + R"(, "levelUpPriceTable": )" + curve +
               R"(, "rewardExpTable": )" + curve + R"(, "evolvePrice": 100, "sortWeight": 1})";
    }
    for (int s = 0; s < 4; ++s) {
      sep(skills);
      skills += R"({"id": "SK)" + n + "_" + std::to_string(s) +
                R"(", "usageScope": "Enemy", "coolDownTurns": 3, "castAnimation": "CAST", "attacks": [)"
                R"({"attackScope": "SelectedTarget", "attackAnimation": "SLASH", "attackDamage": )"
                R"({"pAtkDamageRate": 1.5, "hitCount": 1}}], "buffs": [{"buffScope": "AllAllies", "applyChance": 1,)"
                R"( "applyTurns": 2, "attributes": {"pAtkRate": 0.1}}]})";
    }
    for (int i = 0; i < 10; ++i) {
      const std::string id = n + "_" + std::to_string(i);
      // The remainder keeps the reference within the three tiers made above: item 7 gets tier 1,
      // item 9 tier 0.
      const std::string tier = "T" + n + "_" + std::to_string(i % 3);
      const std::string attrs = R"("attributes": {"hp": )" + curve + R"(, "pAtk": )" + curve + R"(, "spd": )" +
                                curve + "}";
      sep(items);
      // Character i needs two of equipment i and evolves into character i + 1; the remainder sends
      // character 9 back to 0, so the last one also names an existing item. Skills are shared out
      // by i % 4 in the same way.
      items += R"({"kind": "character", "id": "C)" + id + R"(", "itemTier": ")" + tier + R"(", )" + attrs +
               R"(, "attackAnimations": ["SLASH"], "skills": ["SK)" + n + "_" + std::to_string(i % 4) +
               R"("], "evolveInfo": {"requiredMaterials": [{"item": "E)" + id + R"(", "amount": 2}], "evolveItem": "C)" +
               n + "_" + std::to_string((i + 1) % 10) + R"("}})";
      // This literal begins with its own comma because it always follows the character just added;
      // sep runs once for the pair.
      items += R"(, {"kind": "equipment", "id": "E)" + id + R"(", "itemTier": ")" + tier + R"(", )" + attrs +
               R"(, "equippablePositions": ["WEAPON"], "extraAttributes": {"critChance": 0.05}})";
    }
    for (int s = 0; s < 8; ++s) {
      const std::string id = "S" + n + "_" + std::to_string(s);
      // s stays below 8 and there are ten characters, so the foe always exists. The same text
      // serves both fixed waves and the random set.
      const std::string foe = R"({"character": "C)" + n + "_" + std::to_string(s) + R"(", "level": 3})";
      sep(stages);
      // Stages unlock each other in a ring, 0 to 1 and finally 7 to 0. The third wave lists no
      // foes of its own, so the stage also carries randomFoes.
      stages += R"({"id": ")" + id + R"(", "requireStamina": 5, "randomSoftCurrencyMinAmount": 10,)"
                R"( "randomSoftCurrencyMaxAmount": 20, "rewardPlayerExp": 10, "rewardCharacterExp": 20,)"
                R"( "rewardItems": [{"item": "E)" + n + "_1" + R"(", "randomRate": 0.5}], "unlockStages": ["S)" + n +
                "_" + std::to_string((s + 1) % 8) + R"("], "waves": [{"foes": [)" + foe + "," + foe +
                R"(]}, {"foes": [)" + foe + R"(]}, {"useRandomFoes": true}], "randomFoes": [{"randomWeight": 1,)"
                R"( "foes": [)" + foe + "]}]}";
    }
    for (int b = 0; b < 2; ++b) {
      sep(boxes);
      boxes += R"({"id": "B)" + n + "_" + std::to_string(b) +
               R"(", "lootboxPacks": [{"price": 100}, {"openAmount": 5, "price": 450}], "lootboxRewards": [)"
               R"({"item": "C)" + n + R"(_1", "randomWeight": 1}, {"item": "E)" + n + R"(_2", "randomWeight": 5}]})";
      sep(packages);
      packages += R"({"productId": "P)" + n + "_" + std::to_string(b) +
                  R"(", "rewardHardCurrency": 100, "rewardItems": [{"item": "E)" + n + R"(_3"}]})";
    }
    for (int h = 0; h < 3; ++h) {
      sep(helpers);
      helpers += R"({"profileName": "Helper )" + n + "_" + std::to_string(h) + R"(", "level": 5, "mainCharacter": "C)" +
                 n + R"(_0", "mainCharacterLevel": 5})";
    }
  }
  // There is one game record whatever the scale. It names ids of copy 0, so scale must be at least
  // 1 for them to exist.
  const std::string game = R"({"game": {"playerMaxLevel": 30, "playerExpTable": )" + curve +
                           R"(, "startCharacters": ["C0_0"], "unlockStages": ["S0_0"]}})";
  // Every generated character and skill uses these two ids, so the animations do not grow with
  // scale.
  const std::string anims =
      R"({"attackAnimations": [{"id": "SLASH", "animationDuration": 1, "hitDuration": 0.5}],)"
      R"( "skillCastAnimations": [{"id": "CAST", "animationDuration": 1}]})";
  return {{"game.json", game},
          {"animations.json", anims},
          {"tiers.json", R"({"tiers": [)" + tiers + "]}"},
          {"skills.json", R"({"skills": [)" + skills + "]}"},
          {"items.json", R"({"items": [)" + items + "]}"},
          {"stages.json", R"({"stages": [)" + stages + "]}"},
          {"shop.json", R"({"lootBoxes": [)" + boxes + R"(], "iapPackages": [)" + packages +
                            R"(], "fakePlayers": [)" + helpers + "]}"}};
}

void SampleGame(benchmark::State& state) {
  for (auto _ : state) {
    auto result = qelvar::data::LoadContent(QELVAR_CONTENT_DIR);
    if (!result.ok()) state.SkipWithError("the sample content has faults");
    // The result is destroyed at the end of each pass, so the time includes freeing the database
    // as well as loading it.
    benchmark::DoNotOptimize(result.database.get());
  }
}
BENCHMARK(SampleGame)->Unit(benchmark::kMillisecond);

void Generated(benchmark::State& state) {
  // Built once before the timed loop, so making the text is not measured.
  const auto files = Generate(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (const auto& f : files) bytes += f.text.size();
  size_t definitions = 0;
  for (auto _ : state) {
    auto result = qelvar::data::LoadContentFiles(files);
    if (!result.ok()) state.SkipWithError(result.issues.front().ToString().c_str());
    // One copy holds 20 items and 8 stages, so the expected counts are 28 at scale 1 and 2800 at
    // scale 100.
    definitions = result.database->items.size() + result.database->stages.size();
    benchmark::DoNotOptimize(result.database.get());
  }
  state.counters["items+stages"] = static_cast<double>(definitions);
  state.counters["KiB"] = static_cast<double>(bytes) / 1024.0;
  // Gives a rate in bytes per second; if load time grows in step with content size, the two scales
  // show about the same rate.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(Generated)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
