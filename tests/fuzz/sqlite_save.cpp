// A save file opened by the SQLite store: the input is the bytes of
// qelvarDb.sqlite3 (no journal beside it). The saved player signs in and plays
// (SaveSession). A file the store refuses keeps every byte.

#include "fuzz/save_session.h"
#include "service/local/sqlite/sqlite_game_service.h"

using namespace qelvar;

namespace {
fuzz::SaveSession* session = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLogs();
  session = new fuzz::SaveSession("sqlite");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::AsText(data, size);
  const auto file = fuzz::FreshFolder("sqlite") / "qelvarDb.sqlite3";
  fuzz::WriteBytes(file, bytes);
  auto caches = session->NewCaches();
  bool opened = false;
  {
    service::local::LocalServiceSettings rules;
    rules.passwordHash = service::local::PasswordHashSettings::TestSpeed();
    service::local::sqlite::SQLiteGameService service({.dbPath = file.string()}, session->Database(),
                                                      session->Preferences(), session->Clock(),
                                                      session->Random(), *caches, rules);
    opened = service.GetStorage().IsAvailable();
    session->Play(service);
  }
  if (!opened) fuzz::Expect(fuzz::ReadBytes(file) == bytes, "a refused save file keeps every byte");
  return 0;
}
