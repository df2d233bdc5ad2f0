// The document store's conditions and its text normalisation. The input is lines:
// a line starting with '{' is a document, inserted into two collections, one
// with a text index on every field the condition names and one without; any other
// line "FIELD=VALUE" or "FIELD<VALUE" (VALUE a JSON scalar) is a test of the
// condition. Index and scan must find the same documents, and the normalisation's
// quick forms must agree with the form it makes.

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "platform/docdb/database.h"
#include "platform/docdb/text_normalize.h"

using namespace qelvar;
using namespace qelvar::platform::docdb;
using nlohmann::json;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLogs();
  return 0;
}

namespace {

std::optional<Value> ValueOf(const json& scalar) {
  switch (scalar.type()) {
    case json::value_t::null:
      return Value(nullptr);
    case json::value_t::boolean:
      return Value(scalar.get<bool>());
    case json::value_t::number_integer:
      return Value(scalar.get<int64_t>());
    case json::value_t::number_unsigned:
      return Value(scalar.get<uint64_t>());
    case json::value_t::number_float:
      return Value(scalar.get<double>());
    case json::value_t::string:
      return Value(scalar.get<std::string>());
    default:
      return std::nullopt;
  }
}

void CheckNormalization(std::string_view text) {
  const std::string form = NormalizeText(text);
  fuzz::Expect(NormalizedEquals(text, form), "a text equals its own normalized form");
  fuzz::Expect(NormalizesToEmpty(text) == form.empty(), "the empty test agrees with the form");
}

std::vector<std::string> Ids(const Result<std::vector<Document>>& found) {
  std::vector<std::string> ids;
  for (const auto& document : found.value) ids.push_back(document.value(kIdField, std::string("?")));
  return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<json> documents;
  Condition condition;
  std::vector<std::string> fields;
  const std::string_view input = fuzz::AsText(data, size);
  for (size_t at = 0; at < input.size();) {
    size_t end = std::min(input.find('\n', at), input.size());
    std::string_view line = input.substr(at, end - at);
    at = end + 1;
    CheckNormalization(line);
    if (line.starts_with('{')) {
      json document = json::parse(line, nullptr, false);
      if (!document.is_discarded()) documents.push_back(std::move(document));
      continue;
    }
    size_t split = line.find_first_of("=<");
    if (split == line.npos) continue;
    json scalar = json::parse(line.substr(split + 1), nullptr, false);
    auto value = scalar.is_discarded() ? std::nullopt : ValueOf(scalar);
    if (!value) continue;
    if (scalar.is_string()) CheckNormalization(scalar.get<std::string>());
    std::string field(line.substr(0, split));
    fields.push_back(field);
    if (line[split] == '=') {
      condition.Equal(field, *value);
    } else {
      condition.Less(field, *value);
    }
  }

  auto opened = Database::Open(fuzz::FreshFolder("docdb") / "store.db");
  fuzz::Expect(opened.ok(), "a new store opens: " + opened.status.message);
  Database db = opened.value;
  Collection indexed = db.GetCollection("indexed");
  Collection plain = db.GetCollection("plain");
  for (const auto& field : fields) (void)indexed.EnsureTextIndex(field);
  for (const auto& document : documents) {
    Status inIndexed = indexed.Insert(document);
    Status inPlain = plain.Insert(document);
    fuzz::Expect(inIndexed.code == inPlain.code, "an index does not change which documents are stored");
  }

  auto viaIndex = indexed.Find(condition);
  auto viaScan = plain.Find(condition);
  fuzz::Expect(viaIndex.status.code == viaScan.status.code, "index and scan take the condition alike");
  fuzz::Expect(Ids(viaIndex) == Ids(viaScan), "index and scan find the same documents");
  auto one = indexed.FindOne(condition);
  fuzz::Expect(!one.ok() || one.value.has_value() == !viaIndex.value.empty(), "FindOne agrees with Find");
  return 0;
}
