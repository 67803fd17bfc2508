#include "gui/topbar.h"

namespace zn::gui {

Topbar::Topbar(QWidget* parent) : QWidget(parent) {
    setObjectName("Topbar");
    setAttribute(Qt::WA_StyledBackground);  // the theme colours it by name
    setFixedHeight(180);
}

// The timebase, trigger and acquisition panels arrive with their own work;
// until then there is nothing to update, no CH1 range and no level.
void Topbar::update_pu_panels() {}
std::optional<std::pair<double, double>> Topbar::ch1_cdf_range() const { return std::nullopt; }
void Topbar::scale_trigger_level(double) {}

}  // namespace zn::gui
