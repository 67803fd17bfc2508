#pragma once
// The auto-tracking dialog: which instrument channel and edge to lock onto,
// start and stop, and what tracking says. Tracking itself is the session's
// (app/tracking); it goes on being stepped by the session's ticks and stops
// when the dialog closes.

#include "app/tracking.h"
#include "gui/app_names.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace zn::gui {

class ChannelBox;

class AutoTracking : public QDialog {
    Q_OBJECT
public:
    // `closed` runs when the dialog closes (the menu forgets it then).
    explicit AutoTracking(std::function<void()> closed = nullptr, QWidget* parent = nullptr);
    ~AutoTracking() override;

    void toggle_start();
    // One step now, as the session's tick makes it.
    void _update();

    ChannelBox* channel;
    QComboBox* direction;
    QLabel* status;
    QPushButton* start;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void show_state(const TrackingStatus& now);

    std::function<void()> _closed;
    int _subscription = 0;
};

}  // namespace zn::gui
