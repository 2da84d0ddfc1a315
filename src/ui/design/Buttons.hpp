#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QSizeF>
#include <QVariantAnimation>

#include "ui/design/Brand.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/Painting.hpp"

namespace tallyglass {

// Menus and buttons take "&" as a mnemonic marker; doubling each one makes a
// label (a literal one, or a name from outside) show its ampersands as written.
[[nodiscard]] QString escapeMnemonics(const QString& text);

// Filled for the one main action, outlined for the others, round for buttons
// that show only a symbol.
enum class ButtonKind { primary, secondary, icon };

// Everything a button draws in one state. `hover` and `press` run from 0 to 1
// so that the animations can pass the states in between.
struct ButtonLook {
    QFont labelFont;
    QColor label;        // already dimmed when disabled
    QColor fillTop;
    QColor fillBottom;   // the primary fill fades towards the bottom
    QColor border;       // drawn inside the shape, 1 wide
    QColor shadow;       // under the shape; transparent when there is none
    qreal scale = 1;     // about the centre
    qreal opacity = 1;   // of the whole button
};

// A destructive button keeps its kind's shape and draws its label in the danger colour.
[[nodiscard]] ButtonLook buttonLook(ButtonKind kind, bool enabled, qreal hover, qreal press, ColorScheme scheme,
                                    qreal iconSize = 28, bool destructive = false);
// Room around a capsule's label, on each side: across, then above and below.
inline constexpr QSizeF primaryButtonPadding{16, 8};
inline constexpr QSizeF secondaryButtonPadding{14, 7};

// The shape around a label of `labelSize` (primary and secondary), or the icon's square.
[[nodiscard]] QSizeF buttonShapeSize(ButtonKind kind, QSizeF labelSize, qreal iconSize = 28);
// Whether a point lies on the button's shape: the capsule, or the icon's circle.
[[nodiscard]] bool buttonShapeContains(ButtonKind kind, const QRectF& shape, QPointF point);

inline constexpr qreal primaryShadowBlur = 5;
inline constexpr QPointF primaryShadowOffset{0, 2};
inline constexpr qreal hoverAnimationSeconds = 0.14;
inline constexpr qreal pressAnimationSeconds = 0.1;
// Between a capsule's symbol and its text.
inline constexpr qreal buttonSymbolSpacing = 6;

// A push button in one of the house styles. For the icon kind the label is a
// symbol name; its accessible name should be set by the caller. A capsule
// button (primary or secondary) may show a symbol before its label.
//
// The widget is exactly its capsule or circle, so that a layout lines its edges
// and its centre up with the text and controls beside it. The primary button's
// shadow is drawn around it, outside the widget, in the room its container gives.
class StyledButton : public FocusableButton {
    Q_OBJECT
public:
    StyledButton(ButtonKind kind, const QString& label, QWidget* parent = nullptr);
    StyledButton(ButtonKind kind, const QString& label, const QString& symbolName, QWidget* parent = nullptr);
    // An icon button of `size` points showing the symbol `symbolName`.
    static StyledButton* icon(const QString& symbolName, qreal size, QWidget* parent = nullptr);

    // The label as shown; text() holds it with its ampersands doubled, so that
    // no letter of it becomes a keyboard mnemonic.
    [[nodiscard]] const QString& label() const { return m_label; }
    void setLabel(const QString& label);
    // The symbol drawn before a capsule's label; empty for none.
    [[nodiscard]] const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbolName);
    // Where the label's symbol and text go inside the shape (empty when absent).
    [[nodiscard]] QRectF symbolRect() const;
    [[nodiscard]] QRectF textRect() const;

    // An action that removes or ends something: the label in the danger colour.
    void setDestructive(bool destructive);
    [[nodiscard]] bool isDestructive() const { return m_destructive; }

    // Stretch over the full width offered, label centred.
    void setFullWidth(bool fullWidth);
    [[nodiscard]] bool fullWidth() const { return m_fullWidth; }
    [[nodiscard]] ButtonKind kind() const { return m_kind; }
    [[nodiscard]] qreal hoverProgress() const { return m_hover; }
    // The hover fade, for tests that step it by hand.
    [[nodiscard]] QVariantAnimation& hoverAnimation() { return m_hoverAnimation; }
    // The area of the capsule or circle inside the widget.
    [[nodiscard]] QRectF shapeRect() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    // What the shape is laid around: the label, with its symbol when it has one.
    [[nodiscard]] virtual QSizeF labelSize() const;
    [[nodiscard]] FocusShape focusShape() const override;

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] ButtonLook look() const;
    // The shape as drawn now: pressed, it shrinks about its centre.
    void transformToPressedShape(QPainter& painter, const ButtonLook& look) const;
    void paintShadow(QPainter& painter) const;
    [[nodiscard]] qreal symbolPixels() const;
    void animateHover(bool on);

    ButtonKind m_kind;
    QString m_label;
    QString m_symbol;
    qreal m_iconSize = 28;
    bool m_fullWidth = false;
    bool m_destructive = false;
    qreal m_hover = 0;
    qreal m_press = 0;
    QVariantAnimation m_hoverAnimation;
    QVariantAnimation m_pressAnimation;
    QPointer<QWidget> m_shadow;
};

// A link: a symbol and a title in the accent colour, without chrome, that
// dims while pressed.
class SymbolLinkButton : public FocusableButton {
    Q_OBJECT
public:
    SymbolLinkButton(const QString& title, const QString& symbolName, const QFont& font, QWidget* parent = nullptr);
    [[nodiscard]] const QString& symbol() const { return m_symbol; }
    [[nodiscard]] QColor labelColor() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] qreal symbolPixels() const;

    QString m_symbol;
};

}  // namespace tallyglass
