#pragma once
// The main window's menu bar and the settings document.

#include "gui/global_state.h"

#include <QMenuBar>

namespace zn::gui {

class MenuBar : public QMenuBar {
    Q_OBJECT
public:
    explicit MenuBar(QWidget* parent = nullptr);
    // Applies a parsed settings document.
    void _load_settings_raw(const json& settings);
};

}  // namespace zn::gui
