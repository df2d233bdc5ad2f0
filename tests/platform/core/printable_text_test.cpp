/*
 * Feeds PrintableText a table of inputs, one parameterized test for each row, and compares the
 * result with the exact text expected. Well-formed UTF-8 has to come back unchanged, while control
 * characters and bytes that do not form valid UTF-8 each become a backslash, an x and two
 * uppercase hex digits.
 */
#include "platform/core/printable_text.h"

#include <gtest/gtest.h>
#include "support/case_name.h"

namespace qelvar::platform::core {
namespace {

struct PrintableCase {
  const char* what;
  std::string text;
  std::string shown;
};

class Printable : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(Printable, KeepsUtf8AndEscapesTheRest) {
  EXPECT_EQ(PrintableText(GetParam().text), GetParam().shown) << GetParam().what;
}

// Some literals are split after a hex escape because C++ lets such an escape take in any number of
// hex digits: unsplit, the B after \xFF would be read as part of one escape, \xFFB.
INSTANTIATE_TEST_SUITE_P(
    Cases, Printable,
    ::testing::Values(PrintableCase{"plain text", "Forest Edge", "Forest Edge"},
                      PrintableCase{"valid UTF-8 of two, three and four bytes",
                                    "N\xC3\xA4"
                                    "chste \xE2\x82\xAC \xF0\x9F\x90\x89",
                                    "N\xC3\xA4"
                                    "chste \xE2\x82\xAC \xF0\x9F\x90\x89"},
                      PrintableCase{"a stray byte",
                                    "A\xFF"
                                    "B",
                                    "A\\xFFB"},
                      PrintableCase{"control characters", std::string("a\tb\nc\x7f", 6),
                                    "a\\x09b\\x0Ac\\x7F"},
                      PrintableCase{"a sequence cut short at the end", "ok\xE2\x82", "ok\\xE2\\x82"},
                      PrintableCase{"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
                      PrintableCase{"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
                      PrintableCase{"above U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"}),
    ::qelvar::support::CaseName<PrintableCase>);

}  // namespace
}  // namespace qelvar::platform::core
