#include "gui/acquisition/header.h"

#include "core/numeric.h"
#include "gui/global_state.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace zn::gui::acquisition {

namespace {

QString two(double v) { return QString::fromStdString(fixed_text(v, 2)); }

QString rate_text(double r) { return "Rate: " + QString::fromStdString(trigger_rate_text(r)); }

}  // namespace

// Takes microseconds and changes unit a little below each full step: 950 becomes "0.95 ms", 5
// stays "5.00 μs" and 0.5 becomes "500.00 ns". Infinity takes the millisecond branch.
QString format_tau(double tau_us) {
    if (tau_us > 900 || std::isinf(tau_us)) return two(tau_us * 0.001) + " ms";
    if (tau_us > 0.9) return two(tau_us) + QString::fromUtf8(" \u03bcs");
    return two(tau_us * 1000) + " ns";
}

StatusTexts status_texts(State state, bool blink, double r, double r_max, double nmin) {
    // The rate is in millions of triggers per second, so the quotient is in microseconds, as
    // format_tau expects: nmin 1000 at rate 2 gives 500. A rate of 0 gives infinity instead of a
    // division by zero.
    const double tau = r > 0 ? nmin / r : INFINITY;
    StatusTexts t;
    // There is no default case, so a state added to the enum without a case here would show empty
    // texts.
    switch (state) {
        case State::wait:
            t = {"WAIT",
                 blink ? "#DFCF00" : "#7F6F00",
                 "Rate: " + two(r) + " Mtrig/s",
                 "Free-Running",
                 QString::fromUtf8("Sampling \u03c4: ") + format_tau(tau),
                 "Click to stop."};
            break;
        case State::trigd:
            // The limit is judged at 80% of the maximum rate: with r_max 10, a rate of 7 reads as
            // source-limited and 9 as holdoff-limited.
            t = {"RUN",
                 "#00CF3F",
                 rate_text(r),
                 r < 0.8 * r_max ? "Source-Limited" : "Holdoff-Limited",
                 QString::fromUtf8("Sampling \u03c4: ") + format_tau(tau),
                 "Click to stop."};
            break;
        case State::stop:
            t = {"STOP",           "#FF0030", "Rate: 0 trig/s", "Stopped", QString::fromUtf8("Sampling \u03c4: N/A"),
                 "Click to start."};
            break;
        // Nothing is being measured: the last rate is not shown as live.
        case State::idle:
            t = {"IDLE",
                 "#7F6F00",
                 "Rate: N/A",
                 "Nothing to measure",
                 QString::fromUtf8("Sampling \u03c4: N/A"),
                 "Click to stop."};
            break;
        // The instrument owes an answer: the rate it last gave is not live.
        case State::no_answer:
            t = {"WAIT",
                 blink ? "#DFCF00" : "#7F6F00",
                 "Rate: N/A",
                 "Waiting for the instrument",
                 QString::fromUtf8("Sampling \u03c4: N/A"),
                 "Click to stop."};
            break;
        case State::link_lost:
            t = {"NO LINK",
                 blink ? "#FF8000" : "#7F4000",
                 "Rate: N/A",
                 "Instrument not answering",
                 QString::fromUtf8("Sampling \u03c4: N/A"),
                 "Reconnecting; check the USB cable."};
            break;
        case State::stalled:
            t = {"STALLED",
                 blink ? "#FF8000" : "#7F4000",
                 "Rate: N/A",
                 "Sampler not responding",
                 QString::fromUtf8("Sampling \u03c4: N/A"),
                 "Waiting for the sampler."};
            break;
        case State::ended:
            t = {"ENDED",
                 "#8F8F8F",
                 "Rate: N/A",
                 "Sampler process ended",
                 QString::fromUtf8("Sampling \u03c4: N/A"),
                 "Restart the program."};
            break;
    }
    return t;
}

Header::Header(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    status_label = new QLabel(this);
    status_label->setAlignment(Qt::AlignCenter);
    gui.setToolTip(status_label, "Click to start or stop data acquisition.");
    info_label = new QLabel("Click to stop.", this);
    sr = new QLabel("0 Mtrig/s", this);
    gui.setToolTip(sr, "Current real-time trigger rate of the device.");
    source = new QLabel(this);
    gui.setToolTip(source, "Limiting factor for real-time trigger rate (either trigger holdoff or signal source).");
    sampling_timescale = new QLabel(QString::fromUtf8("Sampling \u03c4: 0 s"), this);
    gui.setToolTip(sampling_timescale,
                   "The slowest modulation timescale for which intensity grading is accurate.\nSee Section 2.2.7 in "
                   "the manual.");
    for (QLabel* l : {status_label, info_label, sr, source, sampling_timescale}) layout->addWidget(l);
    // A QLabel has no clicked signal, so presses on these two are caught in eventFilter.
    status_label->installEventFilter(this);
    info_label->installEventFilter(this);
    restyle();

    blink();
    connect(&_blink_timer, &QTimer::timeout, this, [this] { blink(); });
    _blink_timer.start(500);
    // Header::update() hides QWidget::update(), so this call polls the state and does not merely
    // schedule a repaint.
    connect(&_update_timer, &QTimer::timeout, this, [this] { update(); });
    _update_timer.start(100);
    _subscription = gui.acquisition.subscribe([this](const AcquisitionState& s) { show_state(s); });
    update_pu();
}

void Header::restyle() {
    info_label->setStyleSheet("font-size: 13px; color: #" + QString::fromStdString(gui.highlight_color()) + ";");
}

// The subscribed callback captures this and would otherwise be called on a destroyed object.
Header::~Header() { gui.acquisition.unsubscribe(_subscription); }

void Header::update() {
    // Without an api or its cache there is nothing to poll, but show_state still runs so that the
    // blinking goes on.
    if (gui.api && gui.api->cache) gui.acquisition.poll(*gui.api);
    show_state(gui.acquisition.state());
}

void Header::show_state(const AcquisitionState& s) {
    const StatusTexts t = status_texts(s.state, _blink, s.rate, s.max_rate, s.nmin);
    // Runs at least ten times a second, so unchanged texts return early and spare the labels a new
    // style sheet each time. The blink flag changes the result only through the background color,
    // and only in states that blink.
    if (_shown == t) return;
    _shown = t;
    status_label->setText(t.status);
    status_label->setStyleSheet("background-color: " + t.background + "; padding: 4; color: black;");
    sr->setText(t.rate);
    source->setText(t.source);
    sampling_timescale->setText(t.tau);
    info_label->setText(t.info);
}

void Header::blink() { _blink = !_blink; }

void Header::toggle_running() {
    // Only the stop state leads to a start; a press in any other state, idle and link_lost
    // included, asks for a stop.
    gui.acquisition.set_running(state() == State::stop);
    blink();
}

// Exactly one of the two labels is meant to be visible, depending on the power user setting. The
// setting is read only at this call, so a change to it needs another one.
void Header::update_pu() {
    info_label->setVisible(!gui.power_user());
    sampling_timescale->setVisible(gui.power_user());
}

bool Header::eventFilter(QObject* watched, QEvent* event) {
    // Any mouse button counts, and returning true keeps the press from reaching the label itself.
    if ((watched == status_label || watched == info_label) && event->type() == QEvent::MouseButtonPress) {
        toggle_running();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace zn::gui::acquisition
