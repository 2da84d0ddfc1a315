#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QTimer>
#include <QWidget>

#include "core/model/Dates.hpp"
#include "core/model/LocaleFormat.hpp"
#include "ui/design/Brand.hpp"

namespace tallyglass {

class SymbolView;
class TextView;

// What a badge for a relative change shows: 0.12 means 12 % more.
struct TrendBadgeContent {
    QString systemImage;
    QString percentText;
    QString accessibleName;
    AdaptiveColor color;
};
[[nodiscard]] TrendBadgeContent trendBadgeContent(double change, const Locale& locale = Locale::current());

// An arrow and a rounded percentage on a tinted capsule. More spend reads as a
// warning, less as good news; a change under 2 % stays neutral, and one that
// rounds to 0 % gets a flat mark.
class TrendBadge : public QWidget {
    Q_OBJECT
public:
    explicit TrendBadge(double change, QWidget* parent = nullptr);
    void setChange(double change);
    [[nodiscard]] const TrendBadgeContent& content() const { return m_content; }
    // From the top of the badge at its natural height to its text's baseline.
    [[nodiscard]] int firstBaseline() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TrendBadgeContent m_content;
};

inline constexpr int emptyStateMessageWidth = 360;

// A centred block for a page or card with nothing to show yet, with actions below.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString& systemImage, const QString& title, const QString& message, AdaptiveColor tint,
                   QWidget* actions = nullptr, QWidget* parent = nullptr);
    [[nodiscard]] TextView* messageView() const { return m_message; }

private:
    TextView* m_message;
};

// A tinted one-line (or wrapping) remark with a symbol.
class InsightBanner : public QWidget {
    Q_OBJECT
public:
    InsightBanner(const QString& text, const QString& systemImage, AdaptiveColor color, QWidget* parent = nullptr);
    [[nodiscard]] TextView* textView() const { return m_text; }
    [[nodiscard]] SymbolView* symbolView() const { return m_symbol; }
    [[nodiscard]] const AdaptiveColor& color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AdaptiveColor m_color;
    SymbolView* m_symbol;
    TextView* m_text;
};

// How fresh the shown data is; cached data always tells its age. A date
// ahead of the clock is no date (knownReadingDate).
[[nodiscard]] QString freshnessText(std::optional<Instant> lastUpdatedAt, bool isCached, Instant now,
                                    const Locale& locale = Locale::current());
[[nodiscard]] QString freshnessToolTip(std::optional<Instant> lastUpdatedAt, Instant now,
                                       const Locale& locale = Locale::current());

// A chip saying when the data was last updated, or "Syncing" while the data
// it dates is on its way and nothing of it is shown yet; it rereads the clock
// every 30 s.
class FreshnessChip : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<Instant()>;
    FreshnessChip(std::optional<Instant> lastUpdatedAt, bool isCached, Clock clock = {}, QWidget* parent = nullptr);
    void setState(std::optional<Instant> lastUpdatedAt, bool isCached, bool isSyncing = false);
    [[nodiscard]] const QString& text() const { return m_text; }
    // Rereads the clock and redraws; the timer calls it every 30 s.
    void tick();
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int tickMs = 30'000;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Instant> m_lastUpdatedAt;
    bool m_isCached;
    bool m_isSyncing = false;
    Clock m_clock;
    QString m_text;
    QTimer m_timer;
};

}  // namespace tallyglass
