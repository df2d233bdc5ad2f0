#pragma once
// What the fuzz programs share: a scratch folder per process, whole files, quiet
// logs, the framing of inputs that hold several files, and the check that stops a
// run when the code under test breaks a promise.
//
// A program is one file <name>.cpp with LLVMFuzzerTestOneInput (and, when it sets
// up once, LLVMFuzzerInitialize) and one qelvar_fuzz_target line in CMakeLists.txt.
// It runs the real entry point and never catches what that throws: an escaping
// exception, a sanitizer report or a broken Expect is a finding.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qelvar::fuzz {

// This process's scratch folder, removed when the process ends normally.
const std::filesystem::path& Scratch();
// Scratch()/name, emptied (made when missing).
std::filesystem::path FreshFolder(std::string_view name);

void WriteBytes(const std::filesystem::path& file, std::string_view bytes);
std::string ReadBytes(const std::filesystem::path& file);

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Logs go nowhere, unless QELVAR_FUZZ_LOG is set (to read a finding with its log).
void QuietLogs();

// Prints what broke and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Broken(std::string_view what);
inline void Expect(bool holds, std::string_view what) {
  if (!holds) Broken(what);
}

// Where two texts first differ, with a little of each around it (for a Broken message).
std::string FirstDifference(std::string_view a, std::string_view b);

// Whether the bytes are UTF-8 text (no overlong forms, surrogates or values past U+10FFFF).
bool IsUtf8(std::string_view bytes);

// Several files in one input: each starts with a line "--- NAME" and holds the
// lines up to the next such line, each with its newline. Bytes
// before the first header are ignored. Only plain file names are kept (no '/',
// no NUL, not "." or "..", at most 255 bytes), so that an input never names a path outside the
// folder it is written into; a name given twice keeps its last file.
struct NamedFile {
  std::string name;
  std::string bytes;
};
std::vector<NamedFile> SplitFiles(std::string_view input);

}  // namespace qelvar::fuzz
