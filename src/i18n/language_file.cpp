/*
 * Turns the JSON text of one language into a Language and back, and reports what is wrong with it.
 * Loading goes from a code to a path, to the file's text, to a SAX reader that collects texts and
 * issues side by side; failed() then decides whether the texts may be used. Faults refuse the
 * whole language, while notes let it through. The content check runs the same reader and goes on
 * to compare placeholders with the English texts when there was no fault.
 */
#include "i18n/language_file.h"

#include <set>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "i18n/default_locale.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/printable_text.h"

namespace qelvar::i18n {
namespace {

using json = nlohmann::json;

constexpr size_t kMaxCodeLength = 32;

// Walks the document once: keeps the order of the texts, sees duplicate keys
// (a DOM would keep only one of them) and names every fault by JSON pointer.
class LanguageReader : public nlohmann::json_sax<json> {
 public:
  explicit LanguageReader(std::string_view text) : text_(text) {}

  bool null() override { return Scalar(); }
  bool boolean(bool) override { return Scalar(); }
  bool number_integer(number_integer_t) override { return Scalar(); }
  bool number_unsigned(number_unsigned_t) override { return Scalar(); }
  bool number_float(number_float_t, const string_t&) override { return Scalar(); }
  bool binary(binary_t&) override { return Scalar(); }

  // A string counts as a text only directly inside the root object. Deeper ones are passed over in
  // silence, because the value that holds them has already been faulted.
  bool string(string_t& value) override {
    if (InRootObject()) {
      Text(std::move(value));
    } else if (depth_ == 0) {
      NotAnObject();
    }
    return true;
  }

  bool start_object(std::size_t) override {
    if (depth_ == 0) rootIsObject_ = true;
    return Open();
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0) NotAnObject();
    return Open();
  }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool key(string_t& value) override {
    if (InRootObject()) {
      key_ = std::move(value);
      hasKey_ = true;
    }
    return true;
  }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& error) override {
    // what() starts with the library's own tag; the rest names line and column and
    // quotes the bytes it stopped at, which need not be text.
    std::string_view what = error.what();
    if (auto tag = what.find("] "); tag != std::string_view::npos) what.remove_prefix(tag + 2);
    // Before the first root key there is nothing to point at, so the pointer stays empty.
    LanguageIssue issue{true, hasKey_ ? Pointer() : "", 1, 1, platform::core::PrintableText(what)};
    for (size_t i = 0; i + 1 < position && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++issue.line;
        issue.column = 1;
      } else {
        ++issue.column;
      }
    }
    failed_ = true;
    issues_.push_back(std::move(issue));
    return false;
  }

  bool failed() const { return failed_; }
  std::vector<LanguageData> Take() { return std::move(texts_); }
  const std::vector<LanguageIssue>& issues() const { return issues_; }

 private:
  bool InRootObject() const { return depth_ == 1 && rootIsObject_; }

  // Returns true even after a fault, so the parser reads on and one pass can report several
  // faults; only parse_error stops it.
  bool Scalar() {
    if (InRootObject()) {
      Fault(Pointer(), "the text is not a string");
    } else if (depth_ == 0) {
      NotAnObject();
    }
    return true;
  }

  // Faults a nested value once, at its root key, then goes deeper so that nothing inside counts as
  // a text: {"A":{"B":1}} gives a single issue, at /A.
  bool Open() {
    if (InRootObject()) Fault(Pointer(), "the text is not a string");
    ++depth_;
    return true;
  }

  bool Close() {
    --depth_;
    return true;
  }

  void Text(std::string value) {
    if (!seen_.insert(key_).second) {
      Note(Pointer(), "the key is given more than once: the first text is kept");
      return;
    }
    // The note does not drop the text: it still joins the list, and ChangeLanguage passes over
    // keys that the table lacks.
    if (DefaultLocale::Find(key_) == nullptr) Note(Pointer(), "no such text key: ignored");
    texts_.push_back({key_, std::move(value)});
  }

  void NotAnObject() { Fault("", "a language file holds one JSON object of text key to text"); }

  // key_ stays at the last root key while nested values are read. The library escapes "/" and "~",
  // so the key a/b gives /a~1b.
  std::string Pointer() const { return (json::json_pointer() / key_).to_string(); }

  void Fault(const std::string& pointer, const std::string& message) {
    failed_ = true;
    issues_.push_back({true, pointer, 0, 0, message});
  }

  void Note(const std::string& pointer, const std::string& message) {
    issues_.push_back({false, pointer, 0, 0, message});
  }

  std::string_view text_;
  int depth_ = 0;
  bool rootIsObject_ = false;
  bool hasKey_ = false;
  bool failed_ = false;
  std::string key_;
  std::set<std::string, std::less<>> seen_;
  std::vector<LanguageData> texts_;
  std::vector<LanguageIssue> issues_;
};

