#pragma once

#include <optional>
#include <string>

#include <QColor>
#include <QImage>

#include "core/model/Dates.hpp"
#include "core/model/DisplayModels.hpp"
#include "core/model/SpendWindows.hpp"
#include "core/model/UsageSnapshot.hpp"
#include "store/MonitorConnectionState.hpp"

namespace tallyglass {

// "Setup needed", "Refreshing", ...
[[nodiscard]] std::string stateWord(MonitorConnectionState state);

// Everything the tray item's icon and texts depend on.
struct MenuBarLabelInputs {
    bool openRouterEnabled = false;
    MonitorConnectionState connectionState = MonitorConnectionState::setupNeeded;
    bool hasActiveAlerts = false;
    bool hasActiveProviders = false;
    // Some active provider delivers no data (MonitorStore::isProviderDataMissing).
    bool isProviderDataMissing = false;
    bool keepAwakeActive = false;
    std::optional<UsageSnapshot> latestSnapshot;
    // Its spend now (SpendWindows::current); with a management key, the account's.
    std::optional<SpendWindows> latestSpend;
    std::string menuBarModeRawValue = "balanceRemaining";
    MoneyFormatter moneyFormatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP};
    // The store's clock: a reading dated ahead of it tells no time.
    Instant now{};
};

// What the tray item shows: a status symbol beside the mark, the live title
// and the description read by the tooltip and assistive technology.
struct MenuBarLabelContent {
    std::optional<std::string> statusSymbol;
    std::string title;
    std::string statusDescription;

    friend bool operator==(const MenuBarLabelContent&, const MenuBarLabelContent&) = default;
};

[[nodiscard]] MenuBarLabelContent menuBarLabel(const MenuBarLabelInputs& inputs);

// A capture time in the locale's abbreviated date and short time, local time.
[[nodiscard]] std::string lastUpdatedText(Instant capturedAt);

// Logical sizes of the tray icon: the mark alone, and the mark with a symbol.
inline constexpr int trayIconHeight = 14;
inline constexpr int trayIconMarkWidth = 18;
inline constexpr int trayIconWithSymbolWidth = 33;

// The tray icon: the application's mark with the status symbol beside it, in
// one colour (`tint`), rendered for a device pixel ratio. A symbol name the
// symbol table does not know leaves the mark alone on the narrow canvas.
// Without the mark the symbol alone (or a waveform) stands in; without either
// the image is empty.
[[nodiscard]] QImage menuIcon(const std::optional<std::string>& status, const QColor& tint, qreal devicePixelRatio);

}  // namespace tallyglass
