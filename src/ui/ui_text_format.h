#pragma once
// Number and time texts the cards and widgets show, and the asset id of a content icon.

#include <cstdint>
#include <string>
#include <string_view>

namespace qelvar::ui {

// "N0": a whole number with the digit groups of the number locale.
std::string FormatN0(std::int64_t value);
// "N2": two decimals, with the digit groups of the number locale.
std::string FormatN2(double value);
// A countdown: "MM:SS", or "H:MM:SS" from an hour on; negative spans show 00:00.
std::string FormatCountdown(std::int64_t seconds);
// "icons/<name>" for a content icon name; a name with a folder is already an asset id.
std::string IconAsset(std::string_view icon);
// The pattern under a language key with "{0}", "{1}" filled in.
std::string FormatWith(std::string_view key, std::string_view first, std::string_view second = {});
// The language whose texts are in force ("" before any); widgets redraw when it changes.
const std::string& ShownLanguage();

}  // namespace qelvar::ui
