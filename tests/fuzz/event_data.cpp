// An event's DATA through the rules, read as the game server reads it: the input
// is the TARGET on its first line and the DATA's JSON text after it. An event
// the codec reads runs for the player of a saved game, on a fresh copy of its
// SQLite save for every input. The promises: the DATA the codec writes for the
// operation reads back to the same DATA, and the answer's script data can be
// sent (it is UTF-8 JSON) and reads back, as the remote back end reads it, to
// the same script data without a warning.

#include <nlohmann/json.hpp>

#include "fuzz/save_session.h"
#include "service/local/sqlite/sqlite_game_service.h"
#include "service/wire/event_codec.h"

using namespace qelvar;
using nlohmann::json;
using service::wire::EventProblem;

namespace {
fuzz::SaveSession* session = nullptr;
const std::string* save = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLogs();
  session = new fuzz::SaveSession("sqlite");
  save = new std::string(
      fuzz::ReadBytes(std::filesystem::path(QELVAR_FIXTURES_DIR) / "saves" / "sqlite" / "qelvarDb.sqlite3"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  const size_t lineEnd = input.find('\n');
  if (lineEnd == std::string_view::npos) return 0;
  const std::string target(input.substr(0, lineEnd));
  const json eventData = json::parse(input.substr(lineEnd + 1), nullptr, false);
  if (eventData.is_discarded()) return 0;  // the server answers 400 before the codec sees it

  service::AnyOperation operation;
  std::string reason;
  if (service::wire::ReadEvent(target, eventData, operation, reason) != EventProblem::None) return 0;
  fuzz::Expect(service::wire::TargetOf(operation) == target, "an event read is the operation its TARGET names");
  const json written = service::wire::EventData(operation);
  service::AnyOperation again;
  fuzz::Expect(service::wire::ReadEvent(target, written, again, reason) == EventProblem::None,
               "the DATA written for an event reads: " + reason);
  fuzz::Expect(service::wire::EventData(again) == written, "an event's DATA reads back to the same DATA");

  const auto file = fuzz::FreshFolder("events") / "qelvarDb.sqlite3";
  fuzz::WriteBytes(file, *save);
  auto caches = session->NewCaches();
  service::local::LocalServiceSettings rules;
  rules.passwordHash = service::local::PasswordHashSettings::TestSpeed();
  service::local::sqlite::SQLiteGameService local({.dbPath = file.string()}, session->Database(),
                                                  session->Preferences(), session->Clock(), session->Random(),
                                                  *caches, rules);
  session->Random().Seed(1);
  const service::AnyResult result =
      std::visit([&](const auto& op) -> service::AnyResult { return local.Run(session->Caller(), op); }, operation);

  const json scriptData = service::wire::ScriptData(result);
  (void)scriptData.dump();  // as the server sends it: throws on text that is not UTF-8
  std::vector<std::string> warnings;
  const service::AnyResult read = service::wire::ReadScriptData(operation, scriptData, &session->Database(), warnings);
  if (!warnings.empty()) fuzz::Broken("the script data of an answer reads without a warning: " + warnings.front());
  const json reread = service::wire::ScriptData(read);
  if (reread != scriptData) {
    fuzz::Broken("an answer's script data reads back to the same script data: " +
                 fuzz::FirstDifference(scriptData.dump(), reread.dump()));
  }
  return 0;
}
