#pragma once
// The throwaway PostgreSQL cluster of one test or benchmark program
// (scripts/pg-test-cluster): started on first use on a free port, stopped and
// removed when the program ends, and by the script's watchdog when the program
// dies without ending. Each store a test makes gets a fresh schema of its own,
// so that the cases of a program share the cluster and nothing else.

#include <string>
#include <vector>

namespace qelvar::support {

struct PostgresClusterSettings {
  // fsync and synchronous commits as a real server has them (benchmarks); tests skip them.
  bool durable = false;
  // More server settings, "name=value" each (max_connections=200).
  std::vector<std::string> settings;
};

class PostgresCluster {
 public:
  // The cluster of this program; throws std::runtime_error when it cannot start.
  static PostgresCluster& Shared(const PostgresClusterSettings& settings = {});

  // The database's URL (its public schema).
  const std::string& Url() const { return url_; }
  // A fresh empty schema, and a URL whose connections work in it.
  std::string FreshSchemaUrl(const std::string& tag = "s");
  // Stops the cluster and removes its folder now (the end of the program does too).
  void Stop();
  // Where the server's programs are (pgbench, psql).
  static std::string BinDir();

 private:
  explicit PostgresCluster(const PostgresClusterSettings& settings);

  std::string url_;
  std::string folder_;
  int schemas_ = 0;
};

// The URL with the search path set to a schema (libpq's options parameter).
std::string WithSchema(const std::string& url, const std::string& schema);

}  // namespace qelvar::support
