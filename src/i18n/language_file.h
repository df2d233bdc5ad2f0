#pragma once
// Languages stored as files: one JSON object of text key to text, <code>.json.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/language.h"

namespace qelvar::i18n {

// Reads text as language languageKey. Each problem goes to messages as
// "SOURCE JSON-POINTER: message". A fault (bad JSON, a text that is not a string)
// gives no language; a key given twice keeps its first text.
std::optional<Language> ParseLanguage(std::string_view text, std::string_view source, std::string languageKey,
                                      std::vector<std::string>* messages);

struct LanguageIssue {
  bool fault = false;   // the game refuses the whole file
  std::string pointer;  // JSON pointer of the text; empty for the whole file
  int line = 0;         // for malformed JSON: where the parser stopped
  int column = 0;
  std::string message;
};

// What a content check says about a language file's text: the faults that make
// the game refuse it, keys it does not know or gives twice, and texts whose
// placeholders {0}..{2} differ from those of the English text.
std::vector<LanguageIssue> CheckLanguageText(std::string_view text);

// The file text of a language, its texts in order (for a key given twice, the first).
std::string LanguageToJson(const Language& language);

// Reads one language file and logs its problems as warnings.
std::optional<Language> ReadLanguageFile(const std::filesystem::path& path, std::string languageKey);

// Reads <languagesDir>/<code>.json as language <code>. A code is letters, digits,
// '-' and '_' only, so that it can never name a file elsewhere.
std::optional<Language> LoadLanguage(const std::filesystem::path& languagesDir, std::string_view code);

bool IsLanguageCode(std::string_view code);

}  // namespace qelvar::i18n
