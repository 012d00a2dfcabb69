/*
 * Declares the theme QML singleton: every palette colour, font family, the text size and the line
 * factor are read-only CONSTANT properties that map a camelCase QML name to a snake_case getter,
 * and three invokables expose the picture-name, fraction and notice-border rules. QML_ELEMENT with
 * QML_SINGLETON registers it in the module, so QML names it by its type and the engine makes the
 * one instance. Each property comes as a pair: a colour added needs its Q_PROPERTY line, its
 * getter declaration here and its definition in theme.cpp.
 */
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

// The theme as QML sees it: the palette, the font families, and the few rules the building
// blocks apply to their arguments. Everything here comes from palette.hpp, fonts.hpp and
// rules.hpp; QML holds no colour or rule of its own.
namespace tessovar::app::widgets {

// Holds no data; QObject is there for the meta-object through which QML reads the properties and
// calls the invokables.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor mutedText READ muted_text CONSTANT)
    Q_PROPERTY(QColor placeholderText READ placeholder_text CONSTANT)
    Q_PROPERTY(QColor darkInk READ dark_ink CONSTANT)
    Q_PROPERTY(QColor amber READ amber CONSTANT)
    Q_PROPERTY(QColor fireOrange READ fire_orange CONSTANT)
    Q_PROPERTY(QColor buttonOrange READ button_orange CONSTANT)
    Q_PROPERTY(QColor buttonOrangeLow READ button_orange_low CONSTANT)
    Q_PROPERTY(QColor lightAmber READ light_amber CONSTANT)
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(QColor attention READ attention CONSTANT)
    Q_PROPERTY(QColor cardBackground READ card_background CONSTANT)
    Q_PROPERTY(QColor cardBorder READ card_border CONSTANT)
    Q_PROPERTY(QColor fieldBackground READ field_background CONSTANT)
    Q_PROPERTY(QColor noticeBackground READ notice_background CONSTANT)
    Q_PROPERTY(QColor selectedRow READ selected_row CONSTANT)
    Q_PROPERTY(QColor progressTrack READ progress_track CONSTANT)
    Q_PROPERTY(QColor secondaryBorder READ secondary_border CONSTANT)
    Q_PROPERTY(QColor secondaryBorderHover READ secondary_border_hover CONSTANT)
    Q_PROPERTY(QColor playGlow READ play_glow CONSTANT)
    Q_PROPERTY(QColor logoFace READ logo_face CONSTANT)
    Q_PROPERTY(QColor logoShadow READ logo_shadow CONSTANT)
    Q_PROPERTY(QColor minimiseHover READ minimise_hover CONSTANT)
    Q_PROPERTY(QColor closeHover READ close_hover CONSTANT)
    Q_PROPERTY(QColor pickerBackground READ picker_background CONSTANT)
    Q_PROPERTY(QColor pickerBorder READ picker_border CONSTANT)
    Q_PROPERTY(QColor menuBackground READ menu_background CONSTANT)
    Q_PROPERTY(QColor windowBackground READ window_background CONSTANT)
    Q_PROPERTY(QColor panelBorder READ panel_border CONSTANT)
    Q_PROPERTY(QColor dialogShade READ dialog_shade CONSTANT)
    Q_PROPERTY(QColor warningBadge READ warning_badge CONSTANT)

    Q_PROPERTY(QString titleFamily READ title_family CONSTANT)
    Q_PROPERTY(QString textFamily READ text_family CONSTANT)
    Q_PROPERTY(QString monoFamily READ mono_family CONSTANT)
    Q_PROPERTY(int textSize READ text_size CONSTANT)
    // Text lines are this many times their font size high.
    Q_PROPERTY(qreal lineFactor READ line_factor CONSTANT)

public:
    // A constructor callable with no arguments lets the QML engine create the singleton on its
    // own.
    explicit Theme(QObject* parent = nullptr) : QObject(parent) {}

    // The C++ names of the READ accessors; the names QML uses are in the Q_PROPERTY lines above,
    // and each getter is const and takes no argument, as a READ accessor must.
    QColor text() const;
    QColor muted_text() const;
    QColor placeholder_text() const;
    QColor dark_ink() const;
    QColor amber() const;
    QColor fire_orange() const;
    QColor button_orange() const;
    QColor button_orange_low() const;
    QColor light_amber() const;
    QColor success() const;
    QColor error() const;
    QColor attention() const;
    QColor card_background() const;
    QColor card_border() const;
    QColor field_background() const;
    QColor notice_background() const;
    QColor selected_row() const;
    QColor progress_track() const;
    QColor secondary_border() const;
    QColor secondary_border_hover() const;
    QColor play_glow() const;
    QColor logo_face() const;
    QColor logo_shadow() const;
    QColor minimise_hover() const;
    QColor close_hover() const;
    QColor picker_background() const;
    QColor picker_border() const;
    QColor menu_background() const;
    QColor window_background() const;
    QColor panel_border() const;
    QColor dialog_shade() const;
    QColor warning_badge() const;

    // The font families and the text size come from fonts.hpp and reach QML the same way as the
    // colours.
    QString title_family() const;
    QString text_family() const;
    QString mono_family() const;
    int text_size() const;
    // Unlike the other values this one is a literal in theme.cpp, not a constant from palette.hpp
    // or fonts.hpp.
    qreal line_factor() const;

    // The image source of a built-in picture for a window of the given scale factor.
    Q_INVOKABLE QString picture(const QString& name, qreal scale_factor) const;
    // A progress fraction held to [0, 1].
    Q_INVOKABLE qreal fraction(qreal value) const;
    // A notice bar's border for its accent colour.
    Q_INVOKABLE QColor noticeBorder(const QColor& accent) const;
};

}  // namespace tessovar::app::widgets
