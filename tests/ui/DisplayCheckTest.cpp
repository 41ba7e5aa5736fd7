/*
 * Checks that MissingDisplayMessage() returns text exactly when no display can be reached, given
 * the platform, X and Wayland variables. Each variable is set or removed for one row and restored
 * afterwards, so rows never see each other's environment or the caller's.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "ui/DisplayCheck.h"

namespace quindo::testing {
namespace {

// Sets or removes one environment variable for the scope, restoring it after.
class ScopedEnv {
public:
    // Saves any current value before changing it; an absent value (nullopt) removes the variable
    // instead.
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is stored, so the name must outlive the object, as the string literals here
    // do.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(DisplayCheckTest, TellsWhenNoDisplayCanBeReached)
{
    struct Row {
        std::optional<std::string> platform;
        std::optional<std::string> display;
        std::optional<std::string> wayland;
        bool missing;
    };
    const Row rows[] = {
        {std::nullopt, std::nullopt, std::nullopt, true},
        {std::nullopt, std::string(), std::nullopt, true},
        // A local X display whose socket does not answer.
        {std::nullopt, std::string(":4711"), std::nullopt, true},
        {std::string("xcb"), std::string(":4711.0"), std::nullopt, true},
        {std::string("offscreen"), std::nullopt, std::nullopt, false},
        {std::nullopt, std::nullopt, std::string("wayland-0"), false},
        {std::string("xcb"), std::nullopt, std::string("wayland-0"), true},
        // A display on another host is taken as given.
        {std::nullopt, std::string("otherhost:0"), std::nullopt, false},
    };
    for (const Row& row : rows) {
        // Declared inside the loop, so each row's variables are restored, in reverse order, at the
        // end of its pass.
        ScopedEnv platform("QT_QPA_PLATFORM", row.platform);
        ScopedEnv display("DISPLAY", row.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", row.wayland);
        const std::string message = MissingDisplayMessage();
        EXPECT_EQ(!message.empty(), row.missing) << row.platform.value_or("-") << " " << row.display.value_or("-");
        if (row.missing) {
            // A missing display must be reported on one line that mentions xvfb-run.
            EXPECT_EQ(message.find('\n'), std::string::npos);
            EXPECT_NE(message.find("xvfb-run"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace quindo::testing
