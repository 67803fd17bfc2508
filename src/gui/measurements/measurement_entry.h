#pragma once
// One entry of the measurement bar: the channel's header, the value and the
// measurement's name, the region button of jitter entries and the delete
// button. Clicking it makes it its channel's active entry, whose markers and
// jitter region the display shows.

#include "app/model/measurement_list.h"
#include "gui/app_names.h"
#include "gui/global_state.h"

#include <QFrame>

#include <string>
#include <string_view>

class QLabel;
class QPushButton;

namespace zn::gui {

class Measurements;

class MeasurementEntry : public QFrame {
    Q_OBJECT
public:
    // Shows an entry of the session's measurement list.
    MeasurementEntry(Measurements& bar, MeasurementList::Entry entry, QWidget* parent = nullptr);

    // After a tick: shows the value or the failure.
    void update();
    // The delete button: out of the list, and so out of the bar.
    void delete_entry();
    // The region button: the next two cursors placed choose the jitter region.
    void _select_region();
    // This entry's markers on the display, its channel focused.
    void _set_active();
    bool active() const;

    // Settings form; also re-applies the header style and the icons.
    json serialize();
    void apply_theme();

    int id() const { return _entry->id; }
    int channel() const { return _entry->channel; }
    void set_channel(int index);
    const std::string& measurement() const { return _entry->name; }
    // Another measurement of the same channel: the history starts afresh.
    void set_measurement(const std::string& name);
    std::string_view unit() const;
    // "Channel 1 — Frequency".
    QString text() const;
    // "12.5 mV", "−3.2 dBm", "50 %", "Vector trace required" for NaN, "−∞ dBm".
    static QString _format_value(double value, std::string_view unit);

    MeasurementState& state() { return *_entry; }
    const MeasurementState& state() const { return *_entry; }

    QLabel* header;
    QLabel* value;
    QLabel* name_label;
    QPushButton* edit;
    QPushButton* remove;

    QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void show_style();
    void show_value(const QString& text);

    Measurements& _bar;
    MeasurementList::Entry _entry;
};

}  // namespace zn::gui
