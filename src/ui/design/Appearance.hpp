#pragma once

#include <optional>

#include <QObject>
#include <QPalette>

#include "ui/design/Brand.hpp"

namespace tallyglass {

// The desktop's preference as the XDG settings portal reports it under
// org.freedesktop.appearance / color-scheme: 1 prefers dark, 2 prefers light,
// anything else states no preference.
[[nodiscard]] std::optional<ColorScheme> schemeFromPortalValue(quint32 value);
// The preference a desktop without the portal shows through its palette.
[[nodiscard]] ColorScheme schemeFromPalette(const QPalette& palette);
// The application's choice wins; without one the desktop's preference holds.
[[nodiscard]] ColorScheme effectiveScheme(std::optional<ColorScheme> choice, ColorScheme desktop);
// The palette the standard widgets take on in a scheme, built from the house colours.
[[nodiscard]] QPalette paletteFor(ColorScheme scheme);

// The light or dark appearance every adaptive colour resolves against. One per
// process; it lives as long as the application. A change of scheme re-palettes
// the application and repaints every widget, so no widget needs to watch it.
// The first time an application is there it also takes the control style.
class Appearance : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static Appearance& instance();
    // The scheme in force; light before any application object exists.
    [[nodiscard]] static ColorScheme current();

    [[nodiscard]] ColorScheme scheme() const { return m_scheme; }
    [[nodiscard]] ColorScheme desktopScheme() const { return m_desktop; }
    // What the platform's own palette showed before ours replaced it: the
    // desktop's look when it states no preference.
    [[nodiscard]] ColorScheme platformScheme() const { return m_platform; }
    [[nodiscard]] std::optional<ColorScheme> choice() const { return m_choice; }

    // The application's appearance setting: none follows the desktop.
    void setChoice(std::optional<ColorScheme> choice);
    // Fed by the desktop watcher.
    void setDesktopScheme(ColorScheme scheme);

signals:
    void changed(tallyglass::ColorScheme scheme);

private:
    Appearance();
    void apply();

    std::optional<ColorScheme> m_choice;
    ColorScheme m_platform = ColorScheme::light;
    ColorScheme m_desktop = ColorScheme::light;
    ColorScheme m_scheme = ColorScheme::light;
    // Whether the application has taken the palette and the control style.
    bool m_applied = false;
};

}  // namespace tallyglass
