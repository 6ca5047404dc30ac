#include <gtest/gtest.h>

#include <string>

#include "base/ShownText.h"

namespace eqnet {
namespace {

TEST(ShownText, ControlCharactersAreEscapedAndOtherTextKept)
{
    EXPECT_EQ(shownText("runs/EqBerea"), "runs/EqBerea");
    EXPECT_EQ(shownText("a\nb\rc\td"), "a\\x0Ab\\x0Dc\\x09d");
    EXPECT_EQ(shownText(std::string("\x1b[2J\x7f\0", 6)), "\\x1B[2J\\x7F\\x00");
    // UTF-8 names stay readable; tokens of number files show every byte past ASCII.
    EXPECT_EQ(shownText("donn\xC3\xA9"
                        "es"),
              "donn\xC3\xA9"
              "es");
    EXPECT_EQ(shownText("\xEF\xBB\xBF"
                        "1",
                        true),
              "\\xEF\\xBB\\xBF1");
    EXPECT_EQ(shownName(std::filesystem::path("a\nb") / "c"), "a\\x0Ab/c");
}

} // namespace
} // namespace eqnet
