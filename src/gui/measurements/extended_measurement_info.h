#pragma once
// The statistics window: every entry of the measurement bar with its live
// value and statistics over its sweep history; a row's channel and
// measurement can be changed, its history cleared, exported or plotted, and
// standard measurements added or removed for a channel in bulk.

#include <QTimer>
#include <QWidget>

#include <array>
#include <string>
#include <string_view>

class QComboBox;
class QPushButton;
class QTableWidget;

namespace zn::gui {

class ChannelBox;
class MeasurementEntry;
class Measurements;

inline constexpr std::array<std::string_view, 6> VERT_MEAS{"DC Mean", "RMS (AC-Coupled)", "RF Power (AC-Coupled)",
                                                           "Minimum", "Maximum",          "Peak-to-Peak"};
inline constexpr std::array<std::string_view, 6> HORIZ_MEAS{
    "Frequency", "Period", "Rise Time (20-80%)", "Fall Time (20-80%)", "Duty Cycle (Pos)", "Pulse Width (Pos)"};

// The bulk row: a channel, an action and OK.
class QuickAdd : public QWidget {
    Q_OBJECT
public:
    explicit QuickAdd(QWidget* parent = nullptr);
    ChannelBox* channel;
    QComboBox* action;
    QPushButton* ok;
};

class ExtendedMeasurementInfo : public QWidget {
    Q_OBJECT
public:
    static constexpr int N_CUSTOM = 5;
    static const std::array<const char*, 18> HEADERS;

    explicit ExtendedMeasurementInfo(Measurements& bar, QWidget* parent = nullptr);

    void _update_layout();
    void _update_data();
    void _handle_edit();
    // Asks for a file, then writes the entry's history to it.
    void _handle_save(MeasurementEntry* entry);
    // Writes the entry's history to a file; false (and says why) on failure.
    bool save_history(MeasurementEntry* entry, const std::string& filename);
    void _handle_plot(MeasurementEntry* entry);
    // The bulk row's OK.
    void bulk_action();

    bool active = true;
    QTableWidget* table;
    QuickAdd* quick_add;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Measurements& _bar;
    QTimer _timer;
};

}  // namespace zn::gui
