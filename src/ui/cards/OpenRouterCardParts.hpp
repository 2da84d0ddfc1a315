#pragma once

#include <type_traits>

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLayout>
#include <QString>
#include <QWidget>

#include "ui/design/Brand.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/MiddleElidedText.hpp"

namespace tallyglass {

// A short text on a faint capsule of the text colour, such as "16 days left"
// or a context length.
class CapsuleText : public QWidget {
    Q_OBJECT
public:
    CapsuleText(const QString& text, const QFont& font, qreal fillOpacity, qreal horizontalInset, qreal verticalInset,
                QWidget* parent = nullptr);
    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QFont m_font;
    qreal m_fillOpacity;
    qreal m_horizontalInset;
    qreal m_verticalInset;
};

// A bare symbol that acts as a button, such as a card's stop mark.
class SymbolButton : public FocusableButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, qreal pixels, AdaptiveColor color, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_pixels;
    AdaptiveColor m_color;
};

// Puts `next` where `current` was in `layout` (at the end when there was none),
// hides and releases the old one at once so it never shows beside the new one,
// and makes `next` the current one.
template <typename W> void replaceInLayout(QLayout* layout, W*& current, std::type_identity_t<W>* next)
{
    QLayoutItem* old = current != nullptr ? layout->replaceWidget(current, next) : nullptr;
    if (old != nullptr) {
        delete old;
    } else {
        layout->addWidget(next);
    }
    if (current != nullptr) {
        current->hide();
        current->deleteLater();
    }
    current = next;
}

// Adds `item` to the top of `row`, lowered so that its first baseline,
// `itemBaseline` below its own top, meets the row's, `rowBaseline` below the
// row's top: a row aligned on its first text baseline.
void addOnFirstBaseline(QBoxLayout* row, QWidget* item, int itemBaseline, int rowBaseline);

// The column a page's cards stand in, 20 apart, named for the tests.
[[nodiscard]] QWidget* makePageColumn(const QString& objectName);

// A borderless text button in the accent colour, such as "See All".
class LinkButton : public FocusableButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tallyglass
