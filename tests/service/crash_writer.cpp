// Registers players on one file in a loop, printing each name once its
// registration has returned, until it is killed.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "sqlite_service_fixture.h"

int main(int argc, char** argv) {
  using namespace qelvar::service::testing;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <db file> <name prefix>\n", argv[0]);
    return 2;
  }
  SqliteServiceHarness harness(argv[1]);
  if (!harness.storage().IsAvailable()) return 1;
  for (long i = 0;; ++i) {
    std::string name = std::string(argv[2]) + "-" + std::to_string(i);
    if (!harness.Register(name, "secret").Success()) return 1;
    std::printf("%s\n", name.c_str());
    std::fflush(stdout);
  }
}
