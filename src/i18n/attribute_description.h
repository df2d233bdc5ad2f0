#pragma once
// The multi-line text of an attribute set, with the bonus another set adds.

#include <string>

#include "data/attributes.h"

namespace qelvar::i18n {

// One FormatAttribute line per field that either set has non-zero, in field order.
std::string GetDescription(const data::CalculationAttributes& attributes,
                           const data::CalculationAttributes& bonus);

}  // namespace qelvar::i18n
