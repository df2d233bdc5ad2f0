#pragma once
// Whole files for the tests: read, written and copied in one call each, failing
// loudly (an exception the test reports) instead of giving an empty text.

#include <filesystem>
#include <string>
#include <string_view>

namespace qelvar::support {

// The whole file, byte for byte.
std::string ReadFile(const std::filesystem::path& file);

// Replaces the file with `contents`, byte for byte; makes missing parent folders.
void WriteFile(const std::filesystem::path& file, std::string_view contents);

// Copies everything in folder `from` into folder `to` (made when missing).
void CopyFolder(const std::filesystem::path& from, const std::filesystem::path& to);

// A file or folder of the checked-in test fixtures (tests/fixtures).
std::filesystem::path FixturePath(const std::filesystem::path& relative);

}  // namespace qelvar::support
