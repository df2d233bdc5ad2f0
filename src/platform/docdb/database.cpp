/*
 * Runs the calls on a database handle against the environment it shares with other handles on the
 * same file. A handle with no environment still answers, with an empty path, a map size of zero or
 * a NotOpen status.
 */
#include "platform/docdb/database.h"

#include "platform/docdb/internal/environment.h"

namespace qelvar::platform::docdb {
namespace {

Status DatabaseNotOpen() {
  return Status::Fail(ErrorCode::NotOpen, "the database is not open");
}

}  // namespace

Result<Database> Database::Open(const std::filesystem::path& path, const DatabaseSettings& settings) {
  auto env = detail::Environment::OpenShared(path, settings);
  if (!env) return {Database(), env.status};
  return {Database(std::move(env.value)), Status::Ok()};
}

const std::filesystem::path& Database::Path() const {
  // Path returns a reference, so the closed case needs an object that outlives the call.
  static const std::filesystem::path none;
  return env_ ? env_->path() : none;
}

std::size_t Database::MapSize() const {
  return env_ ? env_->MapSize() : 0;
}

// Touches no storage; a closed database gives a collection without an environment.
Collection Database::GetCollection(std::string name) const {
  return Collection(env_, std::move(name));
}

// The local copy keeps the environment alive even if the body drops this handle.
Status Database::Read(const std::function<Status(ReadTransaction&)>& body) const {
  auto env = env_;
  return env ? env->Read(body) : DatabaseNotOpen();
}

Status Database::Write(const std::function<Status(WriteTransaction&)>& body) const {
  auto env = env_;
  return env ? env->Write(body) : DatabaseNotOpen();
}

}  // namespace qelvar::platform::docdb
