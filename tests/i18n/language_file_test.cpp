/*
 * Covers the way of a language file from JSON text to a usable Language. ParseLanguage turns text
 * into a Language or refuses it, and collects messages that name the file and a JSON pointer;
 * LanguageToJson goes the other way. CheckLanguageText gives its findings as issues with pointer,
 * line and column, and LoadLanguage finds the file by language code and logs what is wrong. Tests
 * that start a LanguageManager build on I18nTest, because starting one changes static texts that
 * other tests read.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "i18n/default_locale.h"
#include "i18n/language_file.h"
#include "i18n/language_manager.h"
#include "i18n_fixture.h"
#include "platform/core/log.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace qelvar::i18n {
namespace {

namespace fs = std::filesystem;
using platform::core::LogCapture;
using platform::core::LogLevel;
using testing::I18nTest;

TEST(I18nLanguageFile, ReadsTextsInOrder) {
  std::vector<std::string> messages;
  auto language = ParseLanguage(R"({"TEXT_TITLE_PRICE": "Prix", "TEXT_TITLE_LEVEL": "Niveau"})", "fr.json",
                                "fr", &messages);
  ASSERT_TRUE(language);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(language->languageKey, "fr");
  ASSERT_EQ(language->dataList.size(), 2u);
  // The file's order must survive: a JSON object sorted by key would put TEXT_TITLE_LEVEL first.
  EXPECT_EQ(language->dataList[0].key, "TEXT_TITLE_PRICE");
  EXPECT_EQ(language->dataList[1].value, "Niveau");
}

TEST(I18nLanguageFile, AByteOrderMarkIsAllowed) {
  std::vector<std::string> messages;
  // The three leading bytes are the UTF-8 byte order mark, which some editors write. It is skipped
  // without a message.
  auto language = ParseLanguage("\xEF\xBB\xBF{\"TEXT_TITLE_LEVEL\": \"Stufe\"}", "de.json", "de", &messages);
  ASSERT_TRUE(language);
  EXPECT_TRUE(messages.empty());
}

TEST(I18nLanguageFile, DuplicateAndUnknownKeysAreNotedNotFatal) {
  std::vector<std::string> messages;
  auto language = ParseLanguage(R"({"TEXT_TITLE_LEVEL": "Un", "TEXT_TITLE_LEVEL": "Deux", "TEXT_X/Y~": "?"})",
                                "fr.json", "fr", &messages);
  ASSERT_TRUE(language);
  ASSERT_EQ(language->dataList.size(), 2u);
  EXPECT_EQ(language->dataList[0].value, "Un");
  // Messages alone do not mean failure, so a caller has to test the returned value. In a JSON
  // pointer "/" is written "~1" and "~" is written "~0", which turns TEXT_X/Y~ into TEXT_X~1Y~0.
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "fr.json /TEXT_TITLE_LEVEL: the key is given more than once: the first text is kept",
                "fr.json /TEXT_X~1Y~0: no such text key: ignored"}));
}

TEST(I18nLanguageFile, WrittenTextReadsBackTheSame) {
  Language language{"xx", {{"TEXT_TITLE_PRICE", "Quote \" and \\ and \u00fc"}, {"TEXT_TITLE_LEVEL", "L"}}};
  // The writer must drop this second entry. If it wrote the key twice, reading back would note a
  // duplicate and the messages would not be empty.
  language.dataList.push_back({"TEXT_TITLE_PRICE", "second"});
  std::vector<std::string> messages;
  auto back = ParseLanguage(LanguageToJson(language), "xx.json", "xx", &messages);
  ASSERT_TRUE(back);
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(back->dataList.size(), 2u);
  EXPECT_EQ(back->dataList[0].key, "TEXT_TITLE_PRICE");
  EXPECT_EQ(back->dataList[0].value, language.dataList[0].value);
  EXPECT_EQ(back->dataList[1].key, "TEXT_TITLE_LEVEL");
}

struct MalformedCase {
  const char* what;
  const char* text;
  std::string message;
};

class I18nMalformedFile : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(I18nMalformedFile, IsRefusedAndNamedByPointer) {
  const auto& c = GetParam();
  std::vector<std::string> messages;
  EXPECT_FALSE(ParseLanguage(c.text, "xx.json", "xx", &messages)) << c.what;
  ASSERT_EQ(messages.size(), 1u) << c.what;
  EXPECT_EQ(messages.front(), c.message) << c.what;
}

// For a syntax error the pointer names the last key read, not the place of the error: the missing
// comma is noticed at TEXT_TITLE_PRICE but reported under TEXT_TITLE_LEVEL. The column is where
// the offending token ends: two spaces and 18 characters of quoted key give 20. In the Latin-1 row
// it is the byte \xfc, the 25th of the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, I18nMalformedFile,
    ::testing::Values(
        MalformedCase{"a number as text", R"({"TEXT_TITLE_LEVEL": "Ok", "TEXT_TITLE_PRICE": 3})",
                      "xx.json /TEXT_TITLE_PRICE: the text is not a string"},
        MalformedCase{"an object as text", R"({"TEXT_TITLE_LEVEL": {"a": "b"}})",
                      "xx.json /TEXT_TITLE_LEVEL: the text is not a string"},
        MalformedCase{"null as text", R"({"TEXT_TITLE_LEVEL": null})",
                      "xx.json /TEXT_TITLE_LEVEL: the text is not a string"},
        MalformedCase{"an array at the root", R"(["TEXT_TITLE_LEVEL", 3, {"a": 1}])",
                      "xx.json : a language file holds one JSON object of text key to text"},
        MalformedCase{"a string at the root", R"("Level")",
                      "xx.json : a language file holds one JSON object of text key to text"},
        MalformedCase{
            "a missing comma", "{\n  \"TEXT_TITLE_LEVEL\": \"A\"\n  \"TEXT_TITLE_PRICE\": \"B\"\n}",
            "xx.json /TEXT_TITLE_LEVEL: parse error at line 3, column 20: syntax error while parsing "
            "object - unexpected string literal; expected '}'"},
        MalformedCase{
            "a file saved as Latin-1", "{\"TEXT_TITLE_LEVEL\": \"Gr\xfc\xdf\"}",
            "xx.json /TEXT_TITLE_LEVEL: parse error at line 1, column 25: syntax error while parsing "
            "value - invalid string: ill-formed UTF-8 byte; last read: '\"Gr\\xFC'"},
        MalformedCase{"an empty file", "",
                      "xx.json : parse error at line 1, column 1: syntax error while parsing value - "
                      "unexpected end of input; expected '[', '{', or a literal"}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "a missing
      // comma" becomes "a_missing_comma". Two rows must not end up with the same name. The cast is
      // needed because isalnum is undefined for negative char values.
      std::string name = info.param.what;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// A wrong value does not stop the reading, so a translator sees both faults at once. A syntax
// error does stop it.
TEST(I18nLanguageFile, EveryFaultOfAFileIsReported) {
  std::vector<std::string> messages;
  EXPECT_FALSE(
      ParseLanguage(R"({"TEXT_TITLE_LEVEL": 1, "TEXT_TITLE_PRICE": true})", "xx.json", "xx", &messages));
  EXPECT_EQ(messages.size(), 2u);
}

TEST(I18nLanguageFile, ACheckNamesPlaceholdersThatDifferFromTheEnglishText) {
  // English: FORMAT_FORMAT_ATTRIBUTE "{0}: {1}{2}", FORMAT_FORMAT_INFO "{0}{1}".
  const auto issues = CheckLanguageText(R"({
    "FORMAT_FORMAT_ATTRIBUTE": "{1} = {0}{2}",
    "FORMAT_FORMAT_INFO": "{0}",
    "TEXT_TITLE_LEVEL": "Stufe {3}",
    "TEXT_TITLE_PRICE": "{0} Preis",
    "TEXT_NO_SUCH": "?"
  })");
  std::vector<std::string> said;
  for (const LanguageIssue& issue : issues) {
    // Unknown keys and differing placeholders are remarks, not faults, unlike the syntax error in
    // the next test.
    EXPECT_FALSE(issue.fault) << issue.message;
    said.push_back(issue.pointer + ": " + issue.message);
  }
  // The sets of placeholders are compared: "{1} = {0}{2}" uses the same three as the English text
  // and is not mentioned. The unknown key is reported first although it stands last in the JSON.
  EXPECT_EQ(said, (std::vector<std::string>{
                      "/TEXT_NO_SUCH: no such text key: ignored",
                      "/FORMAT_FORMAT_INFO: the text fills in {0} where the English text fills in {0}, {1}",
                      "/TEXT_TITLE_PRICE: the text fills in {0} where the English text fills in none",
                  }))
      << "the order of the placeholders is free, and {3} is no placeholder";
}

TEST(I18nLanguageFile, ACheckTellsWhereAMalformedFileStops) {
  // The same text as the "a missing comma" row above; here the position comes as numbers instead
  // of inside the message.
  const auto issues = CheckLanguageText("{\n  \"TEXT_TITLE_LEVEL\": \"A\"\n  \"TEXT_TITLE_PRICE\": \"B\"\n}");
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_TRUE(issues[0].fault);
  EXPECT_EQ(issues[0].line, 3);
  EXPECT_EQ(issues[0].column, 20);
}

TEST(I18nLanguageFile, CodesCannotNameAnotherPath) {
  for (const char* code : {"de", "pt-BR", "zh_Hant"}) EXPECT_TRUE(IsLanguageCode(code)) << code;
  // The code becomes part of a file name, "de" giving de.json, so separators and dots are refused.
  // The last entry guards against a check that overlooks a trailing line break.
  for (const char* code : {"", "../de", "de/x", ".", "de.json", "de\n"})
    EXPECT_FALSE(IsLanguageCode(code)) << code;
  LogCapture capture({.silenceStderr = true});
  EXPECT_FALSE(LoadLanguage(QELVAR_CONTENT_DIR "/languages", "../data/items"));
  // The wording matters: it shows that the code itself was refused, not that a file was looked for
  // and not found.
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "is not a language code"));
}

class I18nLanguageFiles : public I18nTest {
 protected:
  void Write(const std::string& name, const std::string& text) { support::WriteFile(folder_ / name, text); }
  support::TempFolder folder_{"i18n"};
  // Refers into folder_ and must stay declared after it, since members are initialised in the
  // order of declaration.
  const fs::path& dir_ = folder_.path();
};

TEST_F(I18nLanguageFiles, AMalformedFileIsLoggedAndLeavesTheDefaults) {
  Write("xx.json", R"({"TEXT_TITLE_LEVEL": "Stufe", "TEXT_TITLE_PRICE": 12})");
  LogCapture capture({.silenceStderr = true});
  // One bad value refuses the whole file, so the valid "Stufe" is not used either.
  auto language = LoadLanguage(dir_, "xx");
  EXPECT_FALSE(language);
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "xx.json /TEXT_TITLE_PRICE: the text is not a string"));

  LanguageManager manager;
  if (language) manager.languageList.push_back(*language);
  // No language with this key is in the list, so Start leaves the English texts in place.
  manager.defaultLanguageKey = "xx";
  manager.Start();
  EXPECT_EQ(LanguageManager::GetText("TEXT_TITLE_LEVEL"), "Level");
}

TEST_F(I18nLanguageFiles, AMissingFileIsLogged) {
  LogCapture capture({.silenceStderr = true});
  EXPECT_FALSE(LoadLanguage(dir_, "none"));
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "none.json"));
}

TEST_F(I18nTest, ShippedGermanLoadsCleanAndFallsBackToEnglish) {
  LogCapture capture({.silenceStderr = true});
  auto german = LoadLanguage(QELVAR_CONTENT_DIR "/languages", "de");
  ASSERT_TRUE(german);
  // GoogleTest evaluates the streamed part only when the check fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(capture.Lines().empty()) << capture.Lines().front().text;
  EXPECT_GE(german->dataList.size(), 24u);
  EXPECT_LT(german->dataList.size(), DefaultLocale::Texts().size()) << "some keys are left to the fallback";

  StartWith({*german}, "de");
  EXPECT_EQ(LanguageManager::GetText("TEXT_TITLE_LEVEL"), "Stufe");
  EXPECT_EQ(LanguageManager::GetText("TEXT_TITLE_ATTRIBUTE_HP_RATE"), "Hp Rate");
  // Only the title is translated. Digit groups follow the number locale, so the comma stays with
  // German texts.
  EXPECT_EQ(LanguageManager::FormatAttribute("TEXT_TITLE_ATTRIBUTE_HP", 1200, 150), "LP: 1,200+150");
}

}  // namespace
}  // namespace qelvar::i18n
