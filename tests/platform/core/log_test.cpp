/*
 * Tests the path of a log line to its three outputs: stderr, an optional file and any live
 * LogCapture. The log's configuration is shared by the whole process, so the fixture resets it
 * after each test. Captures take the bare text with its level, while stderr and the file put a
 * time and a level letter in front. The minimum level limits the file but not the captures.
 */
#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/files.h"
#include "support/temp_folder.h"

namespace qelvar::platform::core {
namespace {

// Colour codes appear when stderr was a terminal as the log started.
std::string WithoutColour(const std::string& text) {
  // Removes sequences such as ESC[33m, which would otherwise break the match on the line's start.
  return std::regex_replace(text, std::regex("\x1b\\[[0-9;]*m"), "");
}

// Puts the default outputs back whatever a test configured.
class LogTest : public ::testing::Test {
 protected:
  void TearDown() override { ConfigureLog(LogSettings{}); }
};

TEST_F(LogTest, CaptureRecordsBareTextWithItsLevel) {
  LogCapture capture({.silenceStderr = true});
  LogInfo("Call Service: StartStage");
  LogWarning("`Message Dialog` has not been set");
  // Message text may come from data, so braces must pass through untouched and not be treated as
  // placeholders.
  LogError("braces {} and {0} are not a format");

  const std::vector<LogLine> expected = {
      {LogLevel::Info, "Call Service: StartStage"},
      {LogLevel::Warning, "`Message Dialog` has not been set"},
      {LogLevel::Error, "braces {} and {0} are not a format"},
  };
  EXPECT_EQ(capture.Lines(), expected);
  EXPECT_TRUE(capture.Contains(LogLevel::Info, "StartStage"));
  EXPECT_FALSE(capture.Contains(LogLevel::Error, "StartStage")) << "the level must match too";
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "{0}"));

  capture.Clear();
  EXPECT_TRUE(capture.Lines().empty());
  LogInfo("after clear");
  EXPECT_EQ(capture.Lines().size(), 1u);
}

TEST_F(LogTest, NestedCapturesSeeTheirOwnLifetime) {
  LogCapture outer({.silenceStderr = true});
  LogInfo("before");
  {
    LogCapture inner;
    LogInfo("during");
    EXPECT_EQ(inner.Lines(), (std::vector<LogLine>{{LogLevel::Info, "during"}}));
  }
  LogInfo("after");
  // The outer capture also gets the line logged while the inner one was alive: before, during and
  // after make three.
  EXPECT_EQ(outer.Lines().size(), 3u);
}

TEST_F(LogTest, CapturesEveryLineFromManyThreads) {
  constexpr int kThreads = 4;
  constexpr int kLines = 1000;
  LogCapture capture({.silenceStderr = true});
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) LogInfo("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  }
  // All writers must be done before the lines are counted; 4 threads of 1000 lines give 4000, and
  // a lost line shows as a smaller number.
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(capture.Lines().size(), static_cast<size_t>(kThreads * kLines));
  EXPECT_TRUE(capture.Contains(LogLevel::Info, "thread 3 line 999"));
}

TEST_F(LogTest, StderrCarriesTimeAndLevelUnlessSilenced) {
  ::testing::internal::CaptureStderr();
  {
    LogCapture capture;
    LogWarning("heard");
  }
  {
    LogCapture silent({.silenceStderr = true});
    LogWarning("not heard");
  }
  const std::string err = WithoutColour(::testing::internal::GetCapturedStderr());
  // The pattern is anchored at both ends and allows a single line, so it also proves that the
  // silenced warning did not reach stderr.
  EXPECT_TRUE(std::regex_search(err, std::regex(R"(^\d\d:\d\d:\d\d\.\d{3} W heard\n$)"))) << err;
}

TEST_F(LogTest, FileGetsLinesFromTheMinimumLevelWhileCapturesGetAll) {
  support::TempFolder dir;
  // The "logs" folder does not exist yet; configuring the log has to create it.
  const auto file = dir / "logs" / "qelvar.log";
  ConfigureLog({.file = file, .toStderr = false, .minLevel = LogLevel::Warning});
  LogCapture capture;
  LogInfo("only captured");
  LogWarning("warned");
  LogError("OnGameServiceError: ERROR_INVALID_LOGIN_TOKEN");

  // Read while the log is still open, so each line must have reached the file by the time its call
  // returns.
  const auto text = ReadTextFile(file);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("only captured"), std::string::npos);
  EXPECT_TRUE(std::regex_search(*text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} W warned\n)")))
      << *text;
  EXPECT_NE(text->find(" E OnGameServiceError: ERROR_INVALID_LOGIN_TOKEN\n"), std::string::npos) << *text;
  // All three lines, including the Info line that the file left out.
  EXPECT_EQ(capture.Lines().size(), 3u);
}

TEST_F(LogTest, UnopenableFileIsReportedNotThrown) {
  support::TempFolder dir;
  // Must be live before the log is configured, because the failure to open the file is itself
  // reported as a log line.
  LogCapture capture({.silenceStderr = true});
  // A folder where the file should be.
  EXPECT_NO_THROW(ConfigureLog({.file = dir.path()}));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "Cannot open the log file"));
  EXPECT_NO_THROW(LogInfo("still logging"));
  EXPECT_TRUE(capture.Contains(LogLevel::Info, "still logging"));
}

}  // namespace
}  // namespace qelvar::platform::core
