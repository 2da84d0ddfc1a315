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

class QAction;
class QToolBar;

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

// A one-pixel separator line, optionally inset on the leading side.
class Hairline : public QWidget {
    Q_OBJECT
public:
    explicit Hairline(int leadingInset = 0, Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_inset;
    Qt::Orientation m_orientation;
};

// One line of plain text that gives way in its middle when it does not fit,
// so both the vendor and the model's own name stay readable.
class MiddleElidedText : public QWidget {
    Q_OBJECT
public:
    MiddleElidedText(QString text, QFont font, AdaptiveColor color, QWidget* parent = nullptr);
    [[nodiscard]] const QString& text() const { return m_text; }
    // What is drawn at the current width.
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QFont m_font;
    AdaptiveColor m_color;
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
    QPointer<QToolBar> m_toolbar;
    QPointer<QAction> m_action;
};

// Puts `text` on the desktop's clipboard as plain text.
void copyPlainText(const QString& text);

}  // namespace tallyglass::orpages
