#pragma once

#include <cstdint>

// The launcher's one fixed palette. QML reads it through the Theme singleton; C++ that picks a
// colour (notices, the server card) takes it from here, so no colour is written twice.
namespace tessovar::app::widgets {

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    bool operator==(const Colour&) const = default;
};

// 0xRRGGBB with an optional alpha out of 255.
constexpr Colour rgb(std::uint32_t hex, std::uint8_t alpha = 255) {
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
            static_cast<std::uint8_t>(hex), alpha};
}

namespace palette {

inline constexpr Colour kText = rgb(0xEFE6D2);
inline constexpr Colour kMutedText = rgb(0x8F8AA0);
inline constexpr Colour kPlaceholderText = rgb(0x6E6A80);
// Text and outlines on orange.
inline constexpr Colour kDarkInk = rgb(0x1D0A02);
// Caret, selection, field border, sparks; also the attention colour of notices.
inline constexpr Colour kAmber = rgb(0xFFC35A);
// Glows and the progress fill.
inline constexpr Colour kFireOrange = rgb(0xFF8A2B);
inline constexpr Colour kButtonOrange = rgb(0xFF9D3D);
// The lower end of the play button's gradient.
inline constexpr Colour kButtonOrangeLow = rgb(0xD4561A);
// Hover of primary buttons, the busy play button's fill.
inline constexpr Colour kLightAmber = rgb(0xFFD27A);
inline constexpr Colour kSuccess = rgb(0x6FBF5A);
inline constexpr Colour kError = rgb(0xE0796B);
inline constexpr Colour kAttention = kAmber;
inline constexpr Colour kCardBackground = rgb(0x090B1A, 209);
inline constexpr Colour kCardBorder = rgb(0xFFFFFF, 20);
inline constexpr Colour kFieldBackground = rgb(0x05060F, 230);
inline constexpr Colour kNoticeBackground = rgb(0x140C08, 235);
inline constexpr Colour kSelectedRow = rgb(0xFFFFFF, 16);
inline constexpr Colour kProgressTrack = rgb(0xFFFFFF, 34);
inline constexpr Colour kSecondaryBorder = rgb(0xFFFFFF, 51);
inline constexpr Colour kSecondaryBorderHover = rgb(0xFFFFFF, 102);
// The play button's glow.
inline constexpr Colour kPlayGlow = rgb(0xFF8A2B, 115);
// The logo's letters and the copy of them that is its shadow.
inline constexpr Colour kLogoFace = rgb(0xF3EAD6);
inline constexpr Colour kLogoShadow = rgb(0x2A1306);
// Window controls under the pointer.
inline constexpr Colour kMinimiseHover = rgb(0xFFFFFF, 24);
inline constexpr Colour kCloseHover = rgb(0xC4483B, 204);
// The version picker and the menu it opens.
inline constexpr Colour kPickerBackground = rgb(0x0A0C1C, 204);
inline constexpr Colour kPickerBorder = rgb(0xFFFFFF, 34);
// Also the dialog panel's background.
inline constexpr Colour kMenuBackground = rgb(0x0B0D1E, 242);
// The window's own colour, under the scene. Opaque: a see-through colour gives the window an
// alpha channel, which every frame pays for (the changed area is cleared before it is drawn),
// while the scene covers the window anyway.
inline constexpr Colour kWindowBackground = rgb(0x0B0D1E);
inline constexpr Colour kPanelBorder = rgb(0xFFFFFF, 20);
// What lies over the screen behind a dialog.
inline constexpr Colour kDialogShade = rgb(0x02030A, 204);
// The warning triangle of the update-server dialog.
inline constexpr Colour kWarningBadge = rgb(0xF5C542);

}  // namespace palette

}  // namespace tessovar::app::widgets
