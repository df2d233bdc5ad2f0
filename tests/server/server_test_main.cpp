// The server test programs record every answer their clients read, for the
// check of the answers against the OpenAPI document.

#include <gtest/gtest.h>

#include <filesystem>

#include "http_client.h"
#include "server_fixture.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  namespace testing = qelvar::server::testing;
  const std::string program = std::filesystem::path(argv[0]).filename().string();
  testing::RecordAnswersTo(std::string(QELVAR_ANSWER_LOG_DIR) + "/" + program + "-" +
                           testing::StoreName(testing::TestStoreKind()) + ".jsonl");
  return RUN_ALL_TESTS();
}
