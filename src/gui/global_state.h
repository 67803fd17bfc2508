#pragma once
// The one object through which the GUI's widgets, renderers and tools find
// each other. The state it holds is the application layer's session; on top
// of it come the window's regions, the tooltip registry and the time texts.
// It owns none of the widgets.

#include "app/session.h"
#include "gui/app_names.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

class QApplication;
class QMainWindow;
class QWidget;

namespace zn::gui {

class Topbar;
class Bottombar;
class Sidebar;
class Screen;

using json = nlohmann::ordered_json;

class GUIGlobalState : public app::Session {
public:
    GUIGlobalState();
    ~GUIGlobalState() override;

    std::vector<std::pair<QPointer<QWidget>, QString>> _tooltip_list;

    // The window's regions, published together once the main window is built.
    QApplication* app = nullptr;
    QPointer<QMainWindow> main;
    QPointer<Topbar> topbar;
    QPointer<Bottombar> bottombar;
    QPointer<Sidebar> sidebar;
    QPointer<Screen> screen;
    void publish(QMainWindow* window, Topbar* top, Bottombar* bottom, Sidebar* side, Screen* display);

    // What the display shows, rendered now at its device pixel ratio; null
    // without a display.
    QImage display_image() const;

    QString _format_time(double value, int max_precision = 4) const;
    // Axis labels: _format_time's texts, with more decimals where neighbours
    // would read the same.
    QStringList _format_times(std::vector<double> values) const;

    void setToolTip(QWidget* widget, const QString& text, const QString& stylesheet = QString());
    void globalEnableTooltip(bool enable);

    // Everything back as a fresh program has it. The widgets must be gone first.
    void reset() override;

protected:
    void power_user_changed() override;
    void trace_source_hook() override;
};

// The single instance.
extern GUIGlobalState gui;

}  // namespace zn::gui
