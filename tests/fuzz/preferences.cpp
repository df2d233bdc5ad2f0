// The preferences file: the input is the bytes of preferences.json. A damaged
// file must be kept byte for byte beside it; whatever was read must save, and the
// saved file must read back sound with the same values (texts that are not UTF-8
// are saved with U+FFFD in place of their bad bytes).

#include "platform/core/preferences.h"
#include "fuzz/fuzz_support.h"

using namespace qelvar;
using platform::core::Preferences;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLogs();
  return 0;
}

namespace {

// The keys the game stores, and one of each value type.
const char* const kTextKeys[] = {"LOGIN_TOKEN", "PLAYER_ID", "QELVAR_DEVICE_ID", ""};
const char* const kNumberKeys[] = {"G_IS_AUTO_PLAY", "SETTING_MUSIC_VOLUME", "SETTING_SFX_MUTE"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::AsText(data, size);
  const auto file = fuzz::FreshFolder("preferences") / "preferences.json";
  fuzz::WriteBytes(file, bytes);

  Preferences first({.file = file});
  if (!first.DamagedCopy().empty())
    fuzz::Expect(fuzz::ReadBytes(first.DamagedCopy()) == bytes, "a damaged file is kept byte for byte");
  first.SetString("FUZZ_TEXT", std::string(bytes.substr(0, 64)));
  first.SetInt("FUZZ_INT", static_cast<int32_t>(size));
  first.SetFloat("FUZZ_FLOAT", static_cast<float>(size) / 3);
  fuzz::Expect(first.Save(), "what was read saves");

  Preferences second({.file = file});
  fuzz::Expect(second.DamagedCopy().empty(), "a saved file reads back sound");
  for (const char* key : kTextKeys) {
    fuzz::Expect(second.HasKey(key) == first.HasKey(key), "a saved key is there again");
    const std::string text = first.GetString(key, "none");
    if (fuzz::IsUtf8(text)) fuzz::Expect(second.GetString(key, "none") == text, "a saved text reads back");
  }
  for (const char* key : kNumberKeys) {
    fuzz::Expect(second.GetInt(key, -7) == first.GetInt(key, -7), "a saved whole number reads back");
    fuzz::Expect(second.GetFloat(key, -7) == first.GetFloat(key, -7), "a saved number reads back");
  }
  if (fuzz::IsUtf8(first.GetString("FUZZ_TEXT")))
    fuzz::Expect(second.GetString("FUZZ_TEXT") == first.GetString("FUZZ_TEXT"), "a set text reads back");
  fuzz::Expect(second.GetInt("FUZZ_INT") == first.GetInt("FUZZ_INT"), "a set whole number reads back");
  fuzz::Expect(second.GetFloat("FUZZ_FLOAT") == first.GetFloat("FUZZ_FLOAT"), "a set number reads back");
  return 0;
}
