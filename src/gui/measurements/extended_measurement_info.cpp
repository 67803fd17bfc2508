/*
 * Shows the measurement bar's entries as a table, one row per entry, with controls in the first
 * columns and statistics in the rest. _update_layout() builds the rows, and a timer then has
 * _update_data() refresh their texts in place. Edits in a row are written back to its entry by
 * _handle_edit(), which lays the table out again. Rows and entries are matched by position alone,
 * so code here that adds, removes or alters entries must end with _update_layout().
 */
#include "gui/measurements/extended_measurement_info.h"

#include "core/atomic_file.h"
#include "core/log.h"
#include "gui/channel/channel.h"
#include "gui/components/channel_box.h"
#include "gui/global_state.h"
#include "gui/measurements/measurement_entry.h"
#include "gui/measurements/measurements.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/util.h"
#include "measurements/history.h"
#include "measurements/registry.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zn::gui {

namespace {

// Pixel widths in the order of HEADERS; both arrays need the same length and order.
constexpr std::array<int, 18> WIDTHS{140, 200, 60,  60,  60,  110, 110, 60,  110,
                                     110, 110, 110, 110, 110, 110, 110, 110, 110};
const QString DASH = "\u2014";

// Finds the sidebar's widget for a channel index; null when there is no sidebar or no channel with
// that index.
Channel* channel_widget(int index) {
    if (!gui.sidebar) return nullptr;
    for (Channel* c : gui.sidebar->content->channels)
        if (c->index == index) return c;
    return nullptr;
}

QPushButton* icon_cell(const QString& icon) {
    auto* b = new QPushButton();
    b->setIcon(QIcon(themed_icon("icons/" + icon, gui.light_mode())));
    b->setIconSize({16, 16});
    b->setFlat(true);
    b->setStyleSheet("border: none;");
    return b;
}

}  // namespace

// The position of a header is its column number, and _update_layout() and _update_data() use those
// numbers literally. Moving or inserting a column means changing them and WIDTHS too.
const std::array<const char*, 18> ExtendedMeasurementInfo::HEADERS{
    "Channel", "Measurement", "Clear", "Export",       "Plot",         "Live Value", "Last Sweep", "Sweeps", "Min",
    "Max",     "Average",     "Stdev", "Peak-to-Peak", "Sample Stdev", "Median",     "Q1",         "Q3",     "IQR"};

QuickAdd::QuickAdd(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel("Quick Add/Remove:", this));
    channel = new ChannelBox(nullptr, nullptr, this);
    action = new QComboBox(this);
    // bulk_action() decides by position in this list: 0 vertical, 1 horizontal, 2 remove.
    action->addItems({"Add All Vertical", "Add All Horizontal", "Remove All"});
    action->setMinimumWidth(250);
    gui.setToolTip(action,
                   "Which measurements to bulk add/remove.\nExisting measurements will not be duplicated when adding.");
    ok = new QPushButton("OK", this);
    ok->setMinimumWidth(100);
    layout->addWidget(channel);
    layout->addWidget(action);
    layout->addWidget(ok);
    layout->addStretch();
}

ExtendedMeasurementInfo::ExtendedMeasurementInfo(Measurements& bar, QWidget* parent) : QWidget(parent), _bar(bar) {
    log_line("[WINDOW] Measurement info opened.");
    setWindowTitle("Extended Measurement Information");
    setMinimumSize(800, 250);
    auto* layout = new QVBoxLayout(this);
    // Starts with no rows. Until _update_layout() is called the timer finds nothing to fill in.
    table = new QTableWidget(0, static_cast<int>(HEADERS.size()), this);
    QStringList headers;
    for (const char* h : HEADERS) headers << h;
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    quick_add = new QuickAdd(this);
    layout->addWidget(table);
    layout->addWidget(quick_add);
    connect(quick_add->ok, &QPushButton::clicked, this, [this] { bulk_action(); });
    connect(&_timer, &QTimer::timeout, this, [this] { _update_data(); });
    // Five refreshes a second. The timer is a member, so it stops with the window.
    _timer.start(200);
}

