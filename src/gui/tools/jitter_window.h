#pragma once
// Tools > Jitter Analysis, one window per instrument channel: the threshold
// (empty: half the amplitude, or an eye's crossing level) and the BER, the
// decomposition's figures, the first crossing's time histogram with its
// fitted tails and the bathtub, refreshed twice a second; the plots saved
// as PNG and the curves exported as CSV.

#include "app/jitter_report.h"
#include "gui/app_names.h"

#include <QDialog>
#include <QImage>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace zn::gui {

class FiguresTable;

class JitterWindow : public QDialog {
    Q_OBJECT
public:
    JitterWindow(int channel, QWidget* parent = nullptr);

    const int channel;
    QLineEdit *threshold, *ber;
    QLabel *problem, *crossing_plot, *bathtub_plot;
    FiguresTable* figures;
    QPushButton *save_plots, *export_bathtub, *export_crossing;

    // The entries read into the channel's settings; false, with the reason
    // shown, for one that does not read.
    bool apply();
    // Evaluates the analysis anew and shows it.
    void refresh();
    // Both plots side by side, as saved.
    QImage plots_image() const;
    // Writes the file (atomically); the problem, empty when written.
    std::string save_plots_to(const QString& path) const;
    std::string export_csv_to(const QString& path, bool bathtub) const;
    const JitterReport& report() const { return _report; }

private:
    JitterReport _report;
    QTimer* _timer;
};

}  // namespace zn::gui
