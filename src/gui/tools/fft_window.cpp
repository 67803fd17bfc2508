/*
 * Assembles the FFT window and carries its choices from one window to the next through
 * gui._fft_settings. The settings, summary and table are created before the screen, which takes
 * references to them and starts its timer at once.
 */
#include "gui/tools/fft_window.h"

#include "core/log.h"
#include "gui/tools/fft_info.h"
#include "gui/tools/fft_screen.h"
#include "gui/tools/fft_settings.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zn::gui {

namespace {

// The row order is a contract with FFTScreen::fill_readouts(), which writes by row number.
QTableWidget* marker_table(QWidget* parent) {
    const QStringList rows{"Cursor", "Peak", "2nd Harmonic", "3rd Harmonic", "4th Harmonic", "5th Harmonic"};
    auto* table = new QTableWidget(static_cast<int>(rows.size()), 3, parent);
    table->setHorizontalHeaderLabels({"Marker", "Frequency", "Power"});
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setMaximumHeight(150);
    for (int c = 0; c < 3; ++c) table->setColumnWidth(c, 200);
    for (int r = 0; r < rows.size(); ++r) {
        table->setItem(r, 0, new QTableWidgetItem(rows[r]));
        // Items must exist from the start, because the screen skips cells that have none.
        table->setItem(r, 1, new QTableWidgetItem("—"));
        table->setItem(r, 2, new QTableWidgetItem("—"));
    }
    return table;
}

}  // namespace

FFTWindow::FFTWindow(std::vector<FFTWindow*>& open, QWidget* parent) : QWidget(parent), _open(open) {
    log_line("[WINDOW] FFT opened.");
    setWindowTitle("FFT");
    auto* layout = new QVBoxLayout(this);
    settings = new FFTSettings(this);
    info = new FFTInfo(this);
    markers = marker_table(this);
    screen = new FFTScreen(*settings, *info, *markers, this);
    auto* note = new QLabel(
        "Note: After changing timebase scale/offset, FFT is not accurate until one full horizontal sweep is completed.",
        this);
    note->setAlignment(Qt::AlignCenter);
    note->setMaximumHeight(32);
    note->setStyleSheet("color: #" + QString::fromStdString(gui.highlight_color()) + ";");
    // The order on screen differs from the order of creation above.
    for (QWidget* w : std::initializer_list<QWidget*>{settings, screen, info, markers, note}) layout->addWidget(w);
    if (gui._fft_settings) settings->show(*gui._fft_settings);
    _open.push_back(this);
}

// Closing a widget need not delete it, so the timer is stopped here or rendering would go on
// unseen. With several windows, the one closed last decides the stored choices.
void FFTWindow::closeEvent(QCloseEvent* event) {
    screen->stop();
    _open.erase(std::remove(_open.begin(), _open.end(), this), _open.end());
    gui._fft_settings = settings->choices();
    QWidget::closeEvent(event);
}

}  // namespace zn::gui
