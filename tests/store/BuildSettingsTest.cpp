#include "store/BuildSettings.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

namespace tallyglass {
namespace {

TEST(BuildSettings, OverridesMustBeHttpsOrLoopbackHttp)
{
    struct Case {
        const char* url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://example.org/api/v1", true},
        {"https://openrouter.ai/api/v1", true},
        {"http://127.0.0.1:8080/api/v1", true},
        {"http://127.45.0.9/", true},
        {"http://localhost:3000", true},
        {"http://[::1]:9000/feed.json", true},
        {"http://example.org/api", false},
        {"http://128.0.0.1/", false},
        {"http://127.0.0.1.example.org/", false},
        {"http://10.0.0.1/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"https://user:secret@example.org/", false},
        {"not a url", false},
        {"", false},
        {"https://", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(build::isAcceptableOverride(c.url), c.accepted) << c.url;
    }
}

TEST(BuildSettings, EnvironmentOverrideOrBuiltIn)
{
    ::unsetenv(build::deepSeekBaseURLVariable);
    EXPECT_EQ(build::deepSeekBaseURL(), build::defaultDeepSeekBaseURL);
    ::setenv(build::deepSeekBaseURLVariable, "http://127.0.0.1:4567", 1);
    EXPECT_EQ(build::deepSeekBaseURL(), "http://127.0.0.1:4567");
    ::setenv(build::deepSeekBaseURLVariable, "http://evil.example.org", 1);
    EXPECT_EQ(build::deepSeekBaseURL(), build::defaultDeepSeekBaseURL);
    ::unsetenv(build::deepSeekBaseURLVariable);
    EXPECT_EQ(build::openRouterBaseURL().substr(0, 8), "https://");
    EXPECT_EQ(build::releaseFeedURL().substr(0, 8), "https://");
}

}  // namespace
}  // namespace tallyglass
