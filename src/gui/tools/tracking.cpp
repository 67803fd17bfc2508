#include "gui/tools/tracking.h"

#include "core/log.h"
#include "gui/channel/channel.h"
#include "gui/components/channel_box.h"
#include "gui/global_state.h"
#include "gui/util.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zn::gui {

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
    start = new QPushButton(this);
    for (QWidget* w : std::initializer_list<QWidget*>{note, channel, direction, status}) layout->addWidget(w);
    layout->addStretch();
    layout->addWidget(start);
    if (const auto& record = gui._autotracking.state().record) {
        channel->select_channel(record->channel);
        direction->setCurrentIndex(static_cast<int>(record->dir));
    }
    show_state(gui._autotracking.state());
    _subscription = gui._autotracking.subscribe([this](const TrackingStatus& now) { show_state(now); });
    connect(start, &QPushButton::clicked, this, [this] { toggle_start(); });
}

AutoTracking::~AutoTracking() { gui._autotracking.unsubscribe(_subscription); }

void AutoTracking::show_state(const TrackingStatus& now) {
    status->setText(QString::fromStdString(now.status));
    start->setText(now.locked() ? "Stop" : "Start");
    channel->setEnabled(!now.locked());
    direction->setEnabled(!now.locked());
}

void AutoTracking::toggle_start() {
    if (gui._autotracking) {
        gui._autotracking.stop();
        return;
    }
    const Channel* c = channel->value();
    if (c) gui._autotracking.begin(c->index, static_cast<EdgeDirection>(direction->currentIndex()));
}

void AutoTracking::_update() { gui._autotracking.step(); }

void AutoTracking::closeEvent(QCloseEvent* event) {
    if (gui._autotracking) gui._autotracking.stop();
    if (_closed) _closed();
    QDialog::closeEvent(event);
}

}  // namespace zn::gui
