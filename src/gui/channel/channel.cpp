#include "gui/channel/channel.h"

#include "backend/instrument_record.h"

#include "gui/channel/advanced_settings.h"
#include "gui/channel/header.h"
#include "gui/channel/scale.h"
#include "gui/channel/settings.h"
#include "gui/components/unit_input.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"

#include <QCheckBox>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zn::gui {

namespace {

constexpr const char* kColors[12][2] = {
    {"#909000", "#ffff00"}, {"#006090", "#00c0ff"}, {"#900090", "#ff00ff"}, {"#009030", "#00f050"},
    {"#c05000", "#ff7f00"}, {"#c00000", "#ff0000"}, {"#5000c0", "#c000ff"}, {"#000000", "#ffffff"},
    {"#c05000", "#ff7f00"}, {"#c00000", "#ff0000"}, {"#5000c0", "#c000ff"}, {"#000000", "#ffffff"},
};

}  // namespace

QString Channel::color_for(int index, bool light) { return kColors[index % 12][light ? 0 : 1]; }

Channel::Channel(int index_, std::optional<QString> expr, bool multivalued, const QString& label, QWidget* parent)
    : QFrame(parent),
      index(index_),
      pseudo(index_ >= 8),
      math(expr.has_value()),
      color(color_for(index_, gui.light_mode)) {
    setFrameShape(QFrame::StyledPanel);
    setObjectName("channel" + QString::number(index));

    header = new Header(*this, label, this);
    expression = new QLineEdit(expr.value_or(QString()), this);
    gui.setToolTip(expression, "Mathematical expression to plot on this channel.");
    expression_error = new QLabel(this);
    expression_error->setVisible(false);
    settings = new Settings(*this, this);
    advanced_settings = new AdvancedSettings(*this, this);
    advanced_settings->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(expression);
    layout->addWidget(expression_error);
    layout->addWidget(settings);
    layout->addWidget(advanced_settings);

    toggle_visibility(false);  // every new channel starts visible
    if (pseudo) {
        header->sincFilter->setVisible(false);
        header->sincFilter->setChecked(!multivalued);
        _data.times = {0};
        _data.values = {0};
    }
    header->toggle_sinc();
    setAttribute(Qt::WA_AcceptTouchEvents);
    installEventFilter(this);
    _focus_handle = gui.add_focused_channel_callback([this] { apply_styles(); });
}

Channel::~Channel() { gui.remove_focused_channel_callback(_focus_handle); }

QString Channel::name() const { return QString(QChar(LABELS[index])); }

bool Channel::vector() const { return header->sincFilter->isChecked(); }

double Channel::attenuation() const { return advanced_settings->attenuation->value(); }

std::pair<double, double> Channel::bounds() const {
    const double o = settings->offset->value(), s = settings->scale->value();
    return {-o - 6 * s, -o + 6 * s};
}

ChannelData Channel::data() const {
    if (pseudo) return _data;
    ChannelData d;
    if (gui.api) d.times = gui.api->ts.value_or(std::vector<double>{});
    d.values = gui.trace(index, true);
    return d;
}

MultivalRecord Channel::multival_data() {
    if (!pseudo) {
        if (!gui.api || !gui.api->cache) throw std::runtime_error("no sample cache");
        return backend::instrument_record(gui.api->cache, index, static_cast<std::size_t>(gui.api->T()));
    }
    if (!_data.multi) throw std::logic_error("a single-valued channel has no statistics record");
    if (!_multival_data) _update_multival_data(false);
    return *_multival_data;
}

void Channel::_update_multival_data(bool flag) {
    _multival_data.reset();
    if (!_data.multi) return;
    const std::vector<double> ts = gui.api ? gui.api->ts.value_or(std::vector<double>{}) : std::vector<double>{};
    _multival_data = remap_multivalued(_data.times, *_data.multi, ts, advanced_settings->shift->value(), flag);
}

void Channel::_update_max_cache() {
    // Runs for every channel at every repaint: without hold there is nothing to read.
    if (!advanced_settings->minmax_hold->isChecked()) {
        _max_cache.reset();
        return;
    }
    const double sweeps = gui.api && gui.api->cache ? gui.api->n_sweeps() : 0;
    update_minmax(_max_cache, advanced_settings->minmax_hold->isChecked(), data(), sweeps);
}

void Channel::toggle_visibility(bool focus) {
    active = !active;
    if (active && focus) gui.set_focused_channel(index);
    // The axis labels and cursor readouts follow the focused channel: they
    // must not go on describing a hidden trace.
    if (!active && gui.focused_channel() == index && gui.sidebar) {
        if (Channel* next = gui.sidebar->content->nearest_visible(this)) gui.set_focused_channel(next->index);
    }
    if (!pseudo && gui.api && gui.api->cache) gui.api->cache.set(backend::cell::enabled(index), active ? 1 : 0);
    apply_styles();
}

void Channel::apply_styles() {
    const QString border = active ? color : (gui.light_mode ? "#b0b0c0" : "#7f7f8f");
    setStyleSheet(QString("QFrame#%1 { border: 2px solid %2; padding: 0px; }").arg(objectName(), border));
    settings->setVisible(active);
    const QString icon = active ? "icons/visible" : "icons/hidden";
    header->visible->setIcon(QIcon(icon + (gui.light_mode ? "-light" : "") + ".png"));
    header->label->setStyleSheet(
        QString("font-weight: bold; color: %1; background-color: %2;").arg(gui.light_mode ? "white" : "black", border));
    expression->setVisible(math && active);
    expression_error->setVisible(math && active && !expression_error->text().isEmpty());
    header->toggle_advanced();
}

json Channel::serialize() {
    color = color_for(index, gui.light_mode);
    apply_styles();
    expression_error->setStyleSheet(gui.light_mode ? "color: #c00000;" : "color: #ff6060;");
    return json{{"header", header->serialize()},
                {"settings", settings->serialize()},
                {"adv_settings", advanced_settings->serialize()}};
}

void Channel::deserialize(const json& section) {
    header->deserialize(section.at("header"));
    settings->deserialize(section.at("settings"));
    advanced_settings->deserialize(section.at("adv_settings"));
}

bool Channel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this) {
        switch (event->type()) {
            case QEvent::Enter:
            case QEvent::MouseButtonPress:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
                if (active) gui.set_focused_channel(index);
                break;
            default:
                break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace zn::gui
