#pragma once

#include <functional>
#include <vector>

#include <QAction>
#include <QUrl>
#include <QWidget>

#include "app/about/AppMetadata.hpp"

namespace tallyglass {

class MonitorStore;

// The route of the About settings page.
inline constexpr const char* aboutSettingsRoute = "settings:about";

// "About Tallyglass" (or "About & Support" with its icon): opens the dashboard
// on the About settings page.
class AboutSettingsButton : public QAction {
    Q_OBJECT

public:
    // `openDashboard` opens the dashboard window and brings the application
    // to the front.
    AboutSettingsButton(MonitorStore& store, bool showsIcon, std::function<void()> openDashboard,
                        QObject* parent = nullptr);

private:
    MonitorStore& m_store;
    std::function<void()> m_openDashboard;
};

// A row that opens a support link: chip, title and detail, an arrow.
class SupportLink : public QWidget {
    Q_OBJECT

public:
    SupportLink(const QString& title, const QString& detail, const QString& systemImage, QUrl destination,
                QWidget* parent = nullptr);

    [[nodiscard]] const QUrl& destination() const { return m_destination; }

signals:
    void opened(const QUrl& destination);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void open();

    QUrl m_destination;
};

// The About settings page: the product card, the support card with the links
// our build sets (none: no card) and the maker's notice.
class AboutSettingsPage : public QWidget {
    Q_OBJECT

public:
    explicit AboutSettingsPage(QWidget* parent = nullptr);
    explicit AboutSettingsPage(const std::vector<SupportLinkItem>& links, QWidget* parent = nullptr);
};

}  // namespace tallyglass
