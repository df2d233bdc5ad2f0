/*
 * Builds the JSON Schema text that describes the content data files. Small helpers each return one
 * schema fragment, the section functions nest those fragments, and ContentSchema joins the
 * sections with the shared shapes under $defs and prints the result. Shared shapes are linked by
 * name, so a name given to Def has to be a key that Definitions fills in. The functions keep no
 * state between calls, and the JSON type preserves insertion order, so the order of the statements
 * is the order of the printed members.
 */
#include "data/tools/content_schema.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "data/content_names.h"

namespace qelvar::data {
namespace {

using J = nlohmann::ordered_json;
using Props = std::vector<std::pair<std::string, J>>;

// Kept as 64-bit values to match the parameters of Int, whose defaults they are. Through them an
// integer field without tighter bounds still refuses a number that does not fit in 32 bits.
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// Both bounds are written every time, so a call that gives only a minimum keeps the 32-bit
// maximum: a minimum of 1 gives the range 1 to 2147483647. Both ends are allowed values. To set
// only a maximum, the minimum has to be passed as well.
J Int(const char* description, int64_t min = kInt32Min, int64_t max = kInt32Max) {
  // The JSON library reads a braced list as an object when every element is a pair that starts
  // with a string, and as an array otherwise. This holds for all the nested braces below, so
  // dropping one pair of braces can silently turn an object into an array.
  return {{"type", "integer"}, {"description", description}, {"minimum", min}, {"maximum", max}};
}

// Unlike Int, a bound that is not given is left out and that side stays open. The test is for
// presence, not for value, so passing 0.0 does write a minimum of 0. Leave the bounds out for
// fields that may be negative, such as changes per level.
J Number(const char* description, std::optional<double> min = {}, std::optional<double> max = {}) {
  J j = {{"type", "number"}, {"description", description}};
  if (min) j["minimum"] = *min;
  if (max) j["maximum"] = *max;
  return j;
}

J Bool(const char* description) { return {{"type", "boolean"}, {"description", description}}; }
J String(const char* description) { return {{"type", "string"}, {"description", description}}; }
// The description stands beside the $ref, which the 2020-12 draft named in ContentSchema allows;
// older drafts ignore whatever stands next to a $ref. The name is not checked here: a misspelled
// one still builds and prints, and shows up only when a validator cannot resolve the reference.
J Def(const char* name, const char* description) {
  return {{"$ref", std::string("#/$defs/") + name}, {"description", description}};
}
// Checks only the form of an id. Whether a definition with that id exists, or is of the right
// kind, is beyond this schema, since definitions may refer to each other across files.
J Id(const char* description) { return Def("id", description); }
J Asset(const char* description) { return Def("asset", description); }

J Enum(const char* description, std::span<const char* const> names) {
  J j = {{"type", "string"}, {"description", description}};
  // Made an array before the loop, so that an empty list of names would print as [] and not as
  // null.
  j["enum"] = J::array();
  for (const char* n : names) j["enum"].push_back(n);
  return j;
}

// Takes a table of enum names and keeps only the text of its entries, in table order, then hands
// over to the overload above. An entry added to such a table therefore reaches the schema without
// a change here. The local list may end with the call because the JSON value copies the strings.
template <class E>
J Enum(const char* description, EnumNames<E> names) {
  std::vector<const char*> list;
  for (const auto& entry : names) list.push_back(entry.name);
  return Enum(description, list);
}

// An empty array passes unless minItems is given. The minimum says nothing about presence: a
// member with minItems 1 may still be left out, unless its object also lists it as required.
J Array(const char* description, J items, std::optional<int> minItems = {}) {
  J j = {{"type", "array"}, {"description", description}, {"items", std::move(items)}};
  if (minItems) j["minItems"] = *minItems;
  return j;
}

// Unknown members are refused, so a misspelled key in a content file is reported and not silently
// ignored. That check sees only the properties of this same object, which is why callers that
// extend a shape add to its properties member instead of combining two schemas. Every key named in
// required must also end up in properties, or no value could satisfy both rules.
J Object(const char* description, const Props& properties, std::initializer_list<const char*> required = {}) {
  J j = {{"type", "object"}, {"description", description}, {"additionalProperties", false}};
  j["properties"] = J::object();
  for (const auto& [key, schema] : properties) j["properties"][key] = schema;
  // Without required names the member is left out altogether, which makes every property optional.
  if (required.size() > 0) {
    j["required"] = J::array();
    for (const char* r : required) j["required"].push_back(r);
  }
  return j;
}

// None of these numbers has bounds, not even the chances. The same shape also describes the
// attribute change of a buff and its change per level, where negative values are meaningful, so a
// minimum added here would refuse nerfs as well.
J CalculationAttributes(const char* description) {
  return Object(description,
                {{"hp", Number("Flat hit points.")},
                 {"pAtk", Number("Flat physical attack.")},
                 {"pDef", Number("Flat physical defence.")},
                 {"mAtk", Number("Flat magic attack.")},
                 {"mDef", Number("Flat magic defence.")},
                 {"spd", Number("Flat speed: added to the turn counter every turn.")},
                 {"eva", Number("Flat evasion: an attacker's hit chance is its accuracy divided by this.")},
                 {"acc", Number("Flat accuracy.")},
                 {"hpRate", Number("Fraction of hp added in battle (0.1 is 10 %).")},
                 {"pAtkRate", Number("Fraction of pAtk added in battle.")},
                 {"pDefRate", Number("Fraction of pDef added in battle.")},
                 {"mAtkRate", Number("Fraction of mAtk added in battle.")},
                 {"mDefRate", Number("Fraction of mDef added in battle.")},
                 {"spdRate", Number("Fraction of spd added in battle.")},
                 {"evaRate", Number("Fraction of eva added in battle.")},
                 {"accRate", Number("Fraction of acc added in battle.")},
                 {"critChance", Number("Chance in 0..1 of a critical hit.")},
                 {"critDamageRate", Number("Damage multiplier of a critical hit.")},
                 {"blockChance", Number("Chance in 0..1 of blocking a hit.")},
                 {"blockDamageRate", Number("Divisor of blocked damage.")}});
}

// Each key set here is the target of a Def call with the same name. References are resolved from
// the root of the finished document, so a shape may refer to one added later, and the order of the
// entries affects only the printed text. Renaming a key means changing every Def, Id or Asset call
// that relies on it.
J Definitions() {
  J defs = J::object();
  defs["id"] = {{"type", "string"},
                {"minLength", 1},
                {"pattern", "^[^\"\\\\\\u0000-\\u001f\\u007f]+$"},
                {"description", "An id: no double quote, backslash or control character."}};
  // Same characters as for an id, but the star in place of the plus lets an empty string through.
  defs["text"] = {{"type", "string"},
                  {"pattern", "^[^\"\\\\\\u0000-\\u001f\\u007f]*$"},
                  {"description", "A name written into the export: no double quote, backslash or control character."}};
  defs["asset"] = {{"type", "string"}, {"description", "An asset id that the platform resolves."}};
  // Only the two end values are required. Nothing here orders them, so a curve may also fall from
  // minValue to maxValue.
  defs["curve"] = Object(
      "A level curve: minValue at level 1, maxValue at the highest level, shaped by growth; values are rounded to "
      "the nearest integer, halves to even.",
      {{"minValue", Int("Value at level 1.")},
       {"maxValue", Int("Value at the highest level.")},
       {"growth", Number("Exponent of the curve: 1 a straight line (the default), above 1 slow first and fast near "
                         "the top, between 0 and 1 fast first.",
                         0.0)}},
      {"minValue", "maxValue"});
  defs["attributes"] = Object("The item's eight attribute curves over its tier's levels.",
                              {{"hp", Def("curve", "Hit points.")},
                               {"pAtk", Def("curve", "Physical attack.")},
                               {"pDef", Def("curve", "Physical defence.")},
                               {"mAtk", Def("curve", "Magic attack.")},
                               {"mDef", Def("curve", "Magic defence.")},
                               {"spd", Def("curve", "Speed.")},
                               {"eva", Def("curve", "Evasion.")},
                               {"acc", Def("curve", "Accuracy.")}});
  defs["calculationAttributes"] = CalculationAttributes("Flat values, rates, chances and multipliers.");
  defs["effects"] = Object("Effects shown on a character; either may be absent.",
                           {{"bodyEffect", Asset("Effect template placed at the body.")},
                            {"floorEffect", Asset("Effect template placed on the floor.")}});
  defs["amount"] = Object("An amount of an item.",
                          {{"item", Id("The item's id (an item of the items section).")},
                           {"amount", Int("How many; 1 when left out.", 1)}},
                          {"item"});
  defs["drop"] = Object("A possible stage reward.",
                        {{"item", Id("The item's id (an item of the items section).")},
                         {"amount", Int("How many drop; 1 when left out.", 1)},
                         {"randomRate", Number("Chance in 0..1 that it drops; 1 when left out.", 0.0, 1.0)}},
                        {"item"});
  defs["evolveInfo"] = Object(
      "What the item evolves into at its highest level, and the materials that costs.",
      {{"requiredMaterials", Array("Items used up by one evolve.", Def("amount", "A material."))},
       {"evolveItem", Id("The item this one becomes (of the same kind).")}});
  defs["stageFoe"] = Object("A foe in a wave.",
                            {{"character", Id("A character id: a foe or an item of kind character.")},
                             {"level", Int("The foe's level; 1 when left out.", 1, kHighestContentLevel)}},
                            {"character"});
  // A whole array as a shared shape: a wave and a random foe set both refer to it, so a change to
  // the foe list applies to both.
  defs["foes"] = Array("Foes in slot order.", Def("stageFoe", "A foe."));

  // Members common to characters, equipment and foes. They are a plain property list and not a
  // shape of their own, because each kind refuses unknown members and so needs the full list
  // inside its own properties. A member added here becomes valid for all three at once.
  const Props actor = {
      {"id", Id("The item's id; player records name the item by it.")},
      {"title", String("Display title, shown as written.")},
      {"description", String("Display description, shown as written.")},
      {"icon", Asset("Icon name: content/icons/<icon>.svg.")},
      {"category", Def("text", "Free category name that the item list filter matches.")},
      {"type", Def("text", "Kind name; the class name when left out.")},
      {"itemTier", Id("The tier that gives the item's levels and prices.")},
      {"maxStack", Int("Ignored: characters and equipment always stack as 1.", 1)},
      {"useFixSellPrice", Bool("Sell for fixSellPrice instead of the tier's table.")},
      {"fixSellPrice", Int("Fixed sell price in soft currency.", 0)},
      {"useFixLevelUpPrice", Bool("Charge fixLevelUpPrice per material instead of the tier's table.")},
      {"fixLevelUpPrice", Int("Fixed level-up price in soft currency per material unit.", 0)},
      {"useFixRewardExp", Bool("Give fixRewardExp as material instead of the tier's table.")},
      {"fixRewardExp", Int("Fixed exp given when fed as material.", 0)},
      {"attributes", Def("attributes", "Attribute curves.")},
      {"evolveInfo", Def("evolveInfo", "Evolve information.")},
  };
  // The required list already names kind, which the common members lack. The next statement adds
  // it to the properties; without that step kind would be both demanded and refused, and no
  // character could pass.
  J character = Object("A character: fights in battle.", actor, {"kind", "id", "itemTier"});
  // A list with a single name pins the value, so an item that reaches this shape with another kind
  // is refused here too.
  character["properties"]["kind"] = Enum("The item kind.", std::array{kCharacterKind});
  character["properties"]["attackAnimations"] =
      Array("Normal attacks; one is drawn for each attack.", Id("An attack animation id."));
  character["properties"]["skills"] = Array("Skills, in the order of the action panel.", Id("A skill id."));
  character["properties"]["model"] = Asset("Character model template placed in battle.");
  // This stores a copy. Members added to the local variable after this point would not reach the
  // schema, so the additions have to stay above it.
  defs["character"] = character;

  J equipment = Object("An equipment item: worn by a character.", actor, {"kind", "id", "itemTier"});
  equipment["properties"]["kind"] = Enum("The item kind.", std::array{kEquipmentKind});
  equipment["properties"]["extraAttributes"] =
      Def("calculationAttributes", "Bonuses for the wearer on top of the curves.");
  // A position uses the id shape, so an empty slot name is refused. The slot names themselves are
  // free text here; the three in the description are examples and not a closed list.
  equipment["properties"]["equippablePositions"] =
      Array("Equip positions (slot names) where it may be worn, e.g. WEAPON, ARMOR, ACCESSORY.",
            Def("id", "A slot name."));
  defs["equipment"] = equipment;

  // A foe has no kind member, neither required nor allowed, because its section already tells what
  // it is. Copying an entry from items to foes therefore means removing its kind.
  J foe = Object("A character met only in waves; no player can own it.", actor, {"id", "itemTier"});
  // Copied from the finished character shape, so the character has to be built first and both
  // accept the same animations, skills and model.
  foe["properties"]["attackAnimations"] = character["properties"]["attackAnimations"];
  foe["properties"]["skills"] = character["properties"]["skills"];
  foe["properties"]["model"] = character["properties"]["model"];
  defs["foe"] = foe;
  return defs;
}

// Both currencies use one local shape, printed twice in full and not as a reference. Only
// playerMaxLevel and playerExpTable are required. The formations may be left out, but an empty
// list is refused, since the array asks for at least one entry.
J GameSchema() {
  J currency = Object("A currency.",
                      {{"id", Id("The currency's id.")},
                       {"icon", Asset("Icon name.")},
                       {"startAmount", Int("What a new player starts with.", 0)}},
                      {"id"});
  // The cap by player level is required and has no fallback, while the recovery members may be
  // left out. The duration starts at 1, so a recovery time of zero units cannot be written.
  J stamina = Object(
      "The stamina that stages cost.",
      {{"id", Id("The stamina's id.")},
       {"icon", Asset("Icon name.")},
       {"maxAmountTable", Def("curve", "The stamina cap by player level (over playerMaxLevel).")},
       {"recoverUnit", Enum("The unit of recoverDuration.", StaminaUnitNames())},
       {"recoverDuration", Int("Units of time for one point to come back; 1 when left out.", 1)}},
      {"id", "maxAmountTable"});
  J formation = Object("A formation a player can arrange.",
                       {{"id", Id("The formation's id.")},
                        {"title", String("Shown on the formation tab.")},
                        {"icon", Asset("Icon name.")}},
                      {"id"});
  return Object(
      "The game settings; one object in all the content.",
      {{"playerMaxLevel", Int("Highest player level.", 1, kHighestContentLevel)},
       {"playerExpTable", Def("curve", "Exp needed to pass each player level.")},
       {"softCurrency", currency},
       {"hardCurrency", currency},
       {"stageStamina", stamina},
       {"stageFormations", Array("The formations; three when left out.", formation, 1)},
       {"startItems", Array("Items a new player receives.", Def("amount", "A start item."))},
       {"startCharacters", Array("Characters a new player receives.", Id("A character id."))},
       {"unlockStages", Array("Stages open from the start.", Id("A stage id."))},
       {"characterBaseAttributes", Def("calculationAttributes", "Attributes every character has on top of its own.")},
       {"revivePrice", Int("Hard currency paid to revive the party in battle; 5 when left out.", 0)},
       {"minAtkVaryRate", Number("Lower bound of the random fraction of damage added to each hit.")},
       {"maxAtkVaryRate", Number("Upper bound of that fraction.")},
       {"resetItemLevelAfterEvolve", Bool("Whether an evolved item starts again at level 1.")}},
      {"playerMaxLevel", "playerExpTable"});
}

// The exp table is the only curve a tier must have; the price and reward curves may be left out.
// The level cap shares its upper limit with the player level, foe levels and helper player levels,
// so raising that one constant moves them all.
J TierSchema() {
  return Object(
      "An item tier: levels and prices of its items.",
      {{"id", Id("The tier's id.")},
       {"title", String("Display title.")},
       {"description", String("Display description.")},
       {"icon", Asset("Tier badge icon name.")},
       {"maxLevel", Int("Highest level of items of this tier.", 1, kHighestContentLevel)},
       {"expTable", Def("curve", "Exp needed to pass each level.")},
       {"sellPriceTable", Def("curve", "Soft currency paid per unit sold, by level.")},
       {"levelUpPriceTable", Def("curve", "Soft currency charged per material unit fed, by the fed item's level.")},
       {"rewardExpTable", Def("curve", "Exp given per unit when fed as material, by level.")},
       {"evolvePrice", Int("Soft currency charged for one evolve.", 0)},
       {"sortWeight", Int("Rank of the tier when items are sorted.", 0, 65535)}},
      {"id", "maxLevel", "expTable"});
}

// The damage, attack and buff shapes are built from the inside out and nested in full, as only
// skills use them. Changes per level have no bounds, so a negative one is valid and shortens a
// cool-down as the skill level rises; Skill::GetCoolDownTurns keeps the result from going below 0.
J SkillsSchema() {
  J damage = Object("What each hit does.",
                    {{"fixDamage", Number("Damage added to each hit.")},
                     {"fixDamageIncreaseEachLevel", Number("Change of fixDamage per skill level.")},
                     {"pAtkDamageRate", Number("Multiplier of the caster's physical attack.")},
                     {"pAtkDamageRateIncreaseEachLevel", Number("Change per skill level.")},
                     {"mAtkDamageRate", Number("Multiplier of the caster's magic attack.")},
                     {"mAtkDamageRateIncreaseEachLevel", Number("Change per skill level.")},
                     {"hitCount", Int("Passed along; every hit counts once. 1 when left out.", 1)}});
  J attack = Object(
      "One hit entry of the skill.",
      {{"attackScope", Enum("Who is hit.", AttackScopeNames())},
       {"attackAnimation", Id("An attack animation id.")},
       {"attackDamage", damage}});
  // No member of a buff is required. An entry that leaves out both chance members passes the
  // schema, yet keeps the chance of 0 that BaseSkillBuff starts with and never takes hold.
  J buff = Object(
      "One buff entry: attributes for some turns, a heal (positive rates) or damage over time (negative rates).",
      {{"icon", Asset("Buff icon name.")},
       {"buffScope", Enum("Who receives it.", BuffScopeNames())},
       {"buffEffects", Def("effects", "Effects shown on the receiver.")},
       {"applyChance", Number("Chance in 0..1 that it takes hold; 0 when left out, so set it.")},
       {"applyChanceIncreaseEachLevel", Number("Change per skill level.")},
       {"attributes", Def("calculationAttributes", "Attribute change while it lasts; negative values nerf.")},
       {"attributesIncreaseEachLevel", Def("calculationAttributes", "Change per skill level.")},
       {"pAtkHealRate", Number("Heal per tick as a rate of the caster's physical attack; negative hurts.")},
       {"pAtkHealRateIncreaseEachLevel", Number("Change per skill level.")},
       {"mAtkHealRate", Number("Heal per tick as a rate of the caster's magic attack; negative hurts.")},
       {"mAtkHealRateIncreaseEachLevel", Number("Change per skill level.")},
       {"applyTurns", Int("Turns of the receiver it lasts; 0 is an instant heal or hit. 1 when left out.", 0)},
       {"applyTurnsIncreaseEachLevel", Number("Change per skill level.")},
       {"type", Enum("No effect in battle; the check warns when set.", BuffTypeNames())},
       {"clearBuffs", Int("No effect in battle; the check warns when set.", 0)},
       {"clearNerfs", Int("No effect in battle; the check warns when set.", 0)},
       {"isStun", Bool("No effect in battle; the check warns when set.")}});
  return Object("A skill.",
                {{"id", Id("The skill's id.")},
                 {"title", String("Display title.")},
                 {"description", String("Display description.")},
                 {"icon", Asset("Icon name.")},
                 {"castAnimation", Id("A skill cast animation id.")},
                 {"usageScope", Enum("Who the player may pick as the target.", SkillUsageScopeNames())},
                 {"coolDownTurns", Int("Turns of the owner before the skill can be used again.", 0)},
                 {"coolDownIncreaseEachLevel", Number("Change of the cool-down per skill level.")},
                 {"attacks", Array("The hits, in order.", attack)},
                 {"buffs", Array("The buffs, given before the first hit.", buff)}},
                {"id"});
}

// Returned as a property list for the same reason as the common item members: the attack and cast
// schemas each add members of their own. Which members matter depends on type, but the schema
// accepts them together, so a clip and a duration may both be present.
Props AnimationProps() {
  return {{"id", Id("The animation's id.")},
          {"type", Enum("How it plays.", AnimationDataTypeNames())},
          {"animationActionState", Int("Value given to the character's animation state machine.")},
          {"animationDuration", Number("Seconds, with ChangeAnimationByState.", 0.0)},
          {"animationClip", Asset("Animation clip, with ChangeAnimationByClip.")},
          {"animationClipLength", Number("Seconds: the clip's length.", 0.0)}};
}

J AttackAnimationSchema() {
  J j = Object("A normal or skill attack animation.", AnimationProps(), {"id"});
  // Added after Object has returned, which is fine because the refusal of unknown members reads
  // the finished properties. Writing these at the top level of j instead would leave them refused
  // in content files.
  j["properties"]["hitDuration"] = Number("Seconds from the start to the hit.", 0.0);
  j["properties"]["hitDurationRate"] = Number("The hit moment as a fraction of the animation.", 0.0, 1.0);
  j["properties"]["damage"] = Asset("Hit carrier template.");
  j["properties"]["isRangeAttack"] = Bool("The attacker stays in place.");
  return j;
}

J CastAnimationSchema() {
  J j = Object("A skill cast animation.", AnimationProps(), {"id"});
  j["properties"]["castEffects"] = Def("effects", "Effects shown on the caster while casting.");
  j["properties"]["castAtMapCenter"] = Bool("The caster walks to the middle of the field to cast.");
  return j;
}

// A wave may hold its own foes, set useRandomFoes, or do neither as far as the schema goes, since
// it requires no member. A random set must state its weight, where 0 is allowed. The waves member
// itself is required, but without minItems an empty list passes.
J StageSchema() {
  J wave = Object("A wave of foes.",
                  {{"useRandomFoes", Bool("The foes are one set drawn from randomFoes.")},
                   {"foes", Def("foes", "The wave's own foes.")}});
  J set = Object("A foe set of randomFoes.",
                 {{"foes", Def("foes", "The set's foes.")}, {"randomWeight", Int("Weight of the draw.", 0)}},
                 {"randomWeight"});
  return Object(
      "A stage: waves of foes fought in order.",
      {{"id", Id("The stage's id.")},
       {"title", String("Display title.")},
       {"description", String("Display description.")},
       {"stageNumber", String("Stage label, e.g. 1-2.")},
       {"icon", Asset("Icon name.")},
       {"requireStamina", Int("Stage stamina paid to start.", 0)},
       {"randomSoftCurrencyMinAmount", Int("Least soft currency won (included).", 0)},
       {"randomSoftCurrencyMaxAmount", Int("Most soft currency won (excluded unless equal to the least).", 0)},
       {"rewardPlayerExp", Int("Exp the player wins.", 0)},
       {"rewardCharacterExp", Int("Exp shared among the characters of the selected formation.", 0)},
       {"rewardItems", Array("Possible drops.", Def("drop", "A drop."))},
       {"unlockStages", Array("Stages opened by clearing this one; the first is offered next.", Id("A stage id."))},
       {"environment", Id("An environment id: the battle background.")},
       {"waves", Array("The waves, in order.", wave)},
       {"randomFoes", Array("Foe sets for waves with useRandomFoes.", set)}},
      {"id", "waves"});
}

// Packs and rewards are both required and both need at least one entry, so a box always offers a
// way to open it and something to draw. The minimum on packs also means that index 0 exists. A
// price has to be written even when it is 0.
J LootBoxSchema() {
  J pack = Object("One way to open the box.",
                  {{"openAmount", Int("Rewards one purchase draws; 1 when left out.", 1)},
                   {"price", Int("Price in the box's currency.", 0)}},
                  {"price"});
  J reward = Object("A possible content.",
                    {{"item", Id("The item's id.")},
                     {"amount", Int("How many; 1 when left out.", 1)},
                     {"randomWeight", Int("Weight of the draw.", 0)}},
                    {"item", "randomWeight"});
  return Object("A loot box.",
                {{"id", Id("The loot box's id.")},
                 {"title", String("Display title.")},
                 {"description", String("Display description.")},
                 {"icon", Asset("Icon name.")},
                 {"requirementType",
                  Enum("The currency its packs cost.", LootBoxRequirementTypeNames())},
                 {"lootboxPacks", Array("The ways to open it, addressed by index.", pack, 1)},
                 {"lootboxRewards", Array("The possible contents.", reward, 1)}},
                {"id", "lootboxPacks", "lootboxRewards"});
}

// Packages are keyed by productId. There is no separate id member, and because unknown members are
// refused, writing one is an error.
J PackageSchema() {
  return Object("A purchasable package.",
                {{"productId", Id("The store product id; also the package's id.")},
                 {"title", String("Display title.")},
                 {"description", String("Display description.")},
                 {"icon", Asset("Icon name.")},
                 {"rewardSoftCurrency", Int("Soft currency given.", 0)},
                 {"rewardHardCurrency", Int("Hard currency given.", 0)},
                 {"rewardItems", Array("Items given.", Def("amount", "An item."))}},
                {"productId"});
}

// The one definition outside the game settings without an id of its own: profileName and
// mainCharacter are the required members, and both levels may be left out.
J FakePlayerSchema() {
  return Object("A computer-made helper player.",
                {{"profileName", String("The name shown.")},
                 {"level", Int("Player level.", 1, kHighestContentLevel)},
                 {"mainCharacter", Id("The character that joins the party.")},
                 {"mainCharacterLevel", Int("Its level.", 1, kHighestContentLevel)}},
                {"profileName", "mainCharacter"});
}

}  // namespace

// Assembles the whole document and returns it as text. An item is checked in two steps: kind has
// to be present and known, then the if clause picks the full shape. Equipment goes to the
// equipment shape and any other kind to the character shape. An item without kind passes the if
// clause, because a missing property satisfies it, but is still refused by required.
std::string ContentSchema() {
  // Deliberately has no additionalProperties here: this level lists only kind, so refusing unknown
  // members would reject every real item. The chosen branch does that check with its full member
  // list.
  J item = {{"type", "object"},
            {"description", "An item a player can own: a character or an equipment."},
            {"required", {"kind"}},
            {"properties", {{"kind", Enum("The item kind.", ItemKindNames())}}},
            {"if", {{"properties", {{"kind", {{"const", kEquipmentKind}}}}}}},
            {"then", {{"$ref", "#/$defs/equipment"}}},
            {"else", {{"$ref", "#/$defs/character"}}}};
  J environment = Object("A battle background.",
                         {{"id", Id("The environment's id.")},
                          {"environmentObjects", Array("Scenery templates.", Def("asset", "A scenery template."))},
                          {"backdrop", Def("asset", "The sky, far land and ground template behind the battle.")}},
                         {"id"});
  J schema = {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
              {"$id", "qelvar-content.schema.json"},
              {"title", "Qelvar content file"},
              {"description",
               "One file of content/data; every file may hold any of the sections, each an array of definitions "
               "(game is one object). Definitions refer to each other by id, across files."}};
  schema["type"] = "object";
  // Refuses unknown section names. As no section is required, a file may hold just one of them, or
  // even be an empty object.
  schema["additionalProperties"] = false;
  // A new section has to be entered here before content files may use it. The game member is a
  // single object; the others are arrays of definitions.
  schema["properties"] = {
      {"game", GameSchema()},
      {"tiers", Array("Item tiers.", TierSchema())},
      {"items", Array("Items a player can own.", item)},
      {"foes", Array("Characters met only in waves.", Def("foe", "A foe."))},
      {"skills", Array("Skills.", SkillsSchema())},
      {"attackAnimations", Array("Attack animations.", AttackAnimationSchema())},
      {"skillCastAnimations", Array("Skill cast animations.", CastAnimationSchema())},
      {"environments", Array("Battle backgrounds.", environment)},
      {"stages", Array("Stages.", StageSchema())},
      {"lootBoxes", Array("Loot boxes.", LootBoxSchema())},
      {"iapPackages", Array("Purchasable packages.", PackageSchema())},
      {"fakePlayers", Array("Computer-made helper players.", FakePlayerSchema())},
  };
  // Has to sit at the root, because the references built by Def start from there with #/$defs/.
  schema["$defs"] = Definitions();
  // Indented by two spaces and closed with a newline. Since member order is fixed by the code
  // above, the same name tables give the same text on every run.
  return schema.dump(2) + "\n";
}

}  // namespace qelvar::data