// The placeholders a pattern fills in, as written: "{0}", "{1}", "{2}".
std::set<std::string> Placeholders(std::string_view text) {
  // Being a set, it ignores order and repeats: "{0} of {1}" and "{1}: {0}, {0}" hold the same
  // placeholders.
  std::set<std::string> found;
  for (size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1)) {
    if (at + 2 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '2' && text[at + 2] == '}')
      found.insert(std::string(text.substr(at, 3)));
  }
  return found;
}

std::string Listed(const std::set<std::string>& placeholders) {
  if (placeholders.empty()) return "none";
  std::string out;
  for (const auto& p : placeholders) out += (out.empty() ? "" : ", ") + p;
  return out;
}

}  // namespace

std::optional<Language> ParseLanguage(std::string_view text, std::string_view source, std::string languageKey,
                                      std::vector<std::string>* messages) {
  LanguageReader reader(text);
  // The result of sax_parse is not needed: failed() covers broken JSON as well as the faults that
  // let the parse run on.
  json::sax_parse(text, &reader);
  if (messages != nullptr)
    for (const LanguageIssue& issue : reader.issues())
      messages->push_back(fmt::format("{} {}: {}", source, issue.pointer, issue.message));
  if (reader.failed()) return std::nullopt;
  return Language{std::move(languageKey), reader.Take()};
}

std::vector<LanguageIssue> CheckLanguageText(std::string_view text) {
  LanguageReader reader(text);
  json::sax_parse(text, &reader);
  std::vector<LanguageIssue> issues = reader.issues();
  if (reader.failed()) return issues;
  for (const LanguageData& data : reader.Take()) {
    const std::string* english = DefaultLocale::Find(data.key);
    // The reader has already noted the unknown key, and there is no English text to compare with.
    if (english == nullptr) continue;
    const auto wanted = Placeholders(*english);
    const auto given = Placeholders(data.value);
    if (given == wanted) continue;
    issues.push_back(
        {false, (json::json_pointer() / data.key).to_string(), 0, 0,
         "the text fills in " + Listed(given) + " where the English text fills in " + Listed(wanted)});
  }
  return issues;
}

std::string LanguageToJson(const Language& language) {
  // Starts as an object so that a language without texts is written as {} and not null. The
  // ordered type keeps the order of dataList, where the default json type would sort the keys.
  nlohmann::ordered_json texts = nlohmann::ordered_json::object();
  for (const auto& data : language.dataList) {
    if (!texts.contains(data.key)) texts[data.key] = data.value;
  }
  return texts.dump(2) + "\n";
}

std::optional<Language> ReadLanguageFile(const std::filesystem::path& path, std::string languageKey) {
  const std::string source = path.generic_string();
  std::string error;
  const std::optional<std::string> text = platform::core::ReadTextFile(path, &error);
  if (!text) {
    platform::core::LogWarning(fmt::format("{} : {}", source, error));
    return std::nullopt;
  }
  std::vector<std::string> messages;
  auto language = ParseLanguage(*text, source, std::move(languageKey), &messages);
  // Logged whether or not a language came out, so a refused file leaves its reasons in the log.
  for (const auto& message : messages) platform::core::LogWarning(message);
  return language;
}

// Compares character ranges directly, so the answer does not hang on the process's locale. pt-BR
// passes; an empty code, one of 33 characters or one with a dot or slash does not.
bool IsLanguageCode(std::string_view code) {
  if (code.empty() || code.size() > kMaxCodeLength) return false;
  for (const char c : code) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!plain) return false;
  }
  return true;
}

std::optional<Language> LoadLanguage(const std::filesystem::path& languagesDir, std::string_view code) {
  if (!IsLanguageCode(code)) {
    platform::core::LogWarning(fmt::format("\"{}\" is not a language code: no language loaded", code));
    return std::nullopt;
  }
  return ReadLanguageFile(languagesDir / fmt::format("{}.json", code), std::string(code));
}

}  // namespace qelvar::i18n
