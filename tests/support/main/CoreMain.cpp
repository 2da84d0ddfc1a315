#include <optional>

#include <gtest/gtest.h>

#include "core/model/LocaleFormat.hpp"
#include "support/ChildProcess.hpp"

// Every suite runs with the locale pinned to US English, whatever the machine says.
int main(int argc, char** argv)
{
    if (const std::optional<int> code = tallyglass::test::runRequestedChildWork(argc, argv)) {
        return *code;
    }
    tallyglass::Locale::setCurrent(tallyglass::Locale{"en_US"});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
