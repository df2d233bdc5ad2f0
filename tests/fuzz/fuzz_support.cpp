/*
 * Turns fuzz inputs into files on disk and reports broken promises. A program can cut its input
 * with SplitFiles, empty a folder with FreshFolder and fill it with WriteBytes before it runs the
 * code under test. These folders share one temporary parent, made on first use and kept from input
 * to input. A failed write ends in Broken, just as a failed Expect does.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

#include "platform/core/log.h"
#include "platform/core/log_settings.h"
#include "support/temp_folder.h"

namespace qelvar::fuzz {

namespace fs = std::filesystem;

const fs::path& Scratch() {
  static support::TempFolder folder("fuzz");
  return folder.path();
}

fs::path FreshFolder(std::string_view name) {
  fs::path folder = Scratch() / name;
  // Clears what the previous input left, so that a finding depends on its own input alone. Files
  // from an earlier call with the same name are gone afterwards.
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void WriteBytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A full disk may show only when the buffer is flushed. A failed open or write has already
  // marked the stream, so this one test covers all three.
  if (!out.flush()) Broken("cannot write the scratch file " + file.string());
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void QuietLogs() {
  if (std::getenv("QELVAR_FUZZ_LOG") == nullptr) platform::core::ConfigureLog({.toStderr = false});
}

void Broken(std::string_view what) {
  std::fprintf(stderr, "==fuzz== broken promise: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

namespace {

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." && name.find('/') == name.npos &&
         name.find('\0') == name.npos;
}

}  // namespace

std::string FirstDifference(std::string_view a, std::string_view b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  // Starts up to 40 bytes before the difference: at byte 100 it shows bytes 60 to 179.
  const size_t from = at < 40 ? 0 : at - 40;
  auto shown = [from](std::string_view text) {
    std::string out;
    for (char c : text.substr(std::min(from, text.size()), 120))
      out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
  };
  return "at byte " + std::to_string(at) + ": '" + shown(a) + "' then '" + shown(b) + "'";
}

bool IsUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t length = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    // Keeps the lead byte's payload bits; each later byte adds six. E2 82 AC gives 2, then 0x82,
    // then 0x20AC.
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // The smallest code that needs each length; E0 80 80 decodes to 0, below 0x800, and is refused
    // as overlong.
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::vector<NamedFile> SplitFiles(std::string_view input) {
  std::map<std::string, std::string> files;  // in name order, as a folder lists them
  std::string* current = nullptr;
  for (size_t at = 0; at < input.size();) {
    size_t end = input.find('\n', at);
    size_t next = end == input.npos ? input.size() : end + 1;
    std::string_view line = input.substr(at, next - at);
    if (line.starts_with("--- ")) {
      // Drops the four header characters and the newline: "--- a.json" with its newline is 11
      // bytes, which leaves 6 for the name.
      std::string_view name = line.substr(4, end == input.npos ? line.npos : line.size() - 5);
      // A refused name clears the pointer, so its lines are dropped too. Map entries stay in place
      // when others are added, so the pointer remains valid.
      current = IsPlainFileName(name) ? &(files[std::string(name)] = std::string()) : nullptr;
    } else if (current) {
      current->append(line);
    }
    at = next;
  }
  std::vector<NamedFile> out;
  for (auto& [name, bytes] : files) out.push_back({name, std::move(bytes)});
  return out;
}

}  // namespace qelvar::fuzz
