/*
 * Offers a vertical scale as a list of fixed steps or as a typed value, with one of the two
 * visible at a time. The _manual flag decides which widget value() reads and set_value() writes.
 * User changes in either widget reach the owner through the one callback, which carries no value,
 * so the owner reads value() and manual() itself. show_value() is the quiet way in, for state that
 * comes from the owner.
 */
#include "gui/channel/scale.h"

#include "app/model/channel_model.h"
#include "gui/app_names.h"
#include "gui/components/unit_input.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace zn::gui {

namespace {

// Scrolling the sidebar over the list must never change the scale.
class NoWheelComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // An ignored wheel event goes on to the parent, so the sidebar keeps scrolling while the
    // pointer is over the list.
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }
};

}  // namespace

// Built on the first call and kept. Row i of the drop-down is entry i here, and "Custom..." sits
// one past the end, at index table().size(); both the change handler and value() rely on that.
const std::vector<std::pair<QString, double>>& Scale::table() {
    static const std::vector<std::pair<QString, double>> entries = [] {
        std::vector<std::pair<QString, double>> out;
        for (const ScaleStep& s : scale_steps()) out.emplace_back(s.text, s.volts);
        return out;
    }();
    return entries;
}

Scale::Scale(std::function<void()> callback, QWidget* parent) : QWidget(parent), _callback(std::move(callback)) {
    _layout = new QVBoxLayout(this);
    caption = new QLabel("Scale", this);
    box = new NoWheelComboBox(this);
    box->setFixedWidth(130);
    for (const auto& [text, v] : table()) box->addItem(text);
    box->addItem("Custom...");
    // Selected before the change signal is connected, so the owner is not called back from a
    // half-built widget.
    box->setCurrentIndex(4);  // 200 mV/div
    UnitInputOptions opt;
    opt.bounds = {MIN_SCALE, MAX_SCALE};
    opt.always_reset = true;
    opt.callback = [this](double) {
        if (_callback) _callback();
    };
    opt.reset_callback = [this] {
        // Back to the list at 200 mV/div.
        set_manual(false);
        box->setCurrentIndex(4);
        if (_callback) _callback();
    };
    manual_input = new UnitInput("Scale", 0.2, "V/div", opt, this);
    _layout->addWidget(caption);
    _layout->addWidget(box);
    _layout->addWidget(manual_input);
    connect(box, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index == static_cast<int>(table().size())) {
            set_manual(true);  // "Custom...": the manual field with its last value
            if (_callback) _callback();
            return;
        }
        if (_callback) _callback();
    });
    set_manual(false);
}

double Scale::value() const {
    if (_manual) return manual_input->value();
    const int i = box->currentIndex();
    // With no row selected, or "Custom..." selected, there is no table entry, so the typed value
    // stands in.
    if (i < 0 || i >= static_cast<int>(table().size())) return manual_input->value();
    return table()[static_cast<std::size_t>(i)].second;
}

void Scale::set_value(double v) {
    if (_manual) {
        manual_input->set_value(v);
        return;
    }
    // Picks the step with the smallest absolute distance; on a tie the earlier entry stays,
    // because the comparison is strict.
    std::size_t best = 0;
    for (std::size_t i = 1; i < table().size(); ++i)
        if (std::abs(table()[i].second - v) < std::abs(table()[best].second - v)) best = i;
    box->setCurrentIndex(static_cast<int>(best));  // the change signal calls back
}

void Scale::set_manual(bool on) {
    _manual = on;
    manual_input->setVisible(on);
    caption->setVisible(!on);
    box->setVisible(!on);
    const int m = on ? 0 : 9;
    _layout->setContentsMargins(m, m, m, m);
}

void Scale::show_value(double v, bool manual) {
    if (manual != _manual) set_manual(manual);
    if (manual) {
        manual_input->show(v);
        return;
    }
    const QSignalBlocker quiet(box);
    // Exact comparison: a value that is not one of the steps leaves the selected row as it was.
    for (std::size_t i = 0; i < table().size(); ++i)
        if (table()[i].second == v) box->setCurrentIndex(static_cast<int>(i));
}

void Scale::serialize() { manual_input->serialize(); }

}  // namespace zn::gui
