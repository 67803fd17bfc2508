#include "gui/sidebar.h"

namespace zn::gui {

Sidebar::Sidebar(QWidget* parent) : QWidget(parent) {
    setObjectName("Sidebar");
    setAttribute(Qt::WA_StyledBackground);  // the theme colours it by name
    setFixedWidth(240);
}

// The channel widgets arrive with the channel model; until then there are
// no channels to ask or to lay out.
double Sidebar::channel_attenuation(int) const { return 1.0; }
std::vector<double> Sidebar::channel_values(int) const { return {}; }
void Sidebar::clear_multival_data() {}
void Sidebar::apply_initial_layout(int, bool) {}

}  // namespace zn::gui
