/*
 * Opens the keep-awake tab over a store and checks that its form has a single section, with no
 * header, a fixed footer and a visible controls widget. Showing the page must leave both the
 * store's state and the disk as they were.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/design/Typography.hpp"
#include "ui/settings/KeepAwakePage.hpp"
#include "ui/settings/SettingsForm.hpp"
#include "ui/settings/SettingsTestSupport.hpp"

namespace tallyglass {
namespace {

class KeepAwakePageTest : public ::testing::Test, public test::SettingsFixture {};

TEST_F(KeepAwakePageTest, ShowsTheShellsControlsWithTheNoteAndChangesNothing)
{
    makeStore();
    // A copy, so the comparison at the end also catches a change made while the page was being
    // built.
    const PersistedMonitorState before = store().state();
    open(SettingsTab::keepAwake);
    auto* form = content<SettingsForm>();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->sections().size(), 1U);
    auto* section = static_cast<SettingsSection*>(form->sections().front());
    EXPECT_EQ(section->headerView(), nullptr);
    EXPECT_EQ(section->footerView()->text().toStdString(), keepAwakePageFooter);
    auto* controls = form->findChild<QWidget*>(QStringLiteral("keepAwakeControls"));
    ASSERT_NE(controls, nullptr);
    EXPECT_TRUE(controls->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(store().state(), before);
    EXPECT_FALSE(QFile::exists(statePath()));
}

}  // namespace
}  // namespace tallyglass
