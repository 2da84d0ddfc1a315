#include "app/shell/StartFailure.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace tallyglass {
namespace {

// Headless, as in CI: a display named in the environment does not make one
// that a person looks at, so a start that cannot go on only says why on the
// error output and ends, rather than wait for ever on a dialog no one sees.
TEST(StartFailure, WithoutADesktopItIsSaidOnTheErrorOutputAndNoDialogWaits)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":0");
    EXPECT_FALSE(isDesktopSession());

    testing::internal::CaptureStderr();
    const int status = refuseStart(QStringLiteral("Tallyglass cannot start"), QStringLiteral("The data is in use."));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "tallyglass: The data is in use.\n");

    if (display.isNull()) {
        qunsetenv("DISPLAY");
    } else {
        qputenv("DISPLAY", display);
    }
}

}  // namespace
}  // namespace tallyglass
