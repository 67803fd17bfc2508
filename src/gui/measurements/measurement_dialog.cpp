/*
 * Builds the modal form for choosing a measurement and hands the choice to a callback. The
 * registry table is filtered by flags and units into six lists, which are filled once in the
 * constructor; after that the direction box only decides which of them is visible. Accepting reads
 * the channel, the current row of the visible list and, for a relative measurement, the reference
 * channel. The callback then gets channel index, name and optional reference index, and the dialog
 * closes.
 */
#include "gui/measurements/measurement_dialog.h"

#include "gui/channel/channel.h"
#include "gui/components/channel_box.h"
#include "gui/global_state.h"
#include "measurements/registry.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zn::gui {

namespace {

// Keeps the table's order and copies no text: the views point at the registry's own names, so they
// are valid only as long as those are.
template <class Keep>
std::vector<std::string_view> rows_where(Keep keep) {
    std::vector<std::string_view> out;
    for (const meas::Measurement& m : meas::MEASUREMENTS)
        if (keep(m)) out.push_back(m.name);
    return out;
}

QListWidget* list_of(const std::vector<std::string_view>& names, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setMinimumWidth(300);
    for (std::string_view n : names) list->addItem(QString::fromUtf8(n.data(), static_cast<qsizetype>(n.size())));
    // A first row is current from the start, so Add works without a click in the list. An empty
    // list has no row 0; its current item stays null and handle_accept() does nothing.
    list->setCurrentRow(0);
    return list;
}

}  // namespace

std::vector<std::string_view> horizontal_measurements() {
    return rows_where([](const meas::Measurement& m) {
        // Units alone do not decide: a row in seconds with the jitter flag set is left to
        // jitter_measurements(), so it does not turn up in both lists.
        return !m.relative && !m.eye && !m.tdr && !m.jitter && (m.unit == "s" || m.unit == "Hz" || m.unit == "%");
    });
}

std::vector<std::string_view> vertical_measurements() {
    return rows_where([](const meas::Measurement& m) {
        return !m.relative && !m.eye && !m.tdr && (m.unit == "V" || m.unit == "dBm" || m.unit == "V/ns");
    });
}

std::vector<std::string_view> eye_measurements() {
    return rows_where([](const meas::Measurement& m) { return m.eye; });
}

std::vector<std::string_view> jitter_measurements() {
    return rows_where([](const meas::Measurement& m) { return m.jitter; });
}

std::vector<std::string_view> tdr_measurements() {
    return rows_where([](const meas::Measurement& m) { return m.tdr; });
}

std::vector<std::string_view> relative_measurements() {
    // Taken from a registry array of its own, not filtered out of the main table by flag like the
    // others.
    return {meas::REL_MEASUREMENTS.begin(), meas::REL_MEASUREMENTS.end()};
}

MeasurementDialog::MeasurementDialog(Callback callback, QWidget* parent)
    : QDialog(parent), _callback(std::move(callback)) {
    setWindowTitle("Add measurement");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    channel = new ChannelBox(nullptr, nullptr, this);
    gui.setToolTip(channel, "Desired channel for measurement.");
    direction = new QComboBox(this);
    // The order is tied to visible_list(), which switches on the index: 0 is Horizontal, 2 is
    // "Relative to..", 5 is Jitter. An item inserted or moved here needs the same change there, or
    // the wrong list appears.
    direction->addItems({"Horizontal", "Vertical", "Relative to..", "Eye Diagram", "TDR", "Jitter"});
    gui.setToolTip(
        direction,
        "Horizontal: Measurements related to time only (s, Hz).\nVertical: Measurements related to amplitude.\n"
        "Eye Diagram: figures of the channel's eye, from its measured distributions.\n"
        "TDR: impedance along the line, for a channel shown in rho or ohms.\n"
        "Jitter: random, deterministic and total jitter of the first crossing (dual Dirac).");
    reference = new ChannelBox(nullptr, nullptr, this);
    gui.setToolTip(reference, "Reference channel for relative measurement.");
    horizontal = list_of(horizontal_measurements(), this);
    vertical = list_of(vertical_measurements(), this);
    relative = list_of(relative_measurements(), this);
    eye = list_of(eye_measurements(), this);
    tdr = list_of(tdr_measurements(), this);
    jitter = list_of(jitter_measurements(), this);
    add = new QPushButton("Add", this);
    cancel = new QPushButton("Cancel", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    for (QWidget* w : std::initializer_list<QWidget*>{channel, direction, reference, horizontal, vertical, relative,
                                                      eye, tdr, jitter})
        layout->addWidget(w);
    layout->addLayout(buttons);
    connect(direction, &QComboBox::currentIndexChanged, this, [this] { update_direction(); });
    connect(add, &QPushButton::clicked, this, [this] { handle_accept(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The items were added before the signal was connected, so the change to index 0 went
    // unnoticed; without this call all six lists would show at once.
    update_direction();
}

QListWidget* MeasurementDialog::visible_list() const {
    switch (direction->currentIndex()) {
        case 1:
            return vertical;
        case 2:
            return relative;
        case 3:
            return eye;
        case 4:
            return tdr;
        case 5:
            return jitter;
        // Covers index 0 and also -1 (no selection), so callers always get a list and need no null
        // check.
        default:
            return horizontal;
    }
}

void MeasurementDialog::update_direction() {
    for (QListWidget* list : {horizontal, vertical, relative, eye, tdr, jitter})
        list->setVisible(list == visible_list());
    // The reference picker has a meaning for the relative list alone.
    reference->setVisible(visible_list() == relative);
}

void MeasurementDialog::handle_accept() {
    const Channel* picked = channel->value();
    const QListWidgetItem* item = visible_list()->currentItem();
    if (!picked || !item) return;  // nothing to add to, or nothing chosen
    // Stays empty for the other directions, even if the hidden reference picker holds a channel.
    std::optional<int> rel;
    if (visible_list() == relative) {
        const Channel* ref = reference->value();
        // The dialog stays open, so a reference can still be picked.
        if (!ref) return;
        rel = ref->index;
    }
    // The item's text is the registry name itself, so it serves as the key. With channel index 0
    // measured against index 1 the callback gets 0, the name and 1; for a plain measurement the
    // last argument is empty. It runs before the dialog closes.
    _callback(picked->index, item->text().toStdString(), rel);
    accept();
}

}  // namespace zn::gui
