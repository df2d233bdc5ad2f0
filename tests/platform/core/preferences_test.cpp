/*
 * Tests a typed key-value store kept in a JSON file, and the device id that is stored beside it.
 * Most tests change values in memory, call Save and open the same path again, which stands for a
 * restart of the program. Reading has to cope with missing, damaged or partly unusable files: what
 * can be read is used, the damaged bytes are set aside and a warning says so. The device id lives
 * in a file of its own as well, so that it survives the loss of the preferences.
 */
#include "platform/core/preferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/core/device_id.h"
#include "platform/core/files.h"
#include "platform/core/guid.h"
#include "platform/core/log.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace qelvar::platform::core {
namespace {

namespace fs = std::filesystem;

class PreferencesTest : public ::testing::Test {
 protected:
  // Each call reads the file afresh, so the result holds what was saved and not what another
  // object has in memory.
  Preferences Open() const { return Preferences({.file = file_}); }

  support::TempFolder dir_;
  fs::path file_ = dir_ / "preferences.json";
  // Live before the test body opens any preferences, so warnings given during loading are caught.
  LogCapture log_{{.silenceStderr = true}};
};

TEST_F(PreferencesTest, ValuesSurviveARestart) {
  {
    Preferences prefs = Open();
    prefs.SetString("PLAYER_ID", "0f8fad5b-d9cb-469f-a165-70867728950e");
    // Covers the characters that JSON must escape, plus one that takes two bytes in UTF-8.
    prefs.SetString("name", "Zoë \"quoted\" \\ back");
    prefs.SetInt("SETTING_VOLUME_ON_1", 1);
    prefs.SetInt("min", std::numeric_limits<int32_t>::min());
    prefs.SetInt("max", std::numeric_limits<int32_t>::max());
    // 0.1f has no exact binary value, so too few digits in the file would bring back a
    // neighbouring float. FLT_MIN and -FLT_MAX do the same at the ends of the normal range.
    prefs.SetFloat("SETTING_VOLUME_LEVEL_1", 0.1f);
    prefs.SetFloat("whole", 3.0f);
    prefs.SetFloat("tiny", FLT_MIN);
    prefs.SetFloat("huge", -FLT_MAX);
    ASSERT_TRUE(prefs.Save());
  }
  const Preferences prefs = Open();
  EXPECT_EQ(prefs.GetString("PLAYER_ID"), "0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(prefs.GetString("name"), "Zoë \"quoted\" \\ back");
  EXPECT_EQ(prefs.GetInt("SETTING_VOLUME_ON_1"), 1);
  EXPECT_EQ(prefs.GetInt("min"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(prefs.GetInt("max"), std::numeric_limits<int32_t>::max());
  // Floats come back bit for bit, and a whole float stays a float.
  EXPECT_EQ(prefs.GetFloat("SETTING_VOLUME_LEVEL_1"), 0.1f);
  EXPECT_EQ(prefs.GetFloat("whole", -1), 3.0f);
  // Falls back to -1 because the stored 3.0 is a float. The file must therefore not write it as a
  // bare 3, which would load as an int.
  EXPECT_EQ(prefs.GetInt("whole", -1), -1);
  EXPECT_EQ(prefs.GetFloat("tiny"), FLT_MIN);
  EXPECT_EQ(prefs.GetFloat("huge"), -FLT_MAX);
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(PreferencesTest, MissingFileIsAnEmptySetAndIsNotCreatedUntilSaved) {
  Preferences prefs = Open();
  EXPECT_FALSE(prefs.HasKey("PLAYER_ID"));
  EXPECT_EQ(prefs.GetString("PLAYER_ID", "none"), "none");
  EXPECT_EQ(prefs.GetInt("G_IS_AUTO_PLAY", 7), 7);
  EXPECT_EQ(prefs.GetFloat("level", 0.5f), 0.5f);
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_TRUE(log_.Lines().empty()) << "a first run is no fault";
  ASSERT_TRUE(prefs.Save());
  // Saving an empty set still writes a valid object, so the next start finds a readable file and
  // not an empty one.
  EXPECT_EQ(ReadTextFile(file_), "{}\n");
}

TEST_F(PreferencesTest, AValueKeepsItsType) {
  Preferences prefs = Open();
  prefs.SetString("s", "12");
  prefs.SetInt("i", 12);
  prefs.SetFloat("f", 12.0f);
  // Runs the same checks on two objects: a copy of the values in memory, and one loaded back after
  // the comma operator has saved first. The types must hold in both.
  for (const Preferences& p : {prefs, (prefs.Save(), Open())}) {
    EXPECT_EQ(p.GetInt("s", -1), -1);
    EXPECT_EQ(p.GetFloat("s", -1), -1);
    EXPECT_EQ(p.GetString("i", "d"), "d");
    EXPECT_EQ(p.GetFloat("i", -1), -1);
    EXPECT_EQ(p.GetString("f", "d"), "d");
    EXPECT_EQ(p.GetInt("f", -1), -1);
    EXPECT_TRUE(p.HasKey("s") && p.HasKey("i") && p.HasKey("f"));
  }
  prefs.SetInt("s", 5);  // setting another type replaces the value
  EXPECT_EQ(prefs.GetInt("s"), 5);
  EXPECT_EQ(prefs.GetString("s", "gone"), "gone");
}

TEST_F(PreferencesTest, DeletedKeyStaysDeletedAfterARestart) {
  Preferences prefs = Open();
  prefs.SetString("LOGIN_TOKEN", "t");
  prefs.SetInt("G_IS_AUTO_PLAY", 1);
  ASSERT_TRUE(prefs.Save());
  prefs.DeleteKey("LOGIN_TOKEN");
  // Deleting an unknown key is allowed and does nothing.
  prefs.DeleteKey("never there");
  EXPECT_FALSE(prefs.HasKey("LOGIN_TOKEN"));
  ASSERT_TRUE(prefs.Save());
  const Preferences reopened = Open();
  EXPECT_FALSE(reopened.HasKey("LOGIN_TOKEN"));
  EXPECT_EQ(reopened.GetInt("G_IS_AUTO_PLAY"), 1);
}

TEST_F(PreferencesTest, FileListsKeysInOrder) {
  Preferences prefs = Open();
  prefs.SetInt("b", 2);
  prefs.SetString("c", "3");
  prefs.SetFloat("a", 1.5f);
  ASSERT_TRUE(prefs.Save());
  // Sorted keys make the text independent of the order of the Set calls, which was b, c, a.
  EXPECT_EQ(ReadTextFile(file_), "{\n  \"a\": 1.5,\n  \"b\": 2,\n  \"c\": \"3\"\n}\n");
}

struct DamagedFile {
  const char* what;
  std::string contents;
  const char* warning;
  // The test looks up LOGIN_TOKEN and PLAYER_ID; a key not listed here must be absent after
  // loading.
  std::vector<std::string> salvaged;  // keys whose text survives
};

TEST_F(PreferencesTest, ADamagedFileIsKeptAsideAndWhatCanBeReadIsUsed) {
  // Salvage keeps complete pairs only: the first row yields two values and drops the half-written
  // third key, and the second row drops "trunc" because its closing quote is missing. The last row
  // is valid JSON, yet true is not a type the store writes, so the file still counts as damaged
  // while its other key is used.
  const DamagedFile cases[] = {
      {.what = "cut short", .contents = R"({"LOGIN_TOKEN": "t-1", "PLAYER_ID": "p-1", "QELVAR_DEV)",
       .warning = "is corrupt", .salvaged = {"LOGIN_TOKEN", "PLAYER_ID"}},
      {.what = "cut inside a value", .contents = "{\"PLAYER_ID\": \"trunc", .warning = "is corrupt", .salvaged = {}},
      {.what = "empty", .contents = "", .warning = "is empty", .salvaged = {}},
      {.what = "not an object", .contents = "[1, 2]", .warning = "is corrupt", .salvaged = {}},
      {.what = "not text", .contents = std::string("\x00\xff\xfe", 3), .warning = "is corrupt", .salvaged = {}},
      {.what = "a value of a type never written", .contents = R"({"PLAYER_ID": true, "LOGIN_TOKEN": "t-2"})",
       .warning = "unusable values (\"PLAYER_ID\")", .salvaged = {"LOGIN_TOKEN"}},
  };
  for (const DamagedFile& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears away the copy made by the previous case, leaving this one with just its own.
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      if (entry.path() != file_) fs::remove(entry.path());
    support::WriteFile(file_, c.contents);
    log_.Clear();
    Preferences prefs = Open();
    ASSERT_FALSE(prefs.DamagedCopy().empty());
    EXPECT_EQ(ReadTextFile(prefs.DamagedCopy()), c.contents) << "the damaged bytes are kept as they were";
    EXPECT_EQ(prefs.DamagedCopy().parent_path(), file_.parent_path());
    // With a start position of 0, rfind matches only at the beginning, so this is a prefix test.
    // The rest of the name is left open.
    EXPECT_EQ(prefs.DamagedCopy().filename().string().rfind("preferences.json.damaged-", 0), 0u);
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, c.warning));
    // The warning has to name the copy, or the user could not find it.
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, prefs.DamagedCopy().string()));
    for (const char* key : {"LOGIN_TOKEN", "PLAYER_ID"}) {
      const bool kept = std::find(c.salvaged.begin(), c.salvaged.end(), key) != c.salvaged.end();
      EXPECT_EQ(prefs.HasKey(key), kept) << key;
    }
    prefs.SetInt("fresh", 1);
    ASSERT_TRUE(prefs.Save());
    Preferences again = Open();
    EXPECT_EQ(again.GetInt("fresh"), 1) << "the damaged file is replaced by a good one";
    // Opening a good file makes no copy, which shows that the save repaired it.
    EXPECT_TRUE(again.DamagedCopy().empty());
  }
}

