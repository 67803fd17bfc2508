/*
 * Builds the look of the whole application from one colour table per theme. apply_theme picks a
 * table, turns it into both a QPalette and a style sheet, and sets both on the application. Fusion
 * draws from the palette, while the sheet overrides the widgets it names, so a colour role has to
 * be right in both places. load_fonts registers the font files whose family apply_theme then asks
 * for by name.
 */
#include "gui/theme.h"

#include "gui/util.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>

namespace zn::gui {

namespace {

// One theme's colours as "#rrggbb" strings. The two tables below fill it by position, so a field
// added or moved here needs the same change in both, or later colours slide into the wrong role.
struct Colors {
    const char* window;     // panels and dialogs
    const char* base;       // entry fields and lists
    const char* alternate;  // alternate rows, group box headers
    const char* text;
    const char* dim;  // secondary text
    const char* button;
    const char* border;
    const char* accent;  // selection and focus
    const char* accent_text;
    const char* screen;     // the display's background
    const char* selection;  // selected list rows, readable with normal text on it
    const char* shadow;     // Fusion's bevel edges (the drop-down arrow's box)
};

// Read in field order: the first value is the window, the eighth (#3f7cf0) the accent, the ninth
// the text drawn on it.
constexpr Colors kDark{"#1c1d23", "#121317", "#24262e", "#e4e4ec", "#8a8c9c", "#2a2c35",
                       "#3a3d48", "#3f7cf0", "#ffffff", "#000000", "#2d4f8f", "#000000"};
// Here the shadow repeats the border colour #c3c7d0, so bevel edges blend with the borders, where
// the dark table uses black.
constexpr Colors kLight{"#eceef2", "#ffffff", "#e2e5eb", "#1f2028", "#686a78", "#f7f8fa",
                        "#c3c7d0", "#2f64d6", "#ffffff", "#ffffff", "#cfdcf5", "#c3c7d0"};

// Maps the table onto Qt's colour roles. A setColor call without a group writes the active,
// inactive and disabled groups alike.
QPalette palette_for(const Colors& c) {
    QPalette p;
    p.setColor(QPalette::Window, QColor(c.window));
    p.setColor(QPalette::WindowText, QColor(c.text));
    p.setColor(QPalette::Base, QColor(c.base));
    p.setColor(QPalette::AlternateBase, QColor(c.alternate));
    p.setColor(QPalette::Text, QColor(c.text));
    p.setColor(QPalette::PlaceholderText, QColor(c.dim));
    p.setColor(QPalette::Button, QColor(c.button));
    p.setColor(QPalette::ButtonText, QColor(c.text));
    p.setColor(QPalette::BrightText, QColor("#ff5050"));
    p.setColor(QPalette::Highlight, QColor(c.accent));
    p.setColor(QPalette::HighlightedText, QColor(c.accent_text));
    p.setColor(QPalette::Link, QColor(c.accent));
    // Tooltips are black on white in both themes, matching the fixed QToolTip rule in the style
    // sheet.
    p.setColor(QPalette::ToolTipBase, QColor("#ffffff"));
    p.setColor(QPalette::ToolTipText, QColor("#000000"));
    p.setColor(QPalette::Light, QColor(c.border));
    p.setColor(QPalette::Midlight, QColor(c.border));
    p.setColor(QPalette::Mid, QColor(c.border));
    p.setColor(QPalette::Dark, QColor(c.base));
    p.setColor(QPalette::Shadow, QColor(c.shadow));
    // Has to come after the general calls above, which also write the disabled group and would
    // replace the dim colour with the normal text colour.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(c.dim));
    return p;
}

// Fills the @name placeholders of a template by plain text replacement. A new placeholder needs
// its own replace call, and one that begins with another's whole name must be replaced before the
// shorter one. So @accent_text goes before @accent: the other way round, "@accent_text" would
// become "#3f7cf0_text" in the dark theme, which is no colour. The light flag serves only to
// choose the drop-down arrow's image.
QString style_sheet_for(const Colors& c, bool light) {
    return QString(R"(
QGroupBox { border: 1px solid @border; border-radius: 6px; margin-top: 14px; padding: 6px; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; color: @dim; }
QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox {
    background: @base; border: 1px solid @border; border-radius: 4px; padding: 3px 6px; selection-background-color: @accent; }
QLineEdit:focus, QComboBox:focus { border: 1px solid @accent; }
QComboBox::drop-down { border: none; width: 18px; }
QComboBox::down-arrow { image: url(@arrow); width: 12px; height: 12px; }
QComboBox QAbstractItemView { background: @base; border: 1px solid @border; selection-background-color: @accent; }
QPushButton { background: @button; border: 1px solid @border; border-radius: 4px; padding: 4px 14px; }
QPushButton:hover { border: 1px solid @accent; }
QPushButton:pressed, QPushButton:checked { background: @alternate; }
QPushButton:default { border: 1px solid @accent; }
QListWidget { background: @base; border: 1px solid @border; border-radius: 6px; outline: 0; }
QListWidget::item { border-bottom: 1px solid @alternate; }
QListWidget::item:selected { background: @selection; color: @text; }
QMenuBar { background: @window; border-bottom: 1px solid @border; }
QMenuBar::item:selected { background: @alternate; }
QMenu { background: @window; border: 1px solid @border; }
QMenu::item:selected { background: @accent; color: @accent_text; }
QScrollBar:vertical { background: @window; width: 10px; }
QScrollBar::handle:vertical { background: @border; border-radius: 4px; min-height: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; }
QToolTip { color: black; background-color: white; border: none; }
QWidget#Topbar, QWidget#Bottombar { background: @window; }
QWidget#Sidebar { background: @window; border-left: 1px solid @border; }
QWidget#Screen { background: @screen; }
)")
        .replace("@window", c.window)
        .replace("@base", c.base)
        .replace("@alternate", c.alternate)
        .replace("@text", c.text)
        .replace("@dim", c.dim)
        .replace("@button", c.button)
        .replace("@border", c.border)
        .replace("@accent_text", c.accent_text)
        .replace("@accent", c.accent)
        .replace("@screen", c.screen)
        .replace("@selection", c.selection)
        .replace("@arrow", themed_icon("icons/arrow-down", light));
}

}  // namespace

// The paths are relative, so they are looked up from the process's working directory. Qt's font
// database needs the application object to exist first.
void load_fonts() {
    QFontDatabase::addApplicationFont("icons/FiraSansCondensed-Regular.ttf");
    QFontDatabase::addApplicationFont("icons/FiraSansCondensed-Bold.ttf");
}

// Can be called again to switch themes, since each call replaces the style, palette, font and
// sheet.
void apply_theme(QApplication& app, bool light) {
    const Colors& c = light ? kLight : kDark;
    // The style is set before the palette because a style change in Qt can reset the palette. The
    // application takes ownership of the new style object.
    app.setStyle(QStyleFactory::create("Fusion"));
    app.setPalette(palette_for(c));
    QFont f("Fira Sans Condensed");
    // A pixel size, not a point size, so the text keeps its proportion to the pixel paddings and
    // widths in the sheet.
    f.setPixelSize(14);
    app.setFont(f);
    app.setStyleSheet(style_sheet_for(c, light));
}

}  // namespace zn::gui
