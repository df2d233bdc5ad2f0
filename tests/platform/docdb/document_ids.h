#pragma once

#include <string>
#include <vector>

#include "platform/docdb/document.h"

namespace qelvar::platform::docdb {

// The "Id" of each document, in order.
inline std::vector<std::string> Ids(const std::vector<Document>& documents) {
  std::vector<std::string> ids;
  for (const auto& document : documents) ids.push_back(document.at("Id").get<std::string>());
  return ids;
}

}  // namespace qelvar::platform::docdb