// Rebuilds the controls of each row from the bar's current entries. The statistics show dashes
// until the next timer tick.
void ExtendedMeasurementInfo::_update_layout() {
    const auto entries = _bar.entries();
    table->setRowCount(static_cast<int>(entries.size()));
    for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
        MeasurementEntry* e = entries[static_cast<std::size_t>(row)];
        // Preset before connecting: presetting is not an edit.
        auto* channel = new ChannelBox(channel_widget(e->channel()));
        auto* measurement = new QComboBox();
        for (const auto& m : meas::MEASUREMENTS)
            measurement->addItem(QString::fromUtf8(m.name.data(), static_cast<qsizetype>(m.name.size())));
        measurement->setCurrentText(QString::fromStdString(e->measurement()));
        // Re-laid out after the signal has returned: the boxes are replaced then.
        connect(channel, &QComboBox::currentIndexChanged, this,
                [this] { QTimer::singleShot(0, this, [this] { _handle_edit(); }); });
        connect(measurement, &QComboBox::currentIndexChanged, this,
                [this] { QTimer::singleShot(0, this, [this] { _handle_edit(); }); });
        QPushButton* clear = icon_cell("reset");
        QPushButton* save = icon_cell("save");
        QPushButton* plot = icon_cell("graph");
        // An entry can be deleted elsewhere while its row is still on show; the guarded pointer
        // then turns null and the buttons do nothing.
        const QPointer<MeasurementEntry> target(e);
        connect(clear, &QPushButton::clicked, this, [target] {
            if (target) target->state().sweep_values.clear();
        });
        connect(save, &QPushButton::clicked, this, [this, target] {
            if (target) _handle_save(target);
        });
        connect(plot, &QPushButton::clicked, this, [this, target] {
            if (target) _handle_plot(target);
        });
        // The table takes ownership of cell widgets and deletes those they replace, which is why
        // they are created without a parent.
        table->setCellWidget(row, 0, channel);
        table->setCellWidget(row, 1, measurement);
        table->setCellWidget(row, 2, clear);
        table->setCellWidget(row, 3, save);
        table->setCellWidget(row, 4, plot);
        // _update_data() writes to existing items and skips a cell without one, so each text
        // column gets its item here.
        for (int c = N_CUSTOM; c < static_cast<int>(HEADERS.size()); ++c)
            table->setItem(row, c, new QTableWidgetItem(DASH));
    }
    for (std::size_t c = 0; c < WIDTHS.size(); ++c) table->setColumnWidth(static_cast<int>(c), WIDTHS[c]);
}

// Recomputes the statistics from each entry's full sweep history and writes the texts into the
// existing items, leaving the controls untouched.
void ExtendedMeasurementInfo::_update_data() {
    const auto entries = _bar.entries();
    // Entries may have come or gone since the last layout; the smaller count keeps both lookups in
    // range.
    const int rows = std::min(table->rowCount(), static_cast<int>(entries.size()));
    for (int row = 0; row < rows; ++row) {
        const MeasurementEntry& e = *entries[static_cast<std::size_t>(row)];
        std::vector<double> vals;
        for (const auto& [when, v] : e.state().sweep_values) vals.push_back(v);
        // Sets the text only when it differs, sparing the table needless repaints.
        auto put = [&](int column, const QString& text) {
            if (QTableWidgetItem* item = table->item(row, column); item && item->text() != text) item->setText(text);
        };
        auto value = [&](double v) { return MeasurementEntry::_format_value(v, e.unit()); };
        put(5, value(e.state().live_value));
        put(7, QString::number(vals.size()));
        const auto s = meas::history_stats(vals);
        // Without statistics the cells go back to dashes, so figures from before a clear do not
        // linger. Live value and sweep count are already written.
        if (!s) {
            for (int c : {6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}) put(c, DASH);
            continue;
        }
        // Indexed by column minus 6. The 0 fills the place of column 7, the sweep count, which the
        // loop skips: column 8 reads cells[2], the minimum.
        const double cells[] = {s->last, 0, s->min, s->max, s->mean, s->stdev, s->peak_to_peak};
        for (int c = 6; c <= 12; ++c)
            if (c != 7) put(c, value(cells[c - 6]));
        // May be missing while the other figures exist: a sample deviation is undefined for a
        // single value.
        put(13, s->sample_stdev ? value(*s->sample_stdev) : DASH);
        put(14, value(s->median));
        put(15, value(s->q1));
        put(16, value(s->q3));
        put(17, value(s->iqr));
    }
}

