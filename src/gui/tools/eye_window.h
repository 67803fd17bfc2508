#pragma once
// Tools > Eye Analysis, one window per instrument channel: the bit rate (or
// the unit interval measured from the crossings), the mask and its target,
// the eye's figures and the mask test's result as the session's ticks find
// them, and a button that frames the eye on the display. The analysis is
// the session's (app/eye_analysis); it runs while the window is open.

#include "app/model/eye_settings.h"
#include "gui/app_names.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zn::gui {

class FiguresTable;

class EyeWindow : public QDialog {
    Q_OBJECT
public:
    EyeWindow(int channel, QWidget* parent = nullptr);
    ~EyeWindow() override;

    const int channel;
    QLineEdit *bit_rate, *target;
    QComboBox* mask;
    QLabel *problem, *verdict, *details;
    FiguresTable* figures;
    QPushButton* frame_eye;

    // The entries read into the channel's settings; false, with the reason
    // shown, for one that does not read.
    bool apply();
    // A mask file chosen by the user, read and checked before it is used.
    void load_mask_file(const QString& path);
    // Timebase: the eye's centre in the middle, the shortest base step that
    // shows at least 1.5 unit intervals.
    void centre_eye();
    void show_report();

private:
    void show_settings(const ChannelEyeSettings& s);
    std::optional<eye::Mask> _file_mask;
    int _subscription = -1;
};

}  // namespace zn::gui