TEST_F(PreferencesTest, NewFilesAreTheOwnersOnly) {
  Preferences prefs = Open();
  prefs.SetString("LOGIN_TOKEN", "secret");
  ASSERT_TRUE(prefs.Save());
  // Called for its side effect of writing the device-id file, which is checked along with the
  // preferences.
  DeviceId(prefs);
  for (const fs::path& file : {file_, dir_ / "device-id"}) {
    const auto perms = fs::status(file).permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << file;
  }
}

TEST_F(PreferencesTest, UnusableValuesAreDroppedOthersKept) {
  // 4294967296 is 2^32, above the int32 maximum of 2147483647, and -2147483649 is one below the
  // minimum. 1e300 exceeds the largest float, about 3.4e38. Such values are dropped, not clamped
  // or wrapped.
  support::WriteFile(file_, R"({"bool": true, "null": null, "list": [1], "object": {"a": 1},
                    "too big for int": 4294967296, "too big for float": 1e300,
                    "too small for int": -2147483649, "good": 42})");
  const Preferences prefs = Open();
  EXPECT_EQ(prefs.GetInt("good"), 42);
  for (const char* key : {"bool", "null", "list", "object", "too big for int", "too big for float",
                          "too small for int"}) {
    EXPECT_FALSE(prefs.HasKey(key)) << key;
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, key)) << key;
  }
}

