#include <gtest/gtest.h>

#include <QApplication>

#include "core/model/LocaleFormat.hpp"

// Widget suites run offscreen unless the caller chose a platform.
int main(int argc, char** argv)
{
    tallyglass::Locale::setCurrent(tallyglass::Locale{"en_US"});
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app{argc, argv};
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
