// The server test programs record every answer their clients read, for the
// check of the answers against the OpenAPI document.

#include <gtest/gtest.h>

#include <filesystem>

#include "http_client.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::string program = std::filesystem::path(argv[0]).filename().string();
  qelvar::server::testing::RecordAnswersTo(std::string(QELVAR_ANSWER_LOG_DIR) + "/" + program + ".jsonl");
  return RUN_ALL_TESTS();
}