// Compares all rows with their entries instead of being told which box changed. A second queued
// call finds the rebuilt boxes equal to the entries and changes nothing.
void ExtendedMeasurementInfo::_handle_edit() {
    const auto entries = _bar.entries();
    const int rows = std::min(table->rowCount(), static_cast<int>(entries.size()));
    for (int row = 0; row < rows; ++row) {
        MeasurementEntry* e = entries[static_cast<std::size_t>(row)];
        auto* channel = qobject_cast<ChannelBox*>(table->cellWidget(row, 0));
        auto* measurement = qobject_cast<QComboBox*>(table->cellWidget(row, 1));
        if (!channel || !measurement) continue;
        const Channel* picked = channel->value();
        const std::string name = measurement->currentText().toStdString();
        // A box with no channel picked counts as not moved, so the entry keeps its channel.
        const bool moved = picked && picked->index != e->channel();
        // Untouched rows must be skipped, because setting even the same measurement would discard
        // their history.
        if (!moved && name == e->measurement()) continue;
        if (moved) e->set_channel(picked->index);
        e->set_measurement(name);  // the history starts afresh
    }
    _update_layout();
}

void ExtendedMeasurementInfo::_handle_save(MeasurementEntry* entry) {
    QString name = QFileDialog::getSaveFileName(this, "Choose location...", "measurement.csv", "CSV Files (*.csv)");
    // An empty name means the dialog was cancelled.
    if (name.isEmpty()) return;
    if (!name.endsWith("csv")) name += ".csv";
    save_history(entry, name.toStdString());
}

// Writes the sweep history as CSV under a title naming measurement, channel and unit, with "?" for
// a channel that no longer exists. Returns false on a write error, after logging it and showing a
// message.
bool ExtendedMeasurementInfo::save_history(MeasurementEntry* entry, const std::string& filename) {
    const ChannelModel* model = gui.channels.get(entry->channel());
    const std::string title =
        entry->measurement() + " on Channel " + (model ? model->name() : "?") + " [" + std::string(entry->unit()) + "]";
    try {
        write_file_atomic(filename, meas::history_csv(title, entry->state().sweep_values));
    } catch (const FileWriteError& e) {
        log_error(std::string("[ERROR] ") + e.what());
        auto* box = new QMessageBox(QMessageBox::Warning, "Export", QString("Could not save the history:\n") + e.what(),
                                    QMessageBox::Ok, this);
        // open() returns at once, so the box has to outlive this function and delete itself when
        // closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return false;
    }
    return true;
}

void ExtendedMeasurementInfo::_handle_plot(MeasurementEntry* entry) { _bar.open_plot(entry); }

// Applies the chosen bulk action to the picked channel, then rebuilds the table to match the bar.
void ExtendedMeasurementInfo::bulk_action() {
    // The picker follows the sidebar: a deleted channel is never picked.
    quick_add->channel->update();
    const Channel* picked = quick_add->channel->value();
    if (!picked) return;
    const int index = picked->index;
    const int action = quick_add->action->currentIndex();
    if (action == 2) {
        _bar.remove_all_channel(index);
        _update_layout();
        return;
    }
    const auto& names = action == 0 ? VERT_MEAS : HORIZ_MEAS;
    for (std::string_view n : names) {
        const std::string name(n);
        // Read again for each name, since the previous pass may have added an entry. With one of
        // three listed measurements already on the channel, two are added.
        const auto existing = _bar.entries();
        const bool has = std::any_of(existing.begin(), existing.end(), [&](const MeasurementEntry* e) {
            return e->channel() == index && e->measurement() == name;
        });
        if (!has) _bar.add_measurement(index, name, false);
    }
    _update_layout();
}

// Gives the bar its gear button back and marks the window as inactive before the normal close
// handling.
void ExtendedMeasurementInfo::closeEvent(QCloseEvent* event) {
    _bar.gear_button->show();
    active = false;
    QWidget::closeEvent(event);
}

}  // namespace zn::gui
