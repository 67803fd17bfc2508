/*
 * Keeps a row of entry widgets in step with the session's measurement list. Adding, removing and
 * restoring act on gui.measurements alone; its subscription callback then inserts or takes out the
 * widgets here and refreshes them when values are updated. add_measurement() depends on this
 * order, as it looks up the new widget right after the list's add(). The bar also owns the
 * statistics and plot windows, which hold references to it and are destroyed with it.
 */
#include "gui/measurements/measurements.h"

#include "core/cpu_time.h"
#include "gui/components/icon_button.h"
#include "gui/measurements/extended_measurement_info.h"
#include "gui/measurements/measurement_dialog.h"
#include "gui/measurements/measurement_entry.h"
#include "gui/measurements/measurement_plot.h"
#include "gui/tools/zero_trim.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace zn::gui {

Measurements::Measurements(QWidget* parent) : QWidget(parent) {
    setFixedHeight(75);
    _layout = new QHBoxLayout(this);
    label = new QLabel("Measurements", this);
    add_button = flat_icon_button(30, 12, this);
    gear_button = flat_icon_button(30, 20, this);
    gui.setToolTip(add_button, "Add a new automatic measurement.");
    gui.setToolTip(gear_button, "Display extended statistics, bulk add/remove, and export measurement history.");
    _layout->addWidget(label);
    _layout->addWidget(add_button);
    _layout->addWidget(gear_button);
    _layout->addStretch();
    connect(add_button, &QPushButton::clicked, this, [this] { handle_add(); });
    connect(gear_button, &QPushButton::clicked, this, [this] { _extended_info(); });
    apply_theme();
    // The bar shows the session's list: what is there already, and every
    // entry added or removed later, whoever does it.
    for (const MeasurementList::Entry& e : gui.measurements.all()) insert(new MeasurementEntry(*this, e, this));
    // The callback captures this bar, so the id is kept for the destructor to unsubscribe with.
    _subscription = gui.measurements.subscribe([this](MeasurementList::Change change, const MeasurementList::Entry& e) {
        switch (change) {
            case MeasurementList::Change::added:
                insert(new MeasurementEntry(*this, e, this));
                break;
            case MeasurementList::Change::removed:
                if (MeasurementEntry* shown = entry(e->id)) {
                    take_out(shown);
                    // Removal can start from a click on this entry's own delete button. Destroying
                    // the widget at once would pull it away under its running handler, so that
                    // waits for the event loop.
                    shown->deleteLater();
                }
                break;
            case MeasurementList::Change::updated:
                show_tick();
                break;
        }
    });
    _start.start();
}

Measurements::~Measurements() {
    // Comes first, so no change of the list can reach a bar that is half destroyed.
    gui.measurements.unsubscribe(_subscription);
    // Its windows read the bar: they go with it.
    delete info.data();
    // Windows already destroyed have left null pointers behind, and deleting null does nothing.
    for (const auto& p : plots) delete p.data();
}

void Measurements::update() {
    const double t0 = thread_cpu_ms();
    gui.tick_measurements();
    // CPU time of this thread, so time spent waiting does not count.
    last_tick_ms = thread_cpu_ms() - t0;
}

void Measurements::show_tick() {
    for (MeasurementEntry* e : entries()) e->update();
    // Tried again at each refresh until 3000 ms have passed since the bar was built.
    if (_start.elapsed() < 3000) auto_trim_offset();
}

std::vector<MeasurementEntry*> Measurements::entries() const {
    std::vector<MeasurementEntry*> out;
    // Item 0 is the label and the last three are add, gear and stretch. With two entries the
    // layout counts 6 items, so the loop visits 1 and 2. A change to the fixed items must keep
    // LAYOUT_WIDGETS in step.
    for (int i = 1; i < _layout->count() - LAYOUT_WIDGETS; ++i)
        if (auto* e = qobject_cast<MeasurementEntry*>(_layout->itemAt(i)->widget())) out.push_back(e);
    return out;
}

void Measurements::handle_add() {
    MeasurementDialog dialog(
        [this](int channel, const std::string& name, std::optional<int> rel_ch) {
            add_measurement(channel, name, true, std::nullopt, rel_ch);
        },
        this);
    dialog.exec();
}

MeasurementEntry* Measurements::entry(int id) const {
    for (MeasurementEntry* e : entries())
        if (e->id() == id) return e;
    return nullptr;
}

// The unnamed flag has no effect. Without aux_info the entry starts with default settings.
MeasurementEntry* Measurements::add_measurement(int channel, const std::string& name, bool,
                                                std::optional<MeasurementAux> aux_info, std::optional<int> rel_ch) {
    const MeasurementList::Entry& added =
        gui.measurements.add(channel, name, aux_info.value_or(MeasurementAux{}), rel_ch, gui.sweeps());
    return entry(added->id);
}

void Measurements::insert(MeasurementEntry* entry) {
    // Goes just before the three fixed items at the end, which keeps the order of adding: in an
    // empty bar of 4 items the index is 1, right after the label.
    _layout->insertWidget(_layout->count() - LAYOUT_WIDGETS, entry);
    // A hidden label still holds item 0 of the layout, so the indexes used by entries() stay
    // right.
    label->hide();
    if (info) info->_update_layout();
}

void Measurements::take_out(MeasurementEntry* entry) {
    // Must precede the entries() test below, or the leaving entry would still be counted and the
    // label would stay hidden. Removing it from the layout neither hides nor destroys the widget.
    _layout->removeWidget(entry);
    entry->hide();
    label->setVisible(entries().empty());
    if (info) info->_update_layout();
}

// Only asks the list; the widget itself leaves through the "removed" callback.
void Measurements::remove_measurement(MeasurementEntry* entry, bool) { gui.measurements.remove(entry->id()); }

void Measurements::remove_all_channel(int channel) { gui.measurements.remove_channel(channel); }

void Measurements::_extended_info() {
    if (info) return;
    // Has no parent, so it is a window of its own. It destroys itself on closing, and info then
    // turns null, which lets the next call open a new one.
    info = new ExtendedMeasurementInfo(*this);
    info->setAttribute(Qt::WA_DeleteOnClose);
    gear_button->hide();
    info->show();
    info->_update_layout();
}

MeasurementPlot* Measurements::open_plot(MeasurementEntry* entry) {
    auto* plot = new MeasurementPlot(*this, entry);
    // Each call adds a window, also for an entry that already has one. They have no parent either,
    // so this list is what lets the destructor find them.
    plots.emplace_back(plot);
    plot->show();
    return plot;
}

void Measurements::apply_theme() {
    const QString suffix = gui.light_mode() ? "-light" : "";
    add_button->setIcon(QIcon("icons/add" + suffix + ".png"));
    gear_button->setIcon(QIcon("icons/gear" + suffix + ".png"));
}

json Measurements::serialize() {
    apply_theme();
    // The headers carry theme-dependent colours and icons, so they are refreshed along with the
    // bar's own buttons.
    for (MeasurementEntry* e : entries()) e->apply_theme();
    return gui.measurements.to_json();
}

void Measurements::deserialize(const json& section) {
    // Parsed completely before restore() is called, so an exception leaves the present entries as
    // they are.
    const std::vector<SavedMeasurement> saved = MeasurementList::parse(section);
    // Without gui.api a count of 4 channels is passed.
    gui.measurements.restore(saved, gui.api ? gui.api->CHANNELS : 4, gui.sweeps());
}

}  // namespace zn::gui
