/*
 * Implements the GUI's additions to the session: publishing the window's regions, formatting times
 * with the current transform, keeping tooltips switchable, and passing session hooks on to
 * widgets. The regions are null until publish() runs, so the hooks and display_image() check them
 * first.
 */
#include "gui/global_state.h"

#include "gui/bottombar.h"
#include "gui/screen/screen.h"
#include "gui/sidebar.h"
#include "gui/topbar.h"
#include "gui/util.h"

#include <QMainWindow>
#include <QWidget>

namespace zn::gui {

GUIGlobalState gui;

GUIGlobalState::GUIGlobalState() = default;
GUIGlobalState::~GUIGlobalState() = default;

void GUIGlobalState::publish(QMainWindow* window, Topbar* top, Bottombar* bottom, Sidebar* side, Screen* display) {
    main = window;
    topbar = top;
    bottombar = bottom;
    sidebar = side;
    screen = display;
    // Sent last, so that receivers find all the regions set.
    sync.send_all();
}

QImage GUIGlobalState::display_image() const { return screen ? screen->grabFramebuffer() : QImage(); }

QString GUIGlobalState::_format_time(double value, int max_precision) const {
    return format_time(value, _time_transform.state(), max_precision);
}

QStringList GUIGlobalState::_format_times(std::vector<double> values) const {
    return format_times(std::move(values), _time_transform.state());
}

void GUIGlobalState::setToolTip(QWidget* widget, const QString& text, const QString& stylesheet) {
    widget->setToolTip(text);
    const QString fixed = "QToolTip {color: black; background-color: white; border: none;} QPushButton {border: none}";
    // Replaces the widget's whole style sheet. A null string means no extra style, while an empty
    // but non-null one still adds a "QWidget {}" block.
    widget->setStyleSheet(stylesheet.isNull() ? fixed : "QWidget {" + stylesheet + "} " + fixed);
    _tooltip_list.emplace_back(widget, text);
}

void GUIGlobalState::globalEnableTooltip(bool enable) {
    // The registry keeps each text, so enabling can restore it; entries whose widget has been
    // destroyed are skipped.
    for (const auto& [widget, text] : _tooltip_list)
        if (widget) widget->setToolTip(enable ? text : QString());
}

void GUIGlobalState::reset() {
    app::Session::reset();
    _tooltip_list.clear();
    app = nullptr;
}

void GUIGlobalState::power_user_changed() {
    if (topbar) topbar->update_pu_panels();
    if (main) main->setMinimumWidth(power_user() ? 1250 : 900);
}

void GUIGlobalState::trace_source_hook() {
    if (screen) screen->mark_changed();
}

}  // namespace zn::gui
