/*
 * Checks which documents a condition selects: how text is folded, how numbers compare, how tests
 * combine, and which conditions are refused. InsertBoth fills a pair of collections with the same
 * documents and FindBoth asks both, so a stale or missing index entry shows up as a disagreement
 * even where no expected list is written out. NormalizeText is tested by itself as well, since a
 * text test matches when the two normalized forms are equal. The last test drives the pair with
 * seeded random writes.
 */
#include "platform/docdb/condition.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "document_ids.h"
#include "numbered.h"
#include "platform/docdb/database.h"
#include "platform/docdb/text_normalize.h"
#include "support/temp_folder.h"

namespace qelvar::platform::docdb {
namespace {

using nlohmann::json;
using support::TempFolder;
using testing::Numbered;

// Every condition runs on a collection with a text index on "Name" and on one without:
// the answers must be the same.
class DocdbConditionTest : public ::testing::Test {
 protected:
  // The index is declared while the collection is still empty; declaring it over stored documents
  // has its own test. A failed ASSERT here keeps the test body from running on unopened handles.
  void SetUp() override {
    auto opened = Database::Open(folder_ / "store.db");
    ASSERT_TRUE(opened.ok()) << opened.status.message;
    db_ = opened.value;
    indexed_ = db_.GetCollection("indexed");
    plain_ = db_.GetCollection("plain");
    ASSERT_TRUE(indexed_.EnsureTextIndex("Name"));
  }

  // Writes the documents to both collections in one transaction, so a refused insert rolls back
  // both and the pair stays equal. A failed ASSERT leaves only this helper; the calling test goes
  // on.
  void InsertBoth(const std::vector<json>& documents) {
    ASSERT_TRUE(db_.Write([&](WriteTransaction& txn) {
      for (const auto& document : documents) {
        if (Status s = txn.Insert(indexed_, document); !s) return s;
        if (Status s = txn.Insert(plain_, document); !s) return s;
      }
      return Status::Ok();
    }));
  }

  // Returns the ids found through the index, after comparing them, order included, with those of
  // the scan. Exists must also agree with Find in each collection: true exactly when the result is
  // not empty. The checks are EXPECTs because an ASSERT cannot be used in a function that returns
  // a value.
  std::vector<std::string> FindBoth(const Condition& condition, const std::string& what) {
    auto viaIndex = indexed_.Find(condition);
    auto viaScan = plain_.Find(condition);
    EXPECT_TRUE(viaIndex.ok()) << what << ": " << viaIndex.status.message;
    EXPECT_EQ(Ids(viaIndex.value), Ids(viaScan.value)) << what << ": index and scan disagree";
    EXPECT_TRUE(db_.Read([&](ReadTransaction& txn) {
      for (const Collection& c : {indexed_, plain_}) {
        EXPECT_EQ(txn.Exists(c, condition).value, !viaIndex.value.empty()) << what << " in " << c.Name();
      }
      return Status::Ok();
    }));
    return Ids(viaIndex.value);
  }

