#pragma once
// The firmware update dialog: the user picks a firmware file, acquisition
// stops, the sampler process sends the file to the instrument, and the
// dialog follows its progress until it has ended.

#include <QDialog>
#include <QString>
#include <QTimer>

#include <optional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zn::gui {

class DFU : public QDialog {
    Q_OBJECT
public:
    static constexpr int PROGRESS_RANGE = 50000;

    explicit DFU(QWidget* parent = nullptr);

    // "Select firmware file...": a file chooser, then `select_file`.
    void _choose_file();
    // Checks a firmware file; OK is enabled only for a usable one. False,
    // with the reason shown, otherwise.
    bool select_file(const std::string& path);
    // OK: stops acquisition and hands the file to the sampler process.
    void _perform_update();
    // Every 100 ms while an update runs: the step and progress.
    void _tick();

    bool running() const { return _started; }
    // Escape and Cancel: refused while an update runs, with the reason.
    void reject() override;

    QLabel *instructions, *label;
    QPushButton *file_button, *ok, *cancel;
    QProgressBar* progress;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Why no update can be made here (demo mode, no sampler, old firmware).
    static std::optional<QString> cannot_update();
    // Whether the window may close now; says why not when it may not.
    bool may_close();
    void finish();

    std::optional<std::string> _path;
    bool _started = false;
    QTimer _timer;
};

// The text for a step of the update register, with the chunk index and total.
QString dfu_step_text(int step, int index, int total);

}  // namespace zn::gui
