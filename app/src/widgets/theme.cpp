/*
 * Implements the QML theme's read-only properties and invokables by converting the Qt-free values
 * of palette.hpp, fonts.hpp and rules.hpp into Qt types on every call. Colours pass through
 * qt_colour, font families through QString::fromLatin1, and the three invokables hand their QML
 * arguments to the matching rule and convert its answer back. Nothing is stored; each getter
 * builds a fresh value.
 */
#include "app/src/widgets/theme.hpp"

#include "app/src/assets.hpp"
#include "app/src/widgets/fonts.hpp"
#include "app/src/widgets/palette.hpp"
#include "app/src/widgets/qt_values.hpp"
#include "app/src/widgets/rules.hpp"

namespace tessovar::app::widgets {

namespace {

// toRgb puts a colour that QML gave in any colour spec into RGB form before its 0 to 255 channels
// are narrowed to bytes.
Colour plain_colour(const QColor& colour) {
    QColor rgb = colour.toRgb();
    return {static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
            static_cast<std::uint8_t>(rgb.blue()), static_cast<std::uint8_t>(rgb.alpha())};
}

}  // namespace

// Each getter converts its palette constant afresh; the properties are CONSTANT, with no change
// signal, so bindings to them are not re-evaluated.
QColor Theme::text() const {
    return qt_colour(palette::kText);
}
QColor Theme::muted_text() const {
    return qt_colour(palette::kMutedText);
}
QColor Theme::placeholder_text() const {
    return qt_colour(palette::kPlaceholderText);
}
QColor Theme::dark_ink() const {
    return qt_colour(palette::kDarkInk);
}
QColor Theme::amber() const {
    return qt_colour(palette::kAmber);
}
QColor Theme::fire_orange() const {
    return qt_colour(palette::kFireOrange);
}
QColor Theme::button_orange() const {
    return qt_colour(palette::kButtonOrange);
}
QColor Theme::button_orange_low() const {
    return qt_colour(palette::kButtonOrangeLow);
}
QColor Theme::light_amber() const {
    return qt_colour(palette::kLightAmber);
}
QColor Theme::success() const {
    return qt_colour(palette::kSuccess);
}
QColor Theme::error() const {
    return qt_colour(palette::kError);
}
QColor Theme::attention() const {
    return qt_colour(palette::kAttention);
}
QColor Theme::card_background() const {
    return qt_colour(palette::kCardBackground);
}
QColor Theme::card_border() const {
    return qt_colour(palette::kCardBorder);
}
QColor Theme::field_background() const {
    return qt_colour(palette::kFieldBackground);
}
QColor Theme::notice_background() const {
    return qt_colour(palette::kNoticeBackground);
}
QColor Theme::selected_row() const {
    return qt_colour(palette::kSelectedRow);
}
QColor Theme::progress_track() const {
    return qt_colour(palette::kProgressTrack);
}
QColor Theme::secondary_border() const {
    return qt_colour(palette::kSecondaryBorder);
}
QColor Theme::secondary_border_hover() const {
    return qt_colour(palette::kSecondaryBorderHover);
}
QColor Theme::play_glow() const {
    return qt_colour(palette::kPlayGlow);
}
QColor Theme::logo_face() const {
    return qt_colour(palette::kLogoFace);
}
QColor Theme::logo_shadow() const {
    return qt_colour(palette::kLogoShadow);
}
QColor Theme::minimise_hover() const {
    return qt_colour(palette::kMinimiseHover);
}
QColor Theme::close_hover() const {
    return qt_colour(palette::kCloseHover);
}
QColor Theme::picker_background() const {
    return qt_colour(palette::kPickerBackground);
}
QColor Theme::picker_border() const {
    return qt_colour(palette::kPickerBorder);
}
QColor Theme::menu_background() const {
    return qt_colour(palette::kMenuBackground);
}
QColor Theme::window_background() const {
    return qt_colour(palette::kWindowBackground);
}
QColor Theme::panel_border() const {
    return qt_colour(palette::kPanelBorder);
}
QColor Theme::dialog_shade() const {
    return qt_colour(palette::kDialogShade);
}
QColor Theme::warning_badge() const {
    return qt_colour(palette::kWarningBadge);
}

QString Theme::title_family() const {
    // The family constant is read as Latin-1, so each byte becomes one character and nothing is
    // decoded as UTF-8.
    return QString::fromLatin1(kTitleFamily);
}
QString Theme::text_family() const {
    return QString::fromLatin1(kTextFamily);
}
QString Theme::mono_family() const {
    return QString::fromLatin1(kMonoFamily);
}
int Theme::text_size() const {
    return kTextSize;
}
qreal Theme::line_factor() const {
    // A line is 1.35 times its font size high; with a 14-pixel font, for example, a line takes
    // 18.9 pixels.
    return 1.35;
}

QString Theme::picture(const QString& name, qreal scale_factor) const {
    return QStringLiteral("image://") +
           QString::fromStdString(asset_name(name.toStdString(), scale_factor));
}

qreal Theme::fraction(qreal value) const {
    // The value goes to clamp_fraction as it is: 1.7 becomes 1, -0.2 becomes 0 and NaN becomes 0.
    return clamp_fraction(value);
}

QColor Theme::noticeBorder(const QColor& accent) const {
    // The accent goes from QColor to Colour and back so that notice_border, which knows no Qt, can
    // set the alpha; an opaque accent comes back at alpha 102.
    return qt_colour(notice_border(plain_colour(accent)));
}

}  // namespace tessovar::app::widgets
