#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/model/LocaleFormat.hpp"

// Store and platform suites: an event loop for queued calls, coroutines and D-Bus.
int main(int argc, char** argv)
{
    tallyglass::Locale::setCurrent(tallyglass::Locale{"en_US"});
    QCoreApplication app{argc, argv};
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
