#pragma once
// The density renderer. It also fetches each repaint's new columns from the
// backend, which the other renderers then draw from.

#include "backend/api.h"

#include <QString>

#include <optional>

namespace zn::gui {

class Screen;

class CDF {
public:
    explicit CDF(Screen& screen) : _screen(screen) {}
    // "ch": the columns measured since the last repaint (nothing when none);
    // "ch2": the record last received; "ch3": the pseudo channels' pass.
    std::optional<backend::UpdateRecord> pre_update(const QString& texture);
    // True when the "ch3" pass has density channels to draw.
    bool has_pseudo() const { return false; }
    void paintGL() {}

private:
    Screen& _screen;
    std::optional<backend::UpdateRecord> _last;
};

}  // namespace zn::gui
