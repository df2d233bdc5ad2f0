#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/base_item.h"
#include "data/named_definition.h"

namespace qelvar::data {

// What the purchase platform knows of a product, as the package texts need it.
struct ProductCatalogItem {
  std::string id;
  std::string defaultTitle;
  std::string defaultDescription;
};

struct ProductMetadata {
  std::string localizedTitle;
  std::string localizedDescription;
  std::string localizedPrice;  // decimal number in its plain text form
  std::string isoCurrencyCode;
};

struct IapPackage : BaseGameData {
  std::string productId;  // the store product id; also the package's id
  AssetId icon;
  int32_t rewardSoftCurrency = 0;
  int32_t rewardHardCurrency = 0;
  std::vector<ItemAmount> rewardItems;

  const std::string& Id() const override { return productId; }

  std::string GetTitle(const ProductCatalogItem* catalog, const ProductMetadata* metadata) const;
  std::string GetDescription(const ProductCatalogItem* catalog, const ProductMetadata* metadata) const;
  std::string GetSellPrice(const ProductCatalogItem* catalog, const ProductMetadata* metadata) const;
  std::string ToJson() const;
};

}  // namespace qelvar::data
