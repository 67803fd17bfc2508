#include "gui/timebase/options.h"

#include "gui/components/captioned_combo.h"
#include "gui/components/unit_input.h"
#include "gui/global_state.h"
#include "gui/timebase/timebase.h"

#include <QVBoxLayout>

namespace zn::gui::timebase {

namespace {

const CaptionedCombo::Entries kBases = {
    {"200 ns/div", 200000}, {"100 ns/div", 100000}, {"50 ns/div", 50000}, {"20 ns/div", 20000},
    {"10 ns/div", 10000},   {"5 ns/div", 5000},     {"2 ns/div", 2000},   {"1 ns/div", 1000},
    {"500 ps/div", 500},    {"200 ps/div", 200},    {"100 ps/div", 100},  {"50 ps/div", 50},
    {"20 ps/div", 20},      {"10 ps/div", 10},      {"5 ps/div", 5},      {"2 ps/div", 2},
};
const CaptionedCombo::Entries kResolutions = {
    {"4 pts/div", 4},   {"8 pts/div", 8},   {"16 pts/div", 16},
    {"32 pts/div", 32}, {"64 pts/div", 64}, {"128 pts/div", 128},
};

}  // namespace

Options::Options(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resolution = new CaptionedCombo(
        "Resolution", kResolutions, 2, 120, [this] { update(); }, this);
    gui.setToolTip(resolution, "Number of points to sample in each timebase division.");
    base = new CaptionedCombo(
        "Base", kBases, 10, 130,
        [this] {
            gui.hdiv = base->value();
            update();
        },
        this);
    gui.setToolTip(base,
                   "Size of each horizontal timebase division.\nCan also be set by using mouse wheel on main graph.");
    gui.hdiv = base->value();
    update();
    UnitInputOptions opt;
    opt.orientation = 'H';
    opt.default_prefix = QChar('n');
    opt.callback = [this](double v) { set_hpos(v); };
    opt.tooltip = "Center of displayed timebase.\nCan also be set by dragging main graph horizontally.";
    position = new UnitInput("Position", 1.5e-8, "s", opt, this);
    gui.hpos = position->value();
    layout->addWidget(position);
    layout->addWidget(base);
    layout->addWidget(resolution);
    update();
}

void Options::set_hpos(double seconds) {
    gui.hpos = seconds;
    update();
}

void Options::update() {
    if (!resolution) return;
    update_timebase(12 * static_cast<int>(resolution->value()));
}

}  // namespace zn::gui::timebase
