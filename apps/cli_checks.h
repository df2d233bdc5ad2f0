#pragma once
// Checks of command-line values the programs share, each with a message that
// says what the option wants.

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace qelvar::apps {

// A whole number of at least `min`, checked on the text: a minus sign would
// otherwise wrap round into a huge unsigned number.
inline CLI::Validator WholeNumberFrom(unsigned long long min) {
  return CLI::Validator(
      [min](std::string& text) -> std::string {
        const std::string wanted =
            "wants a whole number of " + std::to_string(min) + " or more, not '" + text + "'";
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return wanted;
        errno = 0;
        const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
        if (errno == ERANGE) return "'" + text + "' is too large";
        return value < min ? wanted : std::string();
      },
      "");
}

// A file or folder name: empty is refused rather than taken as "the default".
inline CLI::Validator NotEmpty() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return text.empty() ? "wants a name; leave the option out to use the default" : std::string();
      },
      "");
}

// A number of seconds: NaN and infinities fall through every range check.
inline CLI::Validator FiniteSeconds() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        const bool number = end != text.c_str() && *end == '\0' && std::isfinite(value);
        return number ? std::string() : "wants a number of seconds, not '" + text + "'";
      },
      "");
}

}  // namespace qelvar::apps
