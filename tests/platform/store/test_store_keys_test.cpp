// The test store's keys: made once in their folder and found there again, the
// private halves readable by their owner only, damaged files left alone.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/files.h"
#include "platform/store/test_store_keys.h"
#include "support/temp_folder.h"

namespace qelvar::platform::store {
namespace {

namespace fs = std::filesystem;

TEST(TestStoreKeys, AreMadeOnceInTheirFolderAndFoundAgain) {
  const support::TempFolder folder("store-keys");
  const fs::path keys = folder / "keys";
  std::string error;
  // The test does not create this subfolder itself, so InFolder has to make it along with the
  // keys.
  auto made = TestStoreKeys::InFolder(keys, &error);
  ASSERT_TRUE(made) << error;
  auto again = TestStoreKeys::InFolder(keys, &error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->AppleRootPem(), made->AppleRootPem());
  EXPECT_EQ(again->GoogleKeyBase64(), made->GoogleKeyBase64());
  EXPECT_EQ(core::ReadTextFile(TestStoreKeys::AppleRootFile(keys)), made->AppleRootPem());
  // The Google key file ends with one newline that GoogleKeyBase64 leaves out, while the Apple
  // root file matches its accessor exactly.
  EXPECT_EQ(core::ReadTextFile(TestStoreKeys::GoogleKeyFile(keys)), made->GoogleKeyBase64() + "\n");
  for (const auto& entry : fs::directory_iterator(keys)) {
    // Files are picked by the word "private" in their name, so a new private key file needs that
    // word to be checked here.
    if (entry.path().filename().string().find("private") == std::string::npos) continue;
    EXPECT_EQ(fs::status(entry).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
        << entry.path().filename();
  }
}

TEST(TestStoreKeys, ADamagedKeyIsReportedAndLeftAsItIs) {
  const support::TempFolder folder("store-keys");
  ASSERT_TRUE(TestStoreKeys::InFolder(folder.path()));
  const fs::path leaf = folder / "apple-leaf-private-key.pem";
  // The first InFolder call made this file. Overwriting it gives the second call a key that is
  // present but unreadable, which must not be treated like a missing one and made anew.
  ASSERT_TRUE(core::WriteFileAtomically(leaf, "not a key"));
  std::string error;
  EXPECT_FALSE(TestStoreKeys::InFolder(folder.path(), &error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
  EXPECT_EQ(core::ReadTextFile(leaf), "not a key");
}

}  // namespace
}  // namespace qelvar::platform::store
