/*
 * Checks two name rules: an argument may go out to the server unless it holds CR, LF or NUL, and a
 * local name is refused when empty, "." or "..", or when it holds a slash or NUL.
 */
#include <gtest/gtest.h>

#include <string>

#include "connection/engine/NameRules.h"

namespace quindo::testing {
namespace {

using namespace engine;

using namespace std::string_literals;

TEST(NameRules, SendableArguments)
{
    EXPECT_TRUE(isSendableArgument("mi fichero.txt"));
    EXPECT_TRUE(isSendableArgument("caf\xe9"));
    EXPECT_TRUE(isSendableArgument(""));
    // The s suffix keeps the NUL inside "a\0b"; a plain literal would end at "a".
    for (const auto& bad : {"a\rb"s, "a\nDELE b"s, "a\0b"s})
        EXPECT_FALSE(isSendableArgument(bad)) << bad;
}

TEST(NameRules, SafeLocalNames)
{
    for (const auto& ok : {"a.txt"s, "..hidden"s, "..."s, "caf\xe9"s, "with space"s}) {
        EXPECT_TRUE(isSafeLocalName(ok)) << ok;
    }
    for (const auto& bad : {""s, "."s, ".."s, "../x"s, "a/b"s, "/etc/passwd"s, "a\0b"s}) {
        EXPECT_FALSE(isSafeLocalName(bad)) << bad;
    }
}

}  // namespace
}  // namespace quindo::testing
