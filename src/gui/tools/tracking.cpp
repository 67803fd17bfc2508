#include "gui/tools/tracking.h"

#include "app/channel_source.h"
#include "app/model/tracking_state.h"
#include "core/log.h"
#include "core/numeric.h"
#include "gui/app_names.h"
#include "gui/channel/channel.h"
#include "gui/components/channel_box.h"
#include "gui/global_state.h"
#include "gui/timebase/timebase.h"
#include "gui/topbar.h"
#include "gui/util.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zn::gui {

namespace {

// Midway between the smallest and largest measured value; points without
// data are left out, so a trace with a few gaps can still be tracked.
std::optional<double> midpoint(const std::vector<double>& values) {
    double lo = INFINITY, hi = -INFINITY;
    for (double v : values)
        if (!std::isnan(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    if (lo > hi) return std::nullopt;
    return (lo + hi) / 2;
}

QString drift_text(double ps) {
    return QString("Drift: ") + (ps >= 0 ? "+" : "") + QString::fromStdString(fixed_text(ps, 1)) + " ps";
}

}  // namespace

std::optional<double> _get_edge(std::span<const double> ts, std::span<const double> trace, double thresh,
                                EdgeDirection direction) {
    return edge_time(ts, trace, thresh, direction);
}

AutoTracking::AutoTracking(std::function<void()> closed, QWidget* parent)
    : QDialog(parent), _closed(std::move(closed)) {
    log_line("[WINDOW] Auto-tracking opened.");
    setWindowTitle("Timebase Auto-Tracking");
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel("See User Manual Section 3.5.6 for guidance.", this);
    note->setStyleSheet("font-size: 13px; color: #" + QString::fromStdString(gui.highlight_color()) + ";");
    channel = new ChannelBox(
        nullptr, [](const Channel& c) { return !c.pseudo; }, this);
    direction = new QComboBox(this);
    direction->addItem(QIcon(themed_icon("icons/rising", gui.light_mode())), "Rising Edge");
    direction->addItem(QIcon(themed_icon("icons/falling", gui.light_mode())), "Falling Edge");
    gui.setToolTip(direction, "Direction of the edge to track.");
    status = new QLabel(this);
    start = new QPushButton(gui._autotracking ? "Stop" : "Start", this);
    for (QWidget* w : std::initializer_list<QWidget*>{note, channel, direction, status}) layout->addWidget(w);
    layout->addStretch();
    layout->addWidget(start);
    if (gui._autotracking) {
        channel->setCurrentIndex(gui._autotracking->idx);
        direction->setCurrentIndex(static_cast<int>(gui._autotracking->dir));
        channel->setEnabled(false);
        direction->setEnabled(false);
    }
    _last_sweeps = gui.api ? gui.api->n_sweeps() : 0;
    connect(start, &QPushButton::clicked, this, [this] { toggle_start(); });
    connect(&_timer, &QTimer::timeout, this, [this] { _update(); });
    _timer.start(200);
}

void AutoTracking::toggle_start() {
    if (gui._autotracking)
        stop();
    else
        begin();
}

void AutoTracking::begin() {
    const Channel* c = channel->value();
    if (!c || c->pseudo || !c->vector() || !gui.api || !gui.api->ts) return;
    const ChannelData data = channel_data(c->model());
    const auto dir = static_cast<EdgeDirection>(direction->currentIndex());
    const auto thresh = midpoint(data.values);
    const auto edge = thresh ? _get_edge(data.times, data.values, *thresh, dir) : std::nullopt;
    if (!edge || data.times.empty()) {
        status->setText("Edge not found.");
        return;
    }
    auto record = std::make_shared<TrackingState>();
    record->idx = channel->currentIndex();
    record->dir = dir;
    record->channel = c->index;
    record->thresh = *thresh;
    record->dt = *edge - data.times.front();
    record->t_thresh = (data.times.back() - data.times.front()) / 12;
    gui._autotracking = record;
    status->setText("Started.");
    lock(true);
    start->setText("Stop");
}

void AutoTracking::stop() {
    gui._autotracking.reset();
    status->clear();
    lock(false);
    start->setText("Start");
}

void AutoTracking::lock(bool locked) {
    if (gui.topbar) gui.topbar->timebase->setDisabled(locked);
    channel->setEnabled(!locked);
    direction->setEnabled(!locked);
    // The sweep counter keeps rising while tracking moves the axis.
    if (gui.api) gui.api->_clear_on_timebase_change = !locked;
}

void AutoTracking::_update() {
    if (!gui.api) return;
    const double sweeps = gui.api->n_sweeps();
    if (!(sweeps > _last_sweeps)) return;
    _last_sweeps = sweeps;
    const auto record = gui._autotracking;
    if (!record) return;
    const ChannelModel* model = gui.channels.get(record->channel);
    if (!model) return;
    const ChannelData data = channel_data(*model);
    const auto edge = _get_edge(data.times, data.values, record->thresh, record->dir);
    if (!edge || data.times.empty()) {
        status->setText("Edge not found.");
        return;
    }
    const double drift = *edge - data.times.front() - record->dt;
    if (std::isnan(drift)) return;
    status->setText(drift_text(drift * 1000));
    if (std::abs(drift) < record->t_thresh) return;
    log_line("[INFO] Shifting timebase by " + fixed_text(drift * 1000, 1) + " ps");
    const TimebaseState& tb = gui.timebase.state();
    if (tb.power_user)
        gui.timebase.set_power_user_span(tb.pu_start + drift * 1e-9, tb.pu_end + drift * 1e-9, tb.pu_step);
    else
        gui.timebase.set_position(tb.position + drift * 1e-9);
}

void AutoTracking::closeEvent(QCloseEvent* event) {
    if (gui._autotracking) stop();
    if (_closed) _closed();
    QDialog::closeEvent(event);
}

}  // namespace zn::gui
