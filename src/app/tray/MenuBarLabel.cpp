/*
 * Turns one set of inputs into what the tray item shows. menuBarLabel() picks the status symbol
 * and the title, then joins title, connection state, reading time and keep-awake state into one
 * description. menuIcon() is a separate step that draws a symbol name and the brand mark into an
 * image; the mark is loaded once and kept.
 */
#include "app/tray/MenuBarLabel.hpp"

#include <chrono>
#include <vector>

#include <QPainter>

#include "core/model/Dates.hpp"
#include "ui/design/BrandImages.hpp"
#include "ui/design/RelativeTime.hpp"
#include "ui/design/Symbols.hpp"

namespace tallyglass {

std::string stateWord(MonitorConnectionState state)
{
    switch (state) {
    case MonitorConnectionState::setupNeeded:
        return "Setup needed";
    case MonitorConnectionState::refreshing:
        return "Refreshing";
    case MonitorConnectionState::connected:
        return "Connected";
    case MonitorConnectionState::partialData:
        return "Partial data";
    case MonitorConnectionState::stale:
        return "Stale";
    case MonitorConnectionState::offline:
        return "Offline";
    }
    // Reached when the value matches no case; menuBarLabel() leaves the empty word out.
    return {};
}

namespace {

// The first match wins, so missing keys and data trouble outrank alerts, and alerts outrank
// keep-awake. A stale connection with alerts and keep-awake on gives the triangle; a connected one
// with keep-awake alone gives the cup.
std::optional<std::string> statusSymbol(const MenuBarLabelInputs& in)
{
    if (in.openRouterEnabled) {
        switch (in.connectionState) {
        case MonitorConnectionState::partialData:
        case MonitorConnectionState::stale:
        case MonitorConnectionState::offline:
            return "exclamationmark.triangle";
        case MonitorConnectionState::setupNeeded:
            return "key";
        case MonitorConnectionState::refreshing:
        case MonitorConnectionState::connected:
            if (in.hasActiveAlerts) {
                return "bell.badge.fill";
            }
            break;
        }
    } else {
        // Without OpenRouter neither the connection state nor the alerts count here; the providers
        // decide.
        if (!in.hasActiveProviders) {
            return "key";
        }
        if (in.isProviderDataMissing) {
            return "exclamationmark.triangle";
        }
    }
    if (in.keepAwakeActive) {
        return "cup.and.saucer.fill";
    }
    return std::nullopt;
}

std::string title(const MenuBarLabelInputs& in)
{
    if (!in.openRouterEnabled) {
        return {};
    }
    // A stored mode that is not recognised falls back to the remaining balance.
    const MenuBarDisplayMode mode =
        EnumRaw<MenuBarDisplayMode>::fromRaw(in.menuBarModeRawValue).value_or(MenuBarDisplayMode::balanceRemaining);
    return MenuBarTitleBuilder::title(in.latestSnapshot, in.latestSpend, mode, in.moneyFormatter, false);
}

}  // namespace

MenuBarLabelContent menuBarLabel(const MenuBarLabelInputs& inputs)
{
    MenuBarLabelContent content;
    content.statusSymbol = statusSymbol(inputs);
    content.title = title(inputs);

    std::vector<std::string> parts{content.title, stateWord(inputs.connectionState)};
    if (inputs.latestSnapshot) {
        if (const auto updated = knownReadingDate(inputs.latestSnapshot->capturedAt, inputs.now)) {
            parts.push_back("Last updated " + lastUpdatedText(*updated));
        }
    }
    parts.emplace_back(inputs.keepAwakeActive ? "Keep awake on" : "Keep awake off");
    for (const auto& part : parts) {
        // Skipped before the separator is added, so no stray full stop appears: an empty title, no
        // snapshot, a connected state and keep-awake off give "Connected. Keep awake off".
        if (part.empty()) {
            continue;
        }
        if (!content.statusDescription.empty()) {
            content.statusDescription += ". ";
        }
        content.statusDescription += part;
    }
    return content;
}

std::string lastUpdatedText(Instant capturedAt)
{
    std::string text = formatLocalDateShortTime(capturedAt);
    return text.empty() ? formatInternetDateTime(capturedAt) : text;
}

QImage menuIcon(const std::optional<std::string>& status, const QColor& tint, qreal devicePixelRatio)
{
    static const std::optional<BrandImage> trayMark = trayMarkImage();

    // Sized in device pixels but painted in logical units: width 33 at ratio 2 gives 66 by 28
    // pixels, while the drawing below still works in 33 by 14.
    const auto canvas = [devicePixelRatio](int width) {
        QImage image{qRound(width * devicePixelRatio), qRound(trayIconHeight * devicePixelRatio),
                     QImage::Format_ARGB32_Premultiplied};
        image.setDevicePixelRatio(devicePixelRatio);
        // A new QImage starts with undefined pixels.
        image.fill(Qt::transparent);
        return image;
    };

    if (!trayMark) {
        const std::string name = status.value_or("waveform");
        // Tested before a canvas is made, so the caller gets a null image rather than a blank one.
        if (!symbolCodepoint(name)) {
            return {};
        }
        QImage image = canvas(trayIconHeight);
        QPainter painter{&image};
        paintSymbol(painter, name, QRectF{0, 0, trayIconHeight, trayIconHeight}, 12, tint);
        return image;
    }

    const bool hasSymbol = status && symbolCodepoint(*status);
    QImage image = canvas(hasSymbol ? trayIconWithSymbolWidth : trayIconMarkWidth);
    QPainter painter{&image};
    painter.setRenderHint(QPainter::Antialiasing);
    // The mark's box is 10 high with 2 above and below it in the height of 14. The symbol's box
    // starts at 21, 3 after the mark, and ends at 33, the edge of the wide canvas.
    paintBrandImage(painter, *trayMark, QRectF{0, 2, 18, 10}, tint);
    if (hasSymbol) {
        paintSymbol(painter, *status, QRectF{21, 1, 12, 12}, 12, tint);
    }
    return image;
}

}  // namespace tallyglass
