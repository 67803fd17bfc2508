#pragma once
// Trims the inputs' DC offsets: what each channel reads with nothing
// connected is added to its offset, so that an open input reads zero. The
// dialog waits for two seconds of readings near zero; the automatic trim
// acts once per run, while no signal triggers.

#include "backend/api.h"

#include <QDialog>
#include <QTimer>

#include <deque>
#include <vector>

class QLabel;
class QPushButton;

namespace zn::gui {

inline constexpr double TRIM_NEAR_ZERO = 0.01;  // V

// Every instrument channel's most recently picked-up trace value (V); empty
// when nothing has been measured on this axis.
std::vector<double> trim_reading(const backend::API& api);

// Adds volts x 1000 to each channel's offset cell (mV).
void add_to_offsets(backend::API& api, const std::vector<double>& volts);

// The last 20 readings.
class TrimHistory {
public:
    static constexpr std::size_t SIZE = 20;
    void add(std::vector<double> reading);
    // Full, and every value of every reading within +-10 mV (NaN is not).
    bool near_zero() const;
    // Per channel the mean over the history (V).
    std::vector<double> means() const;
    std::size_t size() const { return _readings.size(); }

private:
    std::deque<std::vector<double>> _readings;
};

class ZeroTrim : public QDialog {
    Q_OBJECT
public:
    explicit ZeroTrim(QWidget* parent = nullptr);
    // Every 100 ms: a reading, and whether OK may trim.
    void _check_voltages();
    // OK: the history's means go into the offsets.
    void handle_accept();

    QLabel* info;
    QPushButton* ok;
    QPushButton* cancel;
    TrimHistory history;

private:
    QTimer _timer;
};

// One attempt at the automatic trim; acts at most once per run.
void auto_trim_offset();

}  // namespace zn::gui
