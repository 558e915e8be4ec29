// Removing a variable from the environment on Windows, where the C runtime keeps a copy of it
// (for getenv) beside the system's block (what a started program inherits).
#include "marvolt/platform/Process.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

namespace {

constexpr const char* kName = "MARVOLT_TEST_SECRET";

bool inSystemBlock()
{
    char value[64];
    return GetEnvironmentVariableA(kName, value, sizeof value) != 0;
}

}  // namespace

TEST(EnvironmentTest, RemovedFromTheRuntimeCopyAndTheSystemBlock)
{
    struct Case {
        const char* how;
        void (*set)();
    };
    const Case cases[] = {
        {"through the C runtime", [] { _putenv_s(kName, "stage-crew-42"); }},
        {"in the system block only", [] { SetEnvironmentVariableA(kName, "stage-crew-42"); }},
    };
    for (const Case& c : cases) {
        c.set();
        ASSERT_TRUE(inSystemBlock()) << c.how;
        marvolt::platform::removeEnvironmentVariable(kName);
        EXPECT_EQ(std::getenv(kName), nullptr) << c.how;
        EXPECT_FALSE(inSystemBlock()) << c.how;
    }
    // Removing what is not there is no error.
    marvolt::platform::removeEnvironmentVariable(kName);
    EXPECT_FALSE(inSystemBlock());
}
