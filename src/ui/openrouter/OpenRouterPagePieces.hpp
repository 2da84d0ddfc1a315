#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/design/Brand.hpp"
#include "ui/design/MiddleElidedText.hpp"

class QAction;

namespace tallyglass {
class DashboardToolbar;
}

// Small pieces shared by the models, API keys and activity pages.
namespace tallyglass::orpages {

// A rounded rectangle filled with a colour at an opacity, holding a layout.
class TintedPanel : public QWidget {
    Q_OBJECT
public:
    TintedPanel(AdaptiveColor color, qreal opacity, qreal cornerRadius, QWidget* parent = nullptr);
    void setFill(AdaptiveColor color, qreal opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AdaptiveColor m_color;
    qreal m_opacity;
    qreal m_cornerRadius;
};

// A page's search field in the window's toolbar: added while the page is in
// a window with a toolbar, taken out when the page goes.
class ToolbarSearch : public QObject {
    Q_OBJECT
public:
    ToolbarSearch(QWidget* page, const QString& prompt, std::function<void(const QString&)> onChange);
    ~ToolbarSearch() override;
    // None while the page is not in a window with a toolbar.
    [[nodiscard]] QLineEdit* field() const { return m_field; }
    [[nodiscard]] const QString& text() const { return m_text; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    void detach();

    QWidget* m_page;
    QString m_prompt;
    QString m_text;
    std::function<void(const QString&)> m_onChange;
    QPointer<QLineEdit> m_field;
    QPointer<DashboardToolbar> m_toolbar;
    QPointer<QAction> m_action;
    // Left for another page: it comes back with an empty field, as a new page.
    bool m_startsEmpty = false;
};

// Puts `text` on the desktop's clipboard as plain text.
void copyPlainText(const QString& text);

}  // namespace tallyglass::orpages
