#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include "ui/design/Brand.hpp"
#include "ui/design/BrandImages.hpp"

class QPainter;

namespace tallyglass {

// The sizes inside a square badge of side `size`.
struct BadgeGeometry {
    qreal cornerRadius;    // never under 4
    qreal logoSide;
    qreal initialsPixels;  // never under 9
    qreal symbolPixels;
};
[[nodiscard]] BadgeGeometry badgeGeometry(qreal size);

// The initial a badge shows for a model identifier: the first character of the
// vendor part ("anthropic/claude-3.5" gives A), upper-cased; none for an empty id.
[[nodiscard]] std::optional<QString> badgeInitial(const QString& modelID);

// What a badge shows, in order of preference: a logo, initials, a symbol.
struct BadgeContent {
    std::optional<BrandImage> logo;
    std::optional<QString> initials;
    QString symbol;
    AdaptiveColor tint;
};

// A badge of `content` in the square `box`, for views that paint their own rows.
void paintBadge(QPainter& painter, const QRectF& box, const BadgeContent& content);

// A small tinted square that identifies a vendor beside its name. It is
// decoration: the name beside it is what assistive technology reads.
class BadgeView : public QWidget {
    Q_OBJECT
public:
    BadgeView(BadgeContent content, qreal size, QWidget* parent = nullptr);
    [[nodiscard]] const BadgeContent& content() const { return m_content; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BadgeContent m_content;
    qreal m_size;
};

struct BrandIconGeometry {
    qreal cornerRadius;  // never under 3
    qreal fallbackSide;
};
[[nodiscard]] BrandIconGeometry brandIconGeometry(qreal size);

// The application's own mark, clipped to a rounded square.
class BrandIcon : public QWidget {
    Q_OBJECT
public:
    explicit BrandIcon(qreal size, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
};

// A capsule saying the figures come from OpenRouter.
class OpenRouterSourceBadge : public QWidget {
    Q_OBJECT
public:
    explicit OpenRouterSourceBadge(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tallyglass