  // Members are destroyed in reverse order, so the collections and the database let go of the file
  // before the folder object goes.
  TempFolder folder_;
  Database db_;
  Collection indexed_, plain_;
};

// `matches` is the expected answer for the lookup and also for comparing the normalized forms of
// `stored` and `asked`.
struct TextCase {
  const char* what;
  const char* stored;
  const char* asked;
  bool matches;
};

TEST_F(DocdbConditionTest, TextEqualityIgnoresCaseAccentsAndSurroundingSpace) {
  const TextCase cases[] = {
      {.what = "same text", .stored = "Hero", .asked = "Hero", .matches = true},
      {.what = "letter case", .stored = "Hero", .asked = "hERO", .matches = true},
      {.what = "accents", .stored = "Élodie", .asked = "elodie", .matches = true},
      {.what = "accents on the asked side", .stored = "Zoe", .asked = "Zoë", .matches = true},
      {.what = "compatibility forms", .stored = "ﬁre", .asked = "fire", .matches = true},
      {.what = "sharp s folds to ss", .stored = "Straße", .asked = "STRASSE", .matches = true},
      {.what = "surrounding spaces and tabs", .stored = "  Hero\t", .asked = "hero", .matches = true},
      {.what = "no-break and ideographic spaces",
       .stored = "\u00a0Hero\u3000",
       .asked = "hero",
       .matches = true},
      {.what = "inner spaces count", .stored = "Big Hero", .asked = "BigHero", .matches = false},
      {.what = "other letters differ", .stored = "Hero", .asked = "Heron", .matches = false},
      {.what = "a prefix is not equal", .stored = "Heroine", .asked = "Hero", .matches = false},
  };
  std::vector<json> documents;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    documents.push_back({{"Id", std::to_string(i)}, {"Name", cases[i].stored}});
  InsertBoth(documents);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    auto ids = FindBoth(Condition::Where("Name", c.asked), c.what);
    // The rows are stored together, with the row number as Id, so a query may also find other
    // rows: "hero" finds 0, 1, 6, 7 and 9. Only the row's own Id is looked for.
    bool found = std::find(ids.begin(), ids.end(), std::to_string(i)) != ids.end();
    EXPECT_EQ(found, c.matches) << c.what;
    // Checking the normalized forms directly tells an error in the folding from an error in the
    // lookup.
    EXPECT_EQ(NormalizeText(c.stored) == NormalizeText(c.asked), c.matches) << c.what;
  }
}

// ASCII text takes a short way to its form. Beside an "e" it must give what the
// full Unicode way gives beside an "é" (which normalizes to "e"), for every byte.
TEST(NormalizeText, AsciiTakesTheFormOfTheFullWay) {
  // The byte is tried alone, at both ends and between letters, because white space is trimmed at
  // the ends but counts inside. For a space, " e" and " é" must both give "e".
  for (int byte = 0; byte < 0x80; ++byte) {
    const std::string c(1, static_cast<char>(byte));
    for (const std::string& text : {c, c + "Hero" + c, "A" + c + "z"}) {
      EXPECT_EQ(NormalizeText(text + "e"), NormalizeText(text + "\u00e9")) << "byte " << byte << " before";
      EXPECT_EQ(NormalizeText("e" + text), NormalizeText("\u00e9" + text)) << "byte " << byte << " after";
    }
  }
  // The two helpers must agree with the form NormalizeText builds. The added "x" makes a text that
  // differs only at its end, so comparing just the common beginning would not pass.
  for (const std::string text : {" Hero ", "hERO\t", "  ", "", "\u00c9lodie ", "\u00a0"}) {
    const std::string form = NormalizeText(text);
    EXPECT_TRUE(NormalizedEquals(text, form)) << text;
    EXPECT_FALSE(NormalizedEquals(text, form + "x")) << text;
    EXPECT_EQ(NormalizesToEmpty(text), form.empty()) << text;
  }
}

TEST_F(DocdbConditionTest, EmptyTextCountsAsAbsent) {
  // "mark only" holds a lone combining accent, which folding removes, so nothing is left of it.
  // The number 0 is a value and must not be counted as absent.
  InsertBoth({{{"Id", "missing"}},
              {{"Id", "null"}, {"Name", nullptr}},
              {{"Id", "empty"}, {"Name", ""}},
              {{"Id", "blank"}, {"Name", "  \t"}},
              {{"Id", "mark only"}, {"Name", "\u0301"}},
              {{"Id", "number"}, {"Name", 0}},
              {{"Id", "set"}, {"Name", "x"}}});
  const std::vector<std::string> absent{"missing", "null", "empty", "blank", "mark only"};
  EXPECT_EQ(FindBoth(Condition::Where("Name", ""), "empty text"), absent);
  EXPECT_EQ(FindBoth(Condition::Where("Name", " "), "blank text"), absent);
  EXPECT_EQ(FindBoth(Condition::Where("Name", nullptr), "null"), absent);
  EXPECT_EQ(FindBoth(Condition::Where("Name", "X"), "set"), std::vector<std::string>{"set"});
}

TEST_F(DocdbConditionTest, NumbersCompareByValueAndTypesDoNotMix) {
  // 2^63 is one more than int64_t can hold. Read as a signed number it would turn negative and
  // wrongly pass a less-than test.
  InsertBoth({{{"Id", "int"}, {"Name", "n"}, {"Amount", 5}},
              {{"Id", "float"}, {"Name", "n"}, {"Amount", 5.0}},
              {{"Id", "big"}, {"Name", "n"}, {"Amount", std::uint64_t{1} << 63}},
              {{"Id", "text"}, {"Name", "n"}, {"Amount", "5"}},
              {{"Id", "bool"}, {"Name", "n"}, {"Amount", true}},
              {{"Id", "negative"}, {"Name", "n"}, {"Amount", -3}},
              {{"Id", "none"}, {"Name", "n"}}});
  EXPECT_EQ(FindBoth(Condition::Where("Amount", 5), "int"), (std::vector<std::string>{"int", "float"}));
  EXPECT_EQ(FindBoth(Condition::Where("Amount", 5.0), "double"), (std::vector<std::string>{"int", "float"}));
  EXPECT_EQ(FindBoth(Condition::Where("Amount", std::uint64_t{1} << 63), "uint64"),
            std::vector<std::string>{"big"});
  EXPECT_EQ(FindBoth(Condition::Where("Amount", "5"), "text five"), std::vector<std::string>{"text"});
  EXPECT_EQ(FindBoth(Condition::Where("Amount", true), "bool"), std::vector<std::string>{"bool"});
  // Only -3 qualifies: 5 is not below 5, and the text, the boolean and the missing Amount are not
  // numbers, so they never pass a less-than.
  EXPECT_EQ(FindBoth(Condition::Where("Name", "n").Less("Amount", 5), "less than 5"),
            std::vector<std::string>{"negative"});
  // The bound must keep its fraction: cut down to 5, it would lose both documents that hold five.
  EXPECT_EQ(FindBoth(Condition().Less("Amount", 5.5), "less than 5.5"),
            (std::vector<std::string>{"int", "float", "negative"}));
  EXPECT_EQ(FindBoth(Condition().Less("Amount", -3), "nothing below the least"), std::vector<std::string>{});
}

TEST_F(DocdbConditionTest, ConjunctionsNeedEveryTest) {
  InsertBoth({{{"Id", "a"}, {"Name", "p1"}, {"DataId", "sword"}, {"Amount", 3}},
              {{"Id", "b"}, {"Name", "p1"}, {"DataId", "sword"}, {"Amount", 99}},
              {{"Id", "c"}, {"Name", "p1"}, {"DataId", "shield"}, {"Amount", 1}},
              {{"Id", "d"}, {"Name", "p2"}, {"DataId", "sword"}, {"Amount", 1}},
              {{"Id", "e"}, {"Name", "p1"}, {"DataId", "sword"}, {"Amount", 98}}});
  // The documents b, c and d each fail exactly one of the three tests: b has 99, which is not
  // below 99, c has another DataId and d another Name. With 98, e sits just under the bound.
  auto nonFull = Condition::Where("DataId", "sword").Equal("Name", "p1").Less("Amount", 99);
  EXPECT_EQ(FindBoth(nonFull, "non-full stacks"), (std::vector<std::string>{"a", "e"}));
  // Both a and e match, and FindOne must give the one inserted first.
  EXPECT_EQ(indexed_.FindOne(nonFull).value.value().at("Id"), "a");
  EXPECT_EQ(FindBoth(Condition(), "no tests"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST_F(DocdbConditionTest, MalformedConditionsAreRefused) {
  InsertBoth({{{"Id", "a"}, {"Amount", 1}}});
  struct Case {
    const char* what;
    Condition condition;
  };
  const Case cases[] = {
      {"two less-thans", Condition().Less("Amount", 5).Less("Exp", 3)},
      {"less-than on text", Condition().Less("Amount", "5")},
      {"less-than on null", Condition().Less("Amount", nullptr)},
      {"empty field name", Condition::Where("", 1)},
  };
  // DeleteWhere matters most here: a malformed condition taken as one without tests would match
  // the whole collection and empty it. The count after the loop shows that the document is still
  // there. A second less-than is refused even on another field.
  for (const auto& c : cases) {
    EXPECT_EQ(indexed_.Find(c.condition).status.code, ErrorCode::InvalidArgument) << c.what;
    EXPECT_EQ(indexed_.DeleteWhere(c.condition).status.code, ErrorCode::InvalidArgument) << c.what;
  }
  EXPECT_EQ(indexed_.Find({}).value.size(), 1u);
}

TEST_F(DocdbConditionTest, LongTextIsFoundThroughTheIndex) {
  // The two names share their first 450 characters, so an index key cut to a beginning of the text
  // could not tell them apart; the whole text has to decide. Asking with capitals and a plain E
  // also requires the long text to be normalized.
  const std::string longName = std::string(450, 'a') + "é";
  InsertBoth(
      {{{"Id", "long"}, {"Name", longName}}, {{"Id", "sibling"}, {"Name", std::string(450, 'a') + "b"}}});
  EXPECT_EQ(FindBoth(Condition::Where("Name", std::string(450, 'A') + "E"), "long"),
            std::vector<std::string>{"long"});
}

TEST_F(DocdbConditionTest, AnIndexDeclaredLaterCoversTheDocumentsAlreadyStored) {
  InsertBoth({{{"Id", "a"}, {"Name", "Ann"}},
              {{"Id", "b"}, {"Name", "Bob"}},
              {{"Id", "c"}, {"Name", " ANN"}},
              {{"Id", "d"}}});
  // From here on plain_ has an index too and is asked directly. The later update changes plain_
  // alone, so FindBoth would report a disagreement.
  ASSERT_TRUE(plain_.EnsureTextIndex("Name"));
  ASSERT_TRUE(plain_.EnsureTextIndex("Name")) << "declaring it again changes nothing";
  EXPECT_EQ(Ids(plain_.Find(Condition::Where("Name", "ann")).value), (std::vector<std::string>{"a", "c"}));
  // d has no Name field, yet the empty text must find it, so building the index may not pass over
  // documents that lack the field.
  EXPECT_EQ(Ids(plain_.Find(Condition::Where("Name", "")).value), std::vector<std::string>{"d"});
  ASSERT_TRUE(plain_.Update({{"Id", "a"}, {"Name", "Bob"}}).value);
  EXPECT_EQ(Ids(plain_.Find(Condition::Where("Name", "bob")).value), (std::vector<std::string>{"a", "b"}));
}

// A seeded run of random writes on both collections, with the answers compared after
// each: the index must follow every insert, update, delete and deletion by condition.
TEST_F(DocdbConditionTest, TheIndexFollowsRandomWrites) {
  const unsigned seed = 20261223;
  SCOPED_TRACE(Numbered("seed ", seed));
  std::mt19937 random(seed);
  // The seven spellings fold to four forms: "ann", "bob", "cy" and empty. Updates therefore often
  // change the stored text while its form stays the same.
  const std::vector<std::string> names{"Ann", "ann ", "Bob", "BÖB", "", "  ", "Cy"};
  // The distribution includes both ends, hence n - 1. n must be at least 1, since 0 - 1 would wrap
  // to a huge bound.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  auto randomDocument = [&](const std::string& id) {
    json document{{"Id", id}, {"Amount", static_cast<int>(pick(5))}};
    if (pick(5) != 0) document["Name"] = names[pick(names.size())];
    return document;
  };
  for (int step = 0; step < 300; ++step) {
    // With 20 ids over 300 steps, inserts often meet a taken Id, and updates and deletes meet both
    // present and missing ones.
    const std::string id = Numbered("d", pick(20));
    const int kind = static_cast<int>(pick(4));
    ASSERT_TRUE(db_.Write([&](WriteTransaction& txn) {
      // Built once before the loop, so both collections get the same document; drawing it inside
      // would make them drift apart.
      json document = randomDocument(id);
      for (const Collection& c : {indexed_, plain_}) {
        if (kind == 0) {
          Status s = txn.Insert(c, document);
          // A taken Id is expected and changes nothing, in both collections alike. Any other
          // failure ends the step.
          if (!s && s.code != ErrorCode::DuplicateId) return s;
        } else if (kind == 1) {
          if (auto r = txn.Update(c, document); !r) return r.status;
        } else if (kind == 2) {
          if (auto r = txn.Delete(c, id); !r) return r.status;
        } else {
          // A document without a Name gives "" here, which selects those with an absent or blank
          // name. The bound of 2 takes only Amounts 0 and 1 of the possible 0 to 4, so some
          // matching names survive.
          if (auto r =
                  txn.DeleteWhere(c, Condition::Where("Name", document.value("Name", "")).Less("Amount", 2));
              !r) {
            return r.status;
          }
        }
      }
      return Status::Ok();
    })) << "step "
        << step;
    for (const auto& name : names)
      FindBoth(Condition::Where("Name", name), Numbered("step ", step) + " " + name);
  }
}

}  // namespace
}  // namespace qelvar::platform::docdb
