#pragma once
// Timebase auto-tracking: locks onto one edge of an instrument channel and,
// after every completed sweep, moves the timebase by the edge's drift once
// that reaches a division, so the edge stays where it was on the screen.

#include "core/edge.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <optional>
#include <span>

class QComboBox;
class QLabel;
class QPushButton;

namespace zn::gui {

class ChannelBox;

std::optional<double> _get_edge(std::span<const double> ts, std::span<const double> trace, double thresh,
                                EdgeDirection direction);

class AutoTracking : public QDialog {
    Q_OBJECT
public:
    // `closed` runs when the dialog closes (the menu forgets it then).
    explicit AutoTracking(std::function<void()> closed = nullptr, QWidget* parent = nullptr);

    void toggle_start();
    // Every 200 ms: one step after each completed sweep.
    void _update();

    ChannelBox* channel;
    QComboBox* direction;
    QLabel* status;
    QPushButton* start;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void begin();
    void stop();
    void lock(bool locked);

    std::function<void()> _closed;
    double _last_sweeps = 0;
    QTimer _timer;
};

}  // namespace zn::gui
