#include <optional>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/model/LocaleFormat.hpp"
#include "support/ChildProcess.hpp"

// Store and platform suites: an event loop for queued calls, coroutines and D-Bus.
int main(int argc, char** argv)
{
    if (const std::optional<int> code = tallyglass::test::runRequestedChildWork(argc, argv)) {
        return *code;
    }
    tallyglass::Locale::setCurrent(tallyglass::Locale{"en_US"});
    QCoreApplication app{argc, argv};
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
