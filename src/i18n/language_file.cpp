#include "i18n/language_file.h"

#include <set>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "i18n/default_locale.h"
#include "platform/core/files.h"
#include "platform/core/log.h"

namespace qelvar::i18n {
namespace {

using json = nlohmann::json;

constexpr size_t kMaxCodeLength = 32;

// Walks the document once: keeps the order of the texts, sees duplicate keys
// (a DOM would keep only one of them) and names every fault by JSON pointer.
class LanguageReader : public nlohmann::json_sax<json> {
 public:
  LanguageReader(std::string_view source, std::vector<std::string>* messages)
      : source_(source), messages_(messages) {}

  bool null() override { return Scalar(); }
  bool boolean(bool) override { return Scalar(); }
  bool number_integer(number_integer_t) override { return Scalar(); }
  bool number_unsigned(number_unsigned_t) override { return Scalar(); }
  bool number_float(number_float_t, const string_t&) override { return Scalar(); }
  bool binary(binary_t&) override { return Scalar(); }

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

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    // what() starts with the library's own tag; the rest names line and column.
    std::string_view what = error.what();
    if (auto tag = what.find("] "); tag != std::string_view::npos) what.remove_prefix(tag + 2);
    Fault(hasKey_ ? Pointer() : "", std::string(what));
    return false;
  }

  bool failed() const { return failed_; }
  std::vector<LanguageData> Take() { return std::move(texts_); }

 private:
  bool InRootObject() const { return depth_ == 1 && rootIsObject_; }

  bool Scalar() {
    if (InRootObject()) {
      Fault(Pointer(), "the text is not a string");
    } else if (depth_ == 0) {
      NotAnObject();
    }
    return true;
  }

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
    if (DefaultLocale::Find(key_) == nullptr) Note(Pointer(), "no such text key: ignored");
    texts_.push_back({key_, std::move(value)});
  }

  void NotAnObject() { Fault("", "a language file holds one JSON object of text key to text"); }

  std::string Pointer() const { return (json::json_pointer() / key_).to_string(); }

  void Fault(const std::string& pointer, const std::string& message) {
    failed_ = true;
    Note(pointer, message);
  }

  void Note(const std::string& pointer, const std::string& message) {
    if (messages_ != nullptr) messages_->push_back(fmt::format("{} {}: {}", source_, pointer, message));
  }

  std::string_view source_;
  std::vector<std::string>* messages_;
  int depth_ = 0;
  bool rootIsObject_ = false;
  bool hasKey_ = false;
  bool failed_ = false;
  std::string key_;
  std::set<std::string, std::less<>> seen_;
  std::vector<LanguageData> texts_;
};

}  // namespace

std::optional<Language> ParseLanguage(std::string_view text, std::string_view source, std::string languageKey,
                                      std::vector<std::string>* messages) {
  LanguageReader reader(source, messages);
  json::sax_parse(text, &reader);
  if (reader.failed()) return std::nullopt;
  return Language{std::move(languageKey), reader.Take()};
}

std::string LanguageToJson(const Language& language) {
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
  for (const auto& message : messages) platform::core::LogWarning(message);
  return language;
}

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
