/*
 * Puts the tab's title over the content that a page factory makes, and starts a store refresh when
 * the page is shown. The content is built once, in the constructor, and stays for the life of the
 * view. Each later showing only runs the refresh chosen by the tab.
 */
#include "ui/settings/SettingsView.hpp"

#include <QShowEvent>
#include <QVBoxLayout>

#include <QCoroTask>

#include "store/MonitorStore.hpp"
#include "ui/design/Typography.hpp"
#include "ui/settings/SettingsForm.hpp"

namespace tallyglass {

// The copied context still holds references, so the store and the environment must outlive the
// view.
SettingsView::SettingsView(const SettingsPageContext& context, const SettingsPageFactory& page, QWidget* parent)
    : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("settingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_title = new TextView(settingsPageTitle(context.tab), systemFont(30, FontWeight::bold), SystemColors::primaryLabel,
                           this);
    m_title->setObjectName(QStringLiteral("settingsPageTitle"));
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(settingsPageMargin, 12, settingsPageMargin, 0);
    titleRow->addWidget(m_title);
    layout->addLayout(titleRow);

    // Calling an empty std::function throws, so it is tested first. A factory that returns null
    // ends in the same blank widget, so content() is not null once the view is built.
    m_content = page ? page(context, this) : nullptr;
    if (m_content == nullptr) {
        m_content = new QWidget(this);
    }
    layout->addWidget(m_content, 1);
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window coming back from being minimised is not the page appearing again.
    if (!event->spontaneous()) {
        runPageTask();
    }
}

void SettingsView::runPageTask()
{
    // The outcome shows through what the store publishes; a page that goes away
    // first drops its continuation with it.
    switch (m_context.tab) {
    case SettingsTab::budgets:
        QCoro::connect(m_context.store.refreshNotificationAuthorizationStatus(), this, [] {});
        return;
    case SettingsTab::models:
        QCoro::connect(m_context.store.refreshModelCatalogIfNeeded(), this, [] {});
        return;
    // With no default label, a compiler that checks switches can point out a new tab that has no
    // case here.
    case SettingsTab::general:
    case SettingsTab::providers:
    case SettingsTab::keepAwake:
    case SettingsTab::about:
    case SettingsTab::data:
        return;
    }
}

}  // namespace tallyglass
