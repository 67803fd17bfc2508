#pragma once
// The measurement bar along the bottom of the window: the label, the
// session's measurements in the order they were added, the add and gear
// buttons. It shows every tick of the session's measurements; during its
// first 3 s it also tries the automatic DC offset trim.

#include "app/model/measurement_list.h"
#include "gui/app_names.h"
#include "gui/global_state.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace zn::gui {

class MeasurementEntry;

class ExtendedMeasurementInfo;
class MeasurementPlot;

class Measurements : public QWidget {
    Q_OBJECT
public:
    static constexpr int LAYOUT_WIDGETS = 3;  // add, gear, stretch after the entries

    explicit Measurements(QWidget* parent = nullptr);
    ~Measurements() override;

    // One tick of the session's measurements now (they tick every 100 ms
    // by themselves); the entries show its values.
    void update();
    // "+": the add dialog, modal.
    void handle_add();
    std::vector<MeasurementEntry*> entries() const;
    // The entry showing a list entry, if any.
    MeasurementEntry* entry(int id) const;
    MeasurementEntry* add_measurement(int channel, const std::string& name, bool update = true,
                                      std::optional<MeasurementAux> aux_info = std::nullopt,
                                      std::optional<int> rel_ch = std::nullopt);
    void remove_measurement(MeasurementEntry* entry, bool update = true);
    // Every entry of a channel (measured or referred to), e.g. when it is deleted.
    void remove_all_channel(int channel);
    // The gear button: the statistics window (one at a time: the button
    // hides while it is open).
    void _extended_info();
    // A history plot window for an entry, kept until the program ends.
    MeasurementPlot* open_plot(MeasurementEntry* entry);
    QPointer<ExtendedMeasurementInfo> info;
    std::vector<QPointer<MeasurementPlot>> plots;

    // Settings section; serialising also re-applies the theme.
    json serialize();
    // Checks the whole section, then replaces every entry. Throws
    // std::invalid_argument for a malformed section (nothing changed then).
    void deserialize(const json& section);
    void apply_theme();

    // CPU time of the last tick (ms), for inspection.
    double last_tick_ms = 0;

    QLabel* label;
    QPushButton* add_button;
    QPushButton* gear_button;

private:
    // After every tick: the entries show the values; during the first 3 s
    // the automatic DC offset trim is tried.
    void show_tick();
    void insert(MeasurementEntry* entry);
    void take_out(MeasurementEntry* entry);

    QHBoxLayout* _layout;
    int _subscription = 0;
    QElapsedTimer _start;
};

}  // namespace zn::gui
