#include "gui/timebase/timebase.h"

#include "core/timebase_axis.h"
#include "gui/channel/channel.h"
#include "gui/components/captioned_combo.h"
#include "gui/components/unit_input.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/timebase/options.h"
#include "gui/timebase/pu_info.h"
#include "gui/timebase/pu_options.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <stdexcept>

namespace zn::gui {

void update_timebase(int N) {
    if (!gui.hpos || !gui.hdiv) return;
    if (gui.api && gui.api->cache) gui.api->set_ts(normal_axis(*gui.hpos, *gui.hdiv, N));
    if (gui.sidebar)
        for (Channel* c : gui.sidebar->content->channels) c->_multival_data.reset();
}

namespace timebase {

Timebase::Timebase(QWidget* parent) : QGroupBox("Timebase", parent) {
    setStyleSheet("QGroupBox {font-size: 13px; font-weight: normal}");
    auto* layout = new QHBoxLayout(this);
    options = new Options(this);
    pu_info = nullptr;
    pu_options = new PUOptions(
        [this](const QString& text) {
            if (pu_info) pu_info->info->setText(text);
        },
        this);
    pu_info = new PUInfo(this);
    layout->addWidget(options);
    layout->addWidget(pu_options);
    layout->addWidget(pu_info);
    update_pu();
}

double Timebase::position() const {
    if (gui.power_user()) return 0.5 * (pu_options->start->value() + pu_options->end->value());
    return options->position->value();
}

void Timebase::set_position(double seconds) {
    if (gui.power_user()) return;
    options->position->set_value(seconds);
}

void Timebase::update_pu() {
    const bool pu = gui.power_user();
    options->setVisible(!pu);
    pu_options->setVisible(pu);
    pu_info->setVisible(pu);
    setMaximumWidth(pu ? 330 : 250);
    if (pu)
        pu_options->update();
    else
        options->update();
}

json Timebase::serialize() {
    options->position->serialize();
    for (UnitInput* f : {pu_options->start, pu_options->end, pu_options->res}) f->serialize();
    if (gui.power_user())
        return json{{"pu", true},
                    {"start", pu_options->start->value()},
                    {"end", pu_options->end->value()},
                    {"res", pu_options->res->value()}};
    return json{{"pu", false},
                {"resolution", options->resolution->text().toStdString()},
                {"base", options->base->text().toStdString()},
                {"position", options->position->value()}};
}

void Timebase::deserialize(const json& section) {
    gui.set_power_user(section.value("pu", false));
    if (gui.power_user()) {
        pu_options->start->set_value(section.at("start").get<double>());
        pu_options->end->set_value(section.at("end").get<double>());
        pu_options->res->set_value(section.at("res").get<double>());
        return;
    }
    const auto resolution = QString::fromStdString(section.at("resolution").get<std::string>());
    const auto base = QString::fromStdString(section.at("base").get<std::string>());
    if (!options->resolution->select(resolution))
        throw std::runtime_error("unknown resolution " + resolution.toStdString());
    if (!options->base->select(base)) throw std::runtime_error("unknown base " + base.toStdString());
    options->position->set_value(section.at("position").get<double>());
}

void Timebase::setDisabled(bool flag) {
    for (QWidget* w : std::initializer_list<QWidget*>{options->resolution, options->base, options->position,
                                                      pu_options->res, pu_options->start, pu_options->end})
        w->setDisabled(flag);
}

}  // namespace timebase
}  // namespace zn::gui
