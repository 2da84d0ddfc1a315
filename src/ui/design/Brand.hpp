#pragma once

#include <array>
#include <cstdint>

#include <QColor>
#include <QRgb>

namespace tallyglass {

enum class ColorScheme { light, dark };

// A colour for each appearance, resolved only when something is drawn, so that a
// change of appearance recolours every widget without the widget holding state.
struct AdaptiveColor {
    QRgb dark = 0xFF000000;   // ARGB
    QRgb light = 0xFF000000;  // ARGB

    [[nodiscard]] constexpr QRgb value(ColorScheme scheme) const
    {
        return scheme == ColorScheme::dark ? dark : light;
    }
    [[nodiscard]] QColor resolve(ColorScheme scheme, qreal opacity = 1.0) const;
    // Resolved for the appearance in force now (see Appearance).
    [[nodiscard]] QColor resolved(qreal opacity = 1.0) const;

    friend constexpr bool operator==(const AdaptiveColor&, const AdaptiveColor&) = default;
};

// Two opaque 0xRRGGBB values, the dark one first.
[[nodiscard]] constexpr AdaptiveColor adaptiveColor(std::uint32_t dark, std::uint32_t light)
{
    return AdaptiveColor{0xFF000000u | (dark & 0xFFFFFFu), 0xFF000000u | (light & 0xFFFFFFu)};
}

// One colour whatever the appearance, with an alpha channel (0xAARRGGBB).
[[nodiscard]] constexpr AdaptiveColor fixedColor(QRgb argb)
{
    return AdaptiveColor{argb, argb};
}

// The house palette: every colour a window of the application uses.
struct Brand {
    Brand() = delete;

    [[nodiscard]] static constexpr AdaptiveColor adaptive(std::uint32_t dark, std::uint32_t light)
    {
        return adaptiveColor(dark, light);
    }

    static constexpr AdaptiveColor instrument = adaptiveColor(0xC0CEAC, 0x536447);
    // The accent is the house colour itself, not a copy that could drift from it.
    static constexpr const AdaptiveColor& accent = instrument;
    // The desktop's usual green in each appearance.
    static constexpr AdaptiveColor accentSecondary = adaptiveColor(0x32D74B, 0x28CD41);
    static constexpr AdaptiveColor positive = adaptiveColor(0x86D4A0, 0x246440);
    static constexpr AdaptiveColor warning = adaptiveColor(0xF2CB73, 0x805700);
    static constexpr AdaptiveColor danger = adaptiveColor(0xFFA6AD, 0xA62D37);
    static constexpr AdaptiveColor cardShade = adaptiveColor(0x2D2D2F, 0xF6F5F2);
    static constexpr AdaptiveColor canvasFill = adaptiveColor(0x222224, 0xEEEDEA);
    static constexpr AdaptiveColor supportingInk = adaptiveColor(0xBDBDC3, 0x565650);
    static constexpr AdaptiveColor cardBorder = adaptiveColor(0x3E3E41, 0xDAD8D4);
    static constexpr AdaptiveColor filledChipGlyph = adaptiveColor(0x17171A, 0xFFFFFF);
    static constexpr AdaptiveColor primaryActionFill = adaptiveColor(0x3F4D37, 0x46553C);
    static constexpr AdaptiveColor primaryActionHoverFill = adaptiveColor(0x4A5B40, 0x3B4932);
    static constexpr AdaptiveColor primaryActionStroke = adaptiveColor(0x8BA07B, 0x5E7250);
    static constexpr AdaptiveColor violet = adaptiveColor(0xC7A7FF, 0x6539A0);
    static constexpr AdaptiveColor sky = adaptiveColor(0x8BC6FF, 0x185D96);
    static constexpr AdaptiveColor teal = adaptiveColor(0x6DDED2, 0x0D625C);
    static constexpr AdaptiveColor amber = adaptiveColor(0xF4AD82, 0x88451B);
    static constexpr AdaptiveColor rose = adaptiveColor(0xFFA2B6, 0xA22E50);

    // Built anew at each use rather than stored with the others.
    [[nodiscard]] static AdaptiveColor indigo() { return adaptiveColor(0x8A9BFF, 0x2C43B5); }

    static constexpr std::array<AdaptiveColor, 6> series{instrument, sky, teal, amber, violet, rose};

    // Wraps in both directions: 6 is the first colour again, -1 the last.
    [[nodiscard]] static constexpr std::size_t seriesIndex(int index)
    {
        constexpr int n = static_cast<int>(series.size());
        return static_cast<std::size_t>(((index % n) + n) % n);
    }
    [[nodiscard]] static constexpr AdaptiveColor seriesColor(int index) { return series[seriesIndex(index)]; }
};

// The desktop's own text and fill styles, in both appearances.
struct SystemColors {
    SystemColors() = delete;
    static constexpr AdaptiveColor primaryLabel{0xD9FFFFFF, 0xD9000000};
    // Captions, subtitles and legends: at least 4.5:1 on the card and on the
    // canvas in both appearances (the light one is darker than the desktop's
    // usual half-black, which stays under 4:1 on these warm greys).
    static constexpr AdaptiveColor secondaryLabel{0x8CFFFFFF, 0x94000000};
    static constexpr AdaptiveColor black = fixedColor(0xFF000000);
    static constexpr AdaptiveColor white = fixedColor(0xFFFFFFFF);
    static constexpr AdaptiveColor clear = fixedColor(0x00000000);
};

// `color` with its alpha multiplied by `opacity` (clamped to 0...1).
[[nodiscard]] QColor withOpacity(QColor color, qreal opacity);
// `color` with both of its alphas multiplied by `opacity`.
[[nodiscard]] AdaptiveColor fadedColor(AdaptiveColor color, qreal opacity);

}  // namespace tallyglass
