/*
 * Runs one PostgreSQL cluster for the whole program by calling an outside script. Shared starts it
 * on first use and registers its stop at exit; the constructor takes the URL and folder from the
 * script's output. FreshSchemaUrl then gives each caller a numbered schema inside that cluster,
 * and Stop hands the folder back to the script.
 */
#include "support/postgres_cluster.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "service/local/postgres/postgres_connection.h"

namespace qelvar::support {

namespace {

// Guards both `shared` and the schema counter.
std::mutex clusterMutex;
PostgresCluster* shared = nullptr;

// Runs the script with arguments of ours (a process id, fixed settings) and gives its output.
std::string RunScript(const std::string& arguments, int& status) {
  const std::string command = std::string(QELVAR_PG_TEST_CLUSTER) + " " + arguments;
  std::FILE* out = ::popen(command.c_str(), "r");
  if (!out) throw std::runtime_error("cannot run " + command);
  std::string text;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
  status = ::pclose(out);
  return text;
}

}  // namespace

std::string WithSchema(const std::string& url, const std::string& schema) {
  // The `%3D` is an encoded `=`, since this value sits inside a URL parameter. A URL ending in
  // `/db` gains `?options=...`, one ending in `/db?a=b` gains `&options=...`.
  return url + (url.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
}

PostgresCluster::PostgresCluster(const PostgresClusterSettings& settings) {
  std::string arguments = "start --owner " + std::to_string(::getpid());
  if (settings.durable) arguments += " --durable";
  for (const std::string& setting : settings.settings) arguments += " --set " + setting;
  int status = 0;
  const std::string out = RunScript(arguments, status);
  const size_t newline = out.find('\n');
  if (status != 0 || newline == std::string::npos) {
    throw std::runtime_error("the throwaway PostgreSQL cluster did not start (scripts/pg-test-cluster)");
  }
  // The first line of the output is the URL and the rest is the folder.
  url_ = out.substr(0, newline);
  folder_ = out.substr(newline + 1);
  while (!folder_.empty() && folder_.back() == '\n') folder_.pop_back();
}

// The settings count only in the call that starts the cluster; later calls get the running one
// whatever they pass.
PostgresCluster& PostgresCluster::Shared(const PostgresClusterSettings& settings) {
  std::lock_guard lock(clusterMutex);
  if (!shared) {
    shared = new PostgresCluster(settings);  // lives to the end of the program
    std::atexit([] {
      if (shared) shared->Stop();
    });
  }
  return *shared;
}

std::string PostgresCluster::FreshSchemaUrl(const std::string& tag) {
  std::string schema;
  {
    // The lock covers the counter alone, so connecting and creating the schema do not hold up
    // other threads.
    std::lock_guard lock(clusterMutex);
    schema = tag + "_" + std::to_string(++schemas_);
  }
  service::local::postgres::PostgresConnection connection({.url = url_});
  // The name is made here of a tag of the caller's code and a number.
  connection.Execute("CREATE SCHEMA " + schema);
  return WithSchema(url_, schema);
}

std::string PostgresCluster::BinDir() {
  int status = 0;
  std::string dir = RunScript("bindir", status);
  while (!dir.empty() && dir.back() == '\n') dir.pop_back();
  if (status != 0 || dir.empty()) throw std::runtime_error("no PostgreSQL programs found (scripts/pg-test-cluster)");
  return dir;
}

void PostgresCluster::Stop() {
  // An empty folder marks a stopped cluster, so the exit handler does nothing after an explicit
  // Stop.
  if (folder_.empty()) return;
  int status = 0;
  RunScript("stop " + folder_, status);
  folder_.clear();
}

}  // namespace qelvar::support
