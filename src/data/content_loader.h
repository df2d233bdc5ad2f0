#pragma once
// Reads the authored content (every *.json file of a content folder's data/) into
// a GameDatabase, reporting every fault of one run with its file and JSON pointer.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/game_database.h"

namespace qelvar::data {

struct ContentIssue {
  enum class Severity { Error, Warning };
  Severity severity = Severity::Error;
  std::string file;     // as the caller named it, e.g. "content/data/items.json"
  std::string pointer;  // JSON pointer of the faulty value; empty for the whole file
  int line = 0;         // for malformed JSON: where the parser stopped
  int column = 0;
  std::string message;

  bool IsError() const { return severity == Severity::Error; }
  // "FILE JSON-POINTER: message", or "FILE:LINE:COLUMN: message" for malformed JSON.
  std::string ToString() const;
};

struct ContentLoadResult {
  // Holds what could be read, set up; never null. With errors it is incomplete.
  std::unique_ptr<GameDatabase> database;
  std::vector<ContentIssue> issues;

  size_t ErrorCount() const;
  size_t WarningCount() const;
  bool ok() const { return ErrorCount() == 0; }
};

struct ContentFile {
  std::string name;  // shown in messages
  std::string text;
};

// Loads <contentDir>/data/*.json in name order, and warns about every icon the
// content names that is not a file <contentDir>/icons/<icon>.svg.
ContentLoadResult LoadContent(const std::filesystem::path& contentDir);
// The same from texts in memory (tests, tools, generated content); icons are not checked.
ContentLoadResult LoadContentFiles(const std::vector<ContentFile>& files);

// Malformed files first (what follows may come from them), then by file, each file's
// issues in the order they were found.
void SortContentIssues(std::vector<ContentIssue>& issues);

// Ids go into the export text unescaped: no double quote, backslash or control character.
bool IsValidContentId(std::string_view id);

}  // namespace qelvar::data

namespace qelvar::data {

// One line of counts, e.g. "12 items (10 characters, 2 equipment), 3 tiers, ...".
std::string SummarizeContent(const GameDatabase& database);

}  // namespace qelvar::data