TEST_F(PreferencesTest, NonFiniteFloatIsStoredAsZero) {
  Preferences prefs = Open();
  // JSON has no way to write NaN or infinity, so they are turned into 0 when set, before any save.
  prefs.SetFloat("nan", std::nanf(""));
  prefs.SetFloat("inf", std::numeric_limits<float>::infinity());
  EXPECT_EQ(prefs.GetFloat("nan", -1), 0.0f);
  EXPECT_EQ(prefs.GetFloat("inf", -1), 0.0f);
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "nan"));
  ASSERT_TRUE(prefs.Save());
  EXPECT_EQ(Open().GetFloat("nan", -1), 0.0f) << "and the file can hold it";
}

TEST_F(PreferencesTest, BytesThatAreNotUtf8DoNotStopTheSave) {
  Preferences prefs = Open();
  // The byte 0xFF cannot occur in UTF-8. One bad string must not cost the other values, so after
  // reopening only the key's presence is checked and not its exact text.
  prefs.SetString("broken", "ab\xff");
  prefs.SetInt("other", 3);
  ASSERT_TRUE(prefs.Save());
  const Preferences reopened = Open();
  EXPECT_EQ(reopened.GetInt("other"), 3);
  EXPECT_TRUE(reopened.HasKey("broken"));
}

