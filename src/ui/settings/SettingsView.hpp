#pragma once

#include <QWidget>

#include "ui/settings/SettingsPages.hpp"

namespace tallyglass {

class TextView;

// The frame of every settings page: the page title with its side margins, and
// the tab's page under it. Shown for a tab whose page needs fresh data, it asks
// the store for it once each time it appears: the notification permission for
// Budgets & Alerts, the model catalog for Tracked Models.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    // `page` builds the content; an empty one shows that the page is not there yet.
    SettingsView(const SettingsPageContext& context, const SettingsPageFactory& page, QWidget* parent = nullptr);

    [[nodiscard]] SettingsTab tab() const { return m_context.tab; }
    [[nodiscard]] TextView* titleView() const { return m_title; }
    [[nodiscard]] QWidget* content() const { return m_content; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void runPageTask();

    SettingsPageContext m_context;
    TextView* m_title;
    QWidget* m_content;
};

}  // namespace tallyglass
