/*
 * Exercises whole-file reading and the replacement of a file by way of a temporary in the same
 * folder that is renamed over the target. The fixture gives each test an empty folder, and listing
 * that folder afterwards shows whether a temporary was left. Failures are reported through the
 * return value and an optional error text.
 */
#include "platform/core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/files.h"
#include "support/temp_folder.h"

namespace qelvar::platform::core {
namespace {

namespace fs = std::filesystem;

// Directory order is unspecified; a set makes the listing comparable.
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

class AtomicWrite : public ::testing::Test {
 protected:
  support::TempFolder dir_;
  // Built from dir_, which therefore has to be declared first.
  fs::path target_ = dir_ / "save.json";
};

TEST_F(AtomicWrite, WritesAndReplacesLeavingNoTemporary) {
  // The explicit length keeps the bytes after the embedded NUL; without it the string would end at
  // "a".
  const std::string binary("a\0b\xff\n", 5);
  for (const std::string& contents : {std::string("first"), std::string(), binary,
                                      std::string(200'000, 'x')}) {
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target_, contents, &error)) << error;
    EXPECT_EQ(ReadTextFile(target_), contents);
  }
  EXPECT_EQ(Names(dir_.path()), std::set<std::string>{"save.json"});
}

TEST_F(AtomicWrite, StaleTemporaryFromAnInterruptedSaveDoesNotHurt) {
  support::WriteFile(target_, "old");
  // What a save killed between writing and renaming leaves behind.
  const fs::path stale = dir_ / ".save.json.0123456789abcdef.tmp";
  // Named like a real temporary, so a writer that reused or swept up such files would change it.
  support::WriteFile(stale, "half writ");
  EXPECT_EQ(ReadTextFile(target_), "old") << "the reader still sees the previous contents";

  std::string error;
  ASSERT_TRUE(WriteFileAtomically(target_, "new", &error)) << error;
  EXPECT_EQ(ReadTextFile(target_), "new");
  EXPECT_EQ(ReadTextFile(stale), "half writ") << "a temporary is never reused";
}

TEST_F(AtomicWrite, FailedRenameKeepsTheTargetAndRemovesTheTemporary) {
  // A non-empty folder where the file should go: the rename cannot replace it.
  fs::create_directory(target_);
  // A rename can replace an empty folder on some systems, but not one with something in it.
  support::WriteFile(target_ / "inside", "kept");
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(target_, "new", &error));
  EXPECT_NE(error.find("save.json"), std::string::npos) << error;
  EXPECT_EQ(ReadTextFile(target_ / "inside"), "kept");
  EXPECT_EQ(Names(dir_.path()), std::set<std::string>{"save.json"});
}

TEST_F(AtomicWrite, MissingFolderFails) {
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(dir_ / "absent" / "save.json", "x", &error));
  EXPECT_FALSE(error.empty());
  // The missing parent is not created along the way.
  EXPECT_FALSE(fs::exists(dir_ / "absent"));
}

TEST_F(AtomicWrite, KeepsThePermissionsOfTheOldFile) {
  support::WriteFile(target_, "secret");
  // The rename puts a new file in place, so the old mode has to be carried over to it.
  fs::permissions(target_, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(WriteFileAtomically(target_, "still secret"));
  EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ReadTextFile, ReportsWhatFailed) {
  support::TempFolder dir;
  std::string error;
  EXPECT_FALSE(ReadTextFile(dir / "missing.json", &error));
  EXPECT_NE(error.find("missing.json"), std::string::npos) << error;
  // Cleared so that the earlier message cannot pass for this one.
  error.clear();
  EXPECT_FALSE(ReadTextFile(dir.path(), &error)) << "a folder is not a text file";
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ReadTextFile(dir / "missing.json")) << "no error out-parameter is fine too";
}

}  // namespace
}  // namespace qelvar::platform::core
