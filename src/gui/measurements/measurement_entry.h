#pragma once
// One entry of the measurement bar: the channel's header, the value and the
// measurement's name, the region button of jitter entries and the delete
// button. Clicking it makes it its channel's active entry, whose markers and
// jitter region the display shows.

#include "app/model/measurement_state.h"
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
    MeasurementEntry(Measurements& bar, int channel, const std::string& name, MeasurementAux aux,
                     std::optional<int> rel_ch, QWidget* parent = nullptr);

    // One tick: evaluate, show the value or the failure, keep the history.
    void update();
    // The delete button: out of the bar, then deleted later.
    void delete_entry();
    // The region button: the next two cursors placed choose the jitter region.
    void _select_region();
    // This entry's markers on the display, its channel focused.
    void _set_active();
    bool active() const;

    // Settings form; also re-applies the header style and the icons.
    json serialize();
    void apply_theme();

    int channel() const { return _state.channel; }
    void set_channel(int index);
    const std::string& measurement() const { return _state.name; }
    // Another measurement of the same channel: the history starts afresh.
    void set_measurement(const std::string& name);
    std::string_view unit() const;
    // "Channel 1 — Frequency".
    QString text() const;
    // "12.5 mV", "−3.2 dBm", "50 %", "Vector trace required" for NaN, "−∞ dBm".
    static QString _format_value(double value, std::string_view unit);

    MeasurementState& state() { return _state; }
    const MeasurementState& state() const { return _state; }

    QLabel* header;
    QLabel* value;
    QLabel* name_label;
    QPushButton* edit;
    QPushButton* remove;

    QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void take_cursor_region();
    void show_style();
    void show_value(const QString& text);
    void evaluate();

    Measurements& _bar;
    MeasurementState _state;
};

}  // namespace zn::gui
