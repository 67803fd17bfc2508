#pragma once
// A measurement entry's sweep history as a series over the sweep number and
// as a histogram, optionally smoothed by a moving average; redrawn every
// 200 ms from the entry's current history.

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;

namespace zn::gui {

class MeasurementEntry;
class Measurements;
class UnitInput;

class MeasurementPlot : public QWidget {
    Q_OBJECT
public:
    MeasurementPlot(Measurements& bar, MeasurementEntry* entry, QWidget* parent = nullptr);

    void _tick();

    QLabel *waiting, *series, *hist;
    // The history above its histogram, as shown; null before both are drawn.
    QImage image() const;
    UnitInput *bins, *window;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The entry while it is still in the bar.
    MeasurementEntry* entry() const;

    Measurements& _bar;
    QPointer<MeasurementEntry> _entry;
    std::optional<std::size_t> _last_len;
    QTimer _timer;
};

}  // namespace zn::gui
