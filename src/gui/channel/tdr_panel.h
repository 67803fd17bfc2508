#pragma once
// The channel's TDR view in its advanced settings: the vertical unit (volts,
// rho or ohms), the reference impedance, where the incident step is read
// (marked with the cursors, or the first plateau after the launch) and where
// the line begins (cursor 1, or the launch), and the calibration or why
// there is none.

#include "app/model/channel_model.h"
#include "gui/app_names.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace zn::gui {

class UnitInput;

class TdrPanel : public QWidget {
    Q_OBJECT
public:
    explicit TdrPanel(ChannelModel& model, QWidget* parent = nullptr);
    void show_state(const ChannelSettings& state);

    QComboBox* unit;
    UnitInput* z0;
    QPushButton* calibrate;
    QPushButton* region_from_cursors;
    QPushButton* region_auto;
    QPushButton* reference_from_cursor;
    QPushButton* reference_auto;
    QLabel* status;  // the calibration, or the problem in red

private:
    void _choose_unit(int index);
    void _calibrate();
    // Applies `next` and calibrates with it; on a problem the settings stay as they were.
    void _recalibrate_with(const TdrSettings& next);
    void _say(const QString& problem);
    ChannelModel& _model;
};

}  // namespace zn::gui
