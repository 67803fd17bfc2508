#include "gui/trigger/options.h"

#include "gui/channel/channel.h"
#include "gui/components/unit_input.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/trigger/edge.h"

#include <QComboBox>
#include <QVBoxLayout>

#include <algorithm>

namespace zn::gui::trigger {

Options::Options(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    edge = new Edge(this);
    connect(edge->direction, &QComboBox::currentIndexChanged, this, [this] { handle_trig_update(); });
    UnitInputOptions lv;
    lv.orientation = 'H';
    lv.callback = [this](double) { handle_trig_update(); };
    lv.tooltip =
        "Voltage threshold for edge trigger.\nCan also be set by dragging trigger marker (right side of graph).";
    level = new UnitInput("Level", 0, "V", lv, this);
    UnitInputOptions ho;
    ho.orientation = 'H';
    ho.bounds = {4e-8, 2.1e-5};
    ho.default_prefix = QChar('n');
    ho.callback = [this](double) { handle_trig_update(); };
    ho.tooltip =
        "Minimum holdoff time after each trigger.\nCan also be set by dragging holdoff marker (top of screen), "
        "if visible within timebase bounds.";
    holdoff = new UnitInput("Holdoff", 5e-8, "s", ho, this);
    layout->addWidget(edge);
    layout->addWidget(level);
    layout->addWidget(holdoff);
    handle_trig_update();
}

void Options::handle_trig_update() {
    if (!level || !holdoff) return;  // still being built
    double a = 1;
    if (gui.sidebar)
        if (const Channel* ch1 = gui.sidebar->content->get_channel(0)) a = ch1->attenuation();
    if (gui.api && gui.api->cache)
        gui.api->set_trigger(std::clamp(level->value() / a, -0.95, 0.95), edge->direction->currentIndex(),
                             holdoff->value());
}

json Options::serialize() {
    edge->serialize();
    level->serialize();
    holdoff->serialize();
    return json{{"edge", edge->direction->currentIndex()}, {"level", level->value()}, {"holdoff", holdoff->value()}};
}

}  // namespace zn::gui::trigger
