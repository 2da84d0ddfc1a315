/*
 * Decides between the light and the dark scheme and carries the result to the whole application. A
 * person's choice comes first and the desktop's scheme second; a change of either goes through
 * apply(), which updates the shared current scheme, then the style and palette, and finally tells
 * listeners. The free functions hold the decisions and depend only on their arguments. The shared
 * scheme can be read without an Appearance object, and is light until one has been built.
 */
#include "ui/design/Appearance.hpp"

#include <QApplication>
#include <QWidget>

#include "ui/design/ControlStyle.hpp"

namespace tallyglass {

namespace {
// Read by every paint; written only on the main thread by Appearance.
ColorScheme g_current = ColorScheme::light;
}  // namespace

std::optional<ColorScheme> schemeFromPortalValue(quint32 value)
{
    switch (value) {
    case 1:
        return ColorScheme::dark;
    case 2:
        return ColorScheme::light;
    // Any other number, 0 included, counts as no preference and leaves the decision to the caller.
    default:
        return std::nullopt;
    }
}

ColorScheme schemeFromPalette(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    // A window darker than its text means dark: lightness 30 under text of 220, for instance.
    // Equal values count as light.
    return window.lightness() < text.lightness() ? ColorScheme::dark : ColorScheme::light;
}

ColorScheme effectiveScheme(std::optional<ColorScheme> choice, ColorScheme desktop)
{
    return choice.value_or(desktop);
}

QPalette paletteFor(ColorScheme scheme)
{
    // Resolves against the scheme passed in, not the current one, so a palette can be built for
    // either scheme at any time.
    const auto c = [scheme](const AdaptiveColor& color, qreal opacity = 1.0) {
        return color.resolve(scheme, opacity);
    };
    // Text over the canvas is blended now, because widgets outside the design
    // system do not compose alpha text the same way.
    const auto opaque = [](QColor over, QColor under) {
        // Weights the upper colour by its alpha and the lower by the rest: black at alpha 0.8 over
        // white gives 0.2 in each channel. The result is fully opaque, and the alpha of the lower
        // colour is ignored.
        const qreal a = over.alphaF();
        return QColor::fromRgbF(static_cast<float>(over.redF() * a + under.redF() * (1 - a)),
                                static_cast<float>(over.greenF() * a + under.greenF() * (1 - a)),
                                static_cast<float>(over.blueF() * a + under.blueF() * (1 - a)));
    };
    const QColor canvas = c(Brand::canvasFill);
    const QColor card = c(Brand::cardShade);
    const QColor text = opaque(c(SystemColors::primaryLabel), canvas);
    const QColor secondary = opaque(c(SystemColors::secondaryLabel), canvas);

    QPalette p;
    p.setColor(QPalette::Window, canvas);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, card);
    p.setColor(QPalette::AlternateBase, canvas);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, card);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, card);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, secondary);
    p.setColor(QPalette::Highlight, c(Brand::primaryActionFill));
    p.setColor(QPalette::HighlightedText, QColor(Qt::white));
    p.setColor(QPalette::Link, c(Brand::sky));
    p.setColor(QPalette::BrightText, c(Brand::danger));
    p.setColor(QPalette::Light, card.lighter(120));
    p.setColor(QPalette::Midlight, card.lighter(110));
    p.setColor(QPalette::Mid, c(Brand::cardBorder));
    p.setColor(QPalette::Dark, c(Brand::cardBorder).darker(130));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, 60));
    // Must follow the calls above: setColor without a group sets all groups, so it would overwrite
    // these disabled colours.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, secondary);
    }
    return p;
}

Appearance& Appearance::instance()
{
    // Never deleted, so no destructor runs after the application object is gone. The first call
    // also applies the style and palette when a QApplication exists by then.
    static Appearance* appearance = new Appearance;  // lives until the process ends
    return *appearance;
}

ColorScheme Appearance::current()
{
    return g_current;
}

Appearance::Appearance()
{
    if (qApp != nullptr) {
        m_platform = schemeFromPalette(QGuiApplication::palette());
    }
    m_desktop = m_platform;
    m_scheme = m_desktop;
    // Setting both schemes before apply() means that, with no choice made, it finds no move and
    // announces no change for the starting scheme.
    g_current = m_scheme;
    apply();
}

void Appearance::setChoice(std::optional<ColorScheme> choice)
{
    m_choice = choice;
    apply();
}

void Appearance::setDesktopScheme(ColorScheme scheme)
{
    // Remembered even while a choice overrides it, so clearing the choice brings back the
    // desktop's latest scheme.
    m_desktop = scheme;
    apply();
}

void Appearance::apply()
{
    const ColorScheme next = effectiveScheme(m_choice, m_desktop);
    const bool moved = next != m_scheme;
    m_scheme = next;
    // Written before the palette, the repaints and the signal, because whatever these set off may
    // read current().
    g_current = next;
    // A new application palette polishes every widget again, so it is set only
    // when there is something new to show.
    if ((moved || !m_applied) && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        if (!m_applied) {
            // Before the palette: a new style may bring a palette of its own.
            QApplication::setStyle(new ControlStyle);
        }
        QApplication::setPalette(paletteFor(next));
        // Stays false while there is no QApplication, so a later apply() still installs the style
        // and palette even if the scheme has not moved.
        m_applied = true;
        // Widgets that take their colours from current() rather than from the palette need a
        // repaint of their own.
        for (QWidget* widget : QApplication::allWidgets()) {
            widget->update();
        }
    }
    // Choosing dark on a dark desktop moves nothing and emits nothing.
    if (moved) {
        emit changed(next);
    }
}

}  // namespace tallyglass
