/*
 * Runs any requested child work and exits, or else prepares locale and platform and runs the
 * tests.
 */
#include <optional>

#include <gtest/gtest.h>

#include <QApplication>

#include "core/model/LocaleFormat.hpp"
#include "support/ChildProcess.hpp"

// Widget suites run offscreen unless the caller chose a platform.
int main(int argc, char** argv)
{
    if (const std::optional<int> code = tallyglass::test::runRequestedChildWork(argc, argv)) {
        return *code;
    }
    tallyglass::Locale::setCurrent(tallyglass::Locale{"en_US"});
    // Has to precede QApplication, which reads the variable when constructed; an empty value
    // counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app{argc, argv};
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