TEST_F(PreferencesTest, FailedSaveReportsAndKeepsTheOldFile) {
  {
    Preferences prefs = Open();
    prefs.SetInt("kept", 1);
    ASSERT_TRUE(prefs.Save());
  }
  // An interrupted save leaves a temporary behind; the last good values stay readable.
  support::WriteFile(dir_ / ".preferences.json.00000000deadbeef.tmp", "{\"kept\": 2, \"half");
  Preferences prefs = Open();
  // Comes from the saved file; the 2 in the temporary is ignored.
  EXPECT_EQ(prefs.GetInt("kept"), 1);

  // A save that cannot rename over its target fails loudly.
  const fs::path blocked = dir_ / "blocked.json";
  fs::create_directory(blocked);
  // The file inside makes the folder non-empty, which is what stops the rename.
  support::WriteFile(blocked / "x", "");
  Preferences blockedPrefs({.file = blocked});
  blockedPrefs.SetInt("lost", 1);
  EXPECT_FALSE(blockedPrefs.Save());
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Cannot save preferences"));
  EXPECT_EQ(blockedPrefs.GetInt("lost"), 1) << "the values stay in memory for a later save";
  EXPECT_TRUE(fs::is_directory(blocked));
}

TEST_F(PreferencesTest, DeviceIdIsMadeOnceAndKept) {
  std::string id;
  {
    Preferences prefs = Open();
    id = DeviceId(prefs);
    EXPECT_TRUE(IsGuid(id)) << id;
    // A second call returns the stored id and does not draw a new one.
    EXPECT_EQ(DeviceId(prefs), id);
  }
  // Saved at once: the next run sees it without anyone calling Save.
  Preferences later = Open();
  EXPECT_EQ(DeviceId(later), id);
  // The id belongs to the folder that holds the preferences, so a different folder yields a
  // different id.
  support::TempFolder otherInstall("other-install");
  Preferences other({.file = otherInstall / "preferences.json"});
  EXPECT_NE(DeviceId(other), id) << "another install is another device";
}

TEST_F(PreferencesTest, DeviceIdOutlivesDamagedPreferences) {
  std::string id;
  {
    Preferences prefs = Open();
    id = DeviceId(prefs);
  }
  // The text breaks off inside the key, so nothing can be salvaged and the id must come from the
  // device-id file.
  support::WriteFile(file_, "{\"QELVAR_DEV");
  Preferences damaged = Open();
  EXPECT_EQ(DeviceId(damaged), id);
  support::WriteFile(file_, "");
  // With this file gone, the preferences are the only source left. The id found there has to be
  // kept and also written back to the device-id file.
  fs::remove(dir_ / "device-id");
  support::WriteFile(file_, R"({"QELVAR_DEVICE_ID": ")" + id + R"(", "G_IS_AUTO_PLAY": 1)");
  Preferences older = Open();
  EXPECT_EQ(DeviceId(older), id) << "an earlier version kept it in the preferences only";
  EXPECT_TRUE(fs::exists(dir_ / "device-id"));
  // Cut off after the complete id pair, so salvage can still deliver the id although the file as a
  // whole does not parse.
  support::WriteFile(file_, R"({"QELVAR_DEVICE_ID": ")" + id + R"(", "BROKEN)");
  fs::remove(dir_ / "device-id");
  Preferences salvaged = Open();
  EXPECT_EQ(DeviceId(salvaged), id) << "read back out of a damaged file of an earlier version";
}

TEST_F(PreferencesTest, DeviceIdWhenSavingFails) {
  // A non-empty folder in place of the file makes each save of the preferences fail.
  fs::create_directory(file_);
  support::WriteFile(file_ / "x", "");
  Preferences prefs = Open();
  const std::string id = DeviceId(prefs);
  EXPECT_TRUE(IsGuid(id));
  // The second call must get the id from memory or its own file, since the preferences could not
  // be written.
  EXPECT_EQ(DeviceId(prefs), id) << "stable for this run at least";
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "device id"));
}

}  // namespace
}  // namespace qelvar::platform::core
