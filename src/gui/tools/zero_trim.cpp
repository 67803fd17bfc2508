/*
 * Measures what the inputs read near zero and adds it to their DC offset cells. trim_reading takes
 * one value per channel; the dialog collects these in a TrimHistory on a timer, enables OK while
 * the full history is near zero, and then applies the means. auto_trim_offset takes a shorter
 * route: it applies a single reading and sets gui._dc_zeroed. Both write through add_to_offsets.
 */
#include "gui/tools/zero_trim.h"

#include "backend/sample_cache.h"
#include "core/log.h"
#include "gui/global_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zn::gui {

namespace {

// An empty reading fails, and so does one with a NaN, because the comparison with it is false.
bool within(const std::vector<double>& reading) {
    return !reading.empty() &&
        std::all_of(reading.begin(), reading.end(), [](double v) { return std::abs(v) < TRIM_NEAR_ZERO; });
}

}  // namespace

std::vector<double> trim_reading(const backend::API& api) {
    if (!api.cache || api.T() == 0) return {};
    // The entry before api.idx, held inside the axis: with T = 1000, an idx of 0 gives 0 and an
    // idx of 1000 gives 999.
    const int t = std::clamp(api.idx - 1, 0, api.T() - 1);
    std::vector<double> out;
    for (int c = 0; c < api.CHANNELS; ++c) out.push_back(api.cache.stat(c, t, backend::stat::TRACE));
    return out;
}

void add_to_offsets(backend::API& api, const std::vector<double>& volts) {
    // Builds on the present offset instead of replacing it: a reading of 0.004 V takes a cell from
    // 10 to 14. Channels beyond the end of volts are left alone.
    for (int c = 0; c < api.CHANNELS && static_cast<std::size_t>(c) < volts.size(); ++c)
        api.cache.set(backend::cell::dc_offset(c),
                      api.cache.get(backend::cell::dc_offset(c)) + volts[static_cast<std::size_t>(c)] * 1000);
}

void TrimHistory::add(std::vector<double> reading) {
    _readings.push_back(std::move(reading));
    while (_readings.size() > SIZE) _readings.pop_front();
}

bool TrimHistory::near_zero() const {
    return _readings.size() == SIZE && std::all_of(_readings.begin(), _readings.end(), within);
}

std::vector<double> TrimHistory::means() const {
    if (_readings.empty()) return {};
    std::vector<double> sum(_readings.front().size(), 0.0);
    for (const auto& r : _readings)
        for (std::size_t c = 0; c < sum.size() && c < r.size(); ++c) sum[c] += r[c];
    for (double& s : sum) s /= static_cast<double>(_readings.size());
    return sum;
}

ZeroTrim::ZeroTrim(QWidget* parent) : QDialog(parent) {
    log_line("[WINDOW] Trim DC offset opened.");
    setWindowTitle("Trim DC Offset");
    setFixedWidth(300);
    setMinimumHeight(150);
    auto* layout = new QVBoxLayout(this);
    info = new QLabel(this);
    info->setWordWrap(true);
    ok = new QPushButton("OK", this);
    cancel = new QPushButton("Cancel", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addWidget(info);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { handle_accept(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(&_timer, &QTimer::timeout, this, [this] { _check_voltages(); });
    connect(this, &QDialog::finished, &_timer, &QTimer::stop);
    _timer.start(100);
    // Takes the first reading at once, so the text and button are set before the first tick; the
    // history can then be full after 19 more ticks, about 1.9 s.
    _check_voltages();
}

void ZeroTrim::_check_voltages() {
    // When nothing has been measured, an empty reading is stored, which keeps OK disabled until 20
    // newer readings have pushed it out.
    if (gui.api) history.add(trim_reading(*gui.api));
    const bool near = history.near_zero();
    ok->setEnabled(near);
    info->setText(near ? "Click OK to trim DC offsets." : "Disconnect all signals, then click OK.");
}

void ZeroTrim::handle_accept() {
    if (!history.near_zero() || !gui.api) return;
    add_to_offsets(*gui.api, history.means());
    accept();
}

void auto_trim_offset() {
    if (gui._dc_zeroed || !gui.api || !gui.api->cache) return;
    if (gui.api->is_triggering() != 0) return;  // a signal is present
    const std::vector<double> reading = trim_reading(*gui.api);
    // A value of exactly 0 is a point not measured yet.
    if (!within(reading) || std::any_of(reading.begin(), reading.end(), [](double v) { return v == 0; })) return;
    add_to_offsets(*gui.api, reading);
    // Set once the offsets have been changed, so an attempt that returned early can be repeated on
    // a later call.
    gui._dc_zeroed = true;
    log_line("Auto-zeroed DC offset.");
}

}  // namespace zn::gui
