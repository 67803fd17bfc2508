#pragma once
// The FFT analyser window: settings row, plot, summary, marker table and
// note. Several may be open; each leaves its choices for the next on close.

#include "gui/global_state.h"

#include <QWidget>

#include <vector>

class QTableWidget;

namespace zn::gui {

class FFTInfo;
class FFTScreen;
class FFTSettings;

class FFTWindow : public QWidget {
    Q_OBJECT
public:
    // `open` is the list of open windows: this one adds itself and leaves on close.
    explicit FFTWindow(std::vector<FFTWindow*>& open, QWidget* parent = nullptr);

    FFTSettings* settings;
    FFTScreen* screen;
    FFTInfo* info;
    QTableWidget* markers;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::vector<FFTWindow*>& _open;
};

}  // namespace zn::gui
