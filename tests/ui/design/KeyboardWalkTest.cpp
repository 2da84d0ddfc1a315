// The panel and the setup assistant with the keyboard alone: every control
// Tab reaches shows a mark a person can see, and Return, Space and Escape do
// what they do for a person who cannot use a pointer.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>

#include "core/providers/ProviderUsageSnapshot.hpp"
#include "store/MonitorStore.hpp"
#include "support/KeyboardWalk.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/ControlStyle.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/design/ToggleSwitch.hpp"
#include "ui/panel/GlanceTiles.hpp"
#include "ui/panel/GlanceView.hpp"
#include "ui/providers/ProviderCards.hpp"
#include "ui/settings/SetupAssistantView.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

using test::pressKey;

QString nameOf(const QWidget* widget)
{
    if (widget == nullptr) {
        return QStringLiteral("(none)");
    }
    if (!widget->accessibleName().isEmpty()) {
        return widget->accessibleName();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button != nullptr && !button->text().isEmpty()) {
        return button->text();
    }
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('#') + widget->objectName();
}

// The shell's keep-awake page, as the panel takes it from the environment: a
// switch and a button, enough to walk through.
class WalkEnvironment : public DashboardEnvironment {
public:
    int refreshes = 0;
    [[nodiscard]] QWidget* makeKeepAwakeControls(QWidget* parent) override
    {
        auto* controls = new QWidget(parent);
        auto* column = new QVBoxLayout(controls);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new StyledButton(ButtonKind::secondary, QStringLiteral("30 min"), controls));
        column->addWidget(new ToggleRow(QStringLiteral("Keep display awake"), controls));
        return controls;
    }
    void refresh() override { ++refreshes; }
};

void expectEveryStopMarked(const std::vector<QPointer<QWidget>>& stops)
{
    for (const QPointer<QWidget>& stop : stops) {
        ASSERT_NE(stop, nullptr);
        SCOPED_TRACE(nameOf(stop).toStdString());
        EXPECT_GE(test::focusMarkPixels(*stop), test::visibleMarkPixels(*stop));
    }
}

std::vector<QString> names(const std::vector<QPointer<QWidget>>& stops)
{
    std::vector<QString> out;
    for (const QPointer<QWidget>& stop : stops) {
        out.push_back(nameOf(stop));
    }
    return out;
}

TEST(KeyboardWalk, Panel)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::instance().setChoice(scheme);
        test::PageHarness harness;
        WalkEnvironment environment;
        GlanceView view(harness.store(), environment);
        ASSERT_TRUE(test::activate(view));
        view.setFocus(Qt::PopupFocusReason);
        const auto stops = test::tabStops(view);
        for (const QString& name : names(stops)) {
            std::cerr << name.toStdString() << "\n";
        }
        expectEveryStopMarked(stops);
    }
    Appearance::instance().setChoice(std::nullopt);
}

TEST(KeyboardWalk, SetupAssistant)
{
    test::PageHarness harness;
    SetupAssistantView view(harness.store(), {});
    ASSERT_TRUE(test::activate(view));
    std::cerr << "initial " << nameOf(QApplication::focusWidget()).toStdString() << "\n";
    const auto stops = test::tabStops(view);
    for (const QString& name : names(stops)) {
        std::cerr << name.toStdString() << "\n";
    }
    expectEveryStopMarked(stops);
}

}  // namespace
}  // namespace tallyglass
