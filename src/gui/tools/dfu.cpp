/*
 * Drives a firmware update from the GUI side and leaves the transfer itself to the sampler
 * process. The two sides meet in three places: a temporary file with the firmware, an event that
 * starts the work and is cleared at its end, and a status register in the shared cache. A file
 * must pass the check before OK is enabled; OK then prepares the register and the file before it
 * sets the event. A timer polls the register and turns it into text and a progress bar. While the
 * started flag is set, the dialog refuses to close.
 */
#include "gui/tools/dfu.h"

#include "backend/api.h"
#include "backend/firmware_update.h"
#include "backend/sampler.h"
#include "core/atomic_file.h"
#include "core/log.h"
#include "core/numeric.h"
#include "gui/global_state.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zn::gui {

namespace {

// The refusal text in cannot_update spells this number out, so the two have to change together.
constexpr int REQUIRED_REVISION = 14;

// Reads in binary mode so that the copy matches the source byte for byte. A file that cannot be
// opened throws, which _perform_update turns into a message.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileWriteError("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads one cell of the status register, counted along j from its start: 0 is the step, 1 the
// chunk total, 2 the chunk index, 3 the progress and 4 the failure reason. The cached number is
// rounded, not truncated, to an integer.
int cell_int(int offset) {
    backend::Cell c = backend::cell::UPDATE_STATUS;
    c.j += offset;
    return static_cast<int>(round_half_even_ll(gui.api->cache.get(c)));
}

}  // namespace

// Negative steps are the states outside the normal sequence: -1 before the sampler reports
// anything, -2 after a failure. An unknown step gives an empty text.
QString dfu_step_text(int step, int index, int total) {
    // The closing bracket belongs to this piece and the opening one to the texts below: index 3 of
    // 10 reads "(chunk 3/10)".
    const QString chunk = QString::number(index) + "/" + QString::number(total) + ")";
    switch (step) {
        case -2:
            return "DFU update failed! Disconnect and reconnect the device, then close this window.";
        case -1:
            return "Reading firmware file...";
        case 0:
            return "Entering MCU DFU...";
        case 1:
            return "Erasing MCU flash...";
        case 2:
            return "Programming MCU (chunk " + chunk;
        case 3:
            return "Entering FPGA DFU...";
        case 4:
            return "Programming FPGA (chunk " + chunk;
        case 5:
            return "Update complete. Disconnect and reconnect the device, then close this window.";
        default:
            return {};
    }
}

DFU::DFU(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Firmware Update");
    setModal(true);
    setMinimumWidth(420);
    setMaximumWidth(600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    instructions =
        new QLabel("Select a firmware file, then click OK. Do not disconnect the device during the update.", this);
    instructions->setWordWrap(true);
    instructions->setStyleSheet("font-size: 13px; color: #" + QString::fromStdString(gui.highlight_color()) + ";");
    file_button = new QPushButton("Select firmware file...", this);
    label = new QLabel("No file selected.", this);
    label->setWordWrap(true);
    progress = new QProgressBar(this);
    progress->setRange(0, PROGRESS_RANGE);
    progress->hide();
    ok = new QPushButton("OK", this);
    ok->setEnabled(false);
    cancel = new QPushButton("Cancel", this);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    for (QWidget* w : std::initializer_list<QWidget*>{instructions, file_button, label, progress}) layout->addWidget(w);
    layout->addLayout(buttons);
    layout->addStretch();

    connect(file_button, &QPushButton::clicked, this, [this] { _choose_file(); });
    connect(ok, &QPushButton::clicked, this, [this] { _perform_update(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(&_timer, &QTimer::timeout, this, [this] { _tick(); });
    // The timer runs from construction on, but _tick returns at once until an update has started.
    _timer.start(100);

    // With the chooser hidden, OK stays disabled, so the dialog can only show the reason and be
    // closed.
    if (const std::optional<QString> why = cannot_update()) {
        file_button->hide();
        instructions->hide();
        label->setText(*why);
    }
}

// The order of the tests picks the reason shown: a sampler without a port means demo mode and is
// reported before its health or revision is looked at. The second test also catches a null API,
// which the revision test after it relies on.
std::optional<QString> DFU::cannot_update() {
    if (gui.api && gui.api->sampler && !gui.api->sampler->port)
        return QString("There is no instrument to update in demo mode.");
    if (!gui.api || gui.api->health() == backend::SamplerHealth::ended)
        return QString(
            "The sampler process has ended, so nothing can reach the instrument. Restart the program to "
            "update its firmware.");
    if (gui.api->firmware_revision() < REQUIRED_REVISION)
        return QString(
            "USB DFU requires firmware revision 14 or higher. See the Firmware Upgrade Guide on our website.");
    return std::nullopt;
}

void DFU::_choose_file() {
    const QString path = QFileDialog::getOpenFileName(this, "Choose File", QString(), "Firmware Files (*.dfu)");
    if (path.isEmpty()) return;
    select_file(path.toStdString());
}

// Parses the whole file now, so that a bad one is found before acquisition stops. A failure also
// drops the file chosen earlier; otherwise OK could send that one while the label speaks of
// another.
bool DFU::select_file(const std::string& path) {
    if (cannot_update()) return false;
    try {
        const backend::FirmwareImage image = backend::read_firmware(path);
        // Thrown only to reach the handler below, so that a readable file without this image is
        // refused like an unreadable one.
        if (image.mcu.empty()) throw NpyError("it holds no microcontroller image");
    } catch (const std::exception& e) {
        _path.reset();
        ok->setEnabled(false);
        label->setText("Cannot use " + QString::fromStdString(path) + ": " + QString::fromStdString(e.what()));
        return false;
    }
    _path = path;
    label->setText("Loaded " + QString::fromStdString(path) + ".");
    ok->setEnabled(true);
    return true;
}

// The order matters: the register is reset and the file is complete before the event is set,
// because the sampler may start as soon as it sees the event.
void DFU::_perform_update() {
    if (!_path || !gui.api || _started) return;
    // Asked again because the sampler may have ended since the file was selected.
    if (const std::optional<QString> why = cannot_update()) {
        label->setText(*why);
        ok->setEnabled(false);
        return;
    }
    gui.acquisition.set_running(false);
    // A second update starts from a clean register, not the last one's end.
    backend::Cell c = backend::cell::UPDATE_STATUS;
    // Sets the step to -1 and the seven cells after it to 0. The dialog then reads "Reading
    // firmware file..." until the sampler writes a step, instead of an earlier 5 or -2.
    for (int i = 0; i < 8; ++i, ++c.j) gui.api->cache.set(c, i == 0 ? -1 : 0);
    try {
        // The sampler reads a complete copy or none.
        write_file_atomic(backend::TEMPFILE_NAME, file_bytes(*_path));
    } catch (const std::exception& e) {
        // Nothing has been handed over yet: the started flag is still false and OK stays enabled,
        // so the user can try again.
        gui.acquisition.set_running(true);
        label->setText("Cannot start the update: " + QString::fromStdString(e.what()));
        return;
    }
    log_line("[WINDOW] DFU started with " + *_path);
    // From here on closing is refused. The event has to be set in this same call, because _tick
    // takes a cleared event for the end of the update.
    _started = true;
    gui.api->dfu_event.set();
    for (QWidget* w : std::initializer_list<QWidget*>{ok, cancel, file_button}) w->hide();
    progress->show();
    instructions->setText("Do not disconnect the device.");
    instructions->show();
}

void DFU::_tick() {
    if (!_started || !gui.api) return;
    // A sampler that died or hangs will not finish the update.
    if (const auto health = gui.api->health();
        health == backend::SamplerHealth::ended || health == backend::SamplerHealth::stalled) {
        // Clearing the started flag stops later ticks from replacing the message set next.
        finish();
        label->setText(dfu_step_text(-2, 0, 0) + "\nThe sampler process stopped during the update.");
        return;
    }
    // The sampler writes its last step before it clears the event: looking at
    // the event first, the register read after it is final once it has ended.
    const bool ended = !gui.api->dfu_event.is_set();
    // The register holds the total before the index, while the text wants the index first, hence
    // cell 2 before cell 1.
    QString text = dfu_step_text(cell_int(0), cell_int(2), cell_int(1));
    if (cell_int(0) == -2) {
        const std::string why = backend::update_failure_text(static_cast<backend::UpdateFailure>(cell_int(4)));
        if (!why.empty()) text += "\n" + QString::fromStdString(why);
    }
    // The text and bar below are still updated after this, so the last step stays on show once the
    // ticks go idle.
    if (ended) finish();
    if (label->text() != text) {
        label->setText(text);
        adjustSize();  // a longer text may wrap to more lines
    }
    backend::Cell p = backend::cell::UPDATE_STATUS;
    p.j += 3;
    // Cell 3 holds a fraction of the whole: 0.25 sets the bar to 12500 of 50000.
    progress->setValue(static_cast<int>(round_half_even_ll(PROGRESS_RANGE * gui.api->cache.get(p))));
}

// The common end of a successful, failed or abandoned update. A failure to remove the temporary
// file is ignored. The buttons stay hidden, so another update needs a new dialog.
void DFU::finish() {
    std::error_code ignored;
    std::filesystem::remove(backend::TEMPFILE_NAME, ignored);
    _started = false;
    instructions->hide();
    gui.acquisition.set_running(true);
}

bool DFU::may_close() {
    if (!_started) return true;
    instructions->setText("Do not disconnect the device. This window closes once the update has ended.");
    return false;
}

// The window's close button arrives here, Escape and Cancel in reject; both ask may_close, so
// neither can interrupt a running update.
void DFU::closeEvent(QCloseEvent* event) {
    if (may_close())
        event->accept();
    else
        event->ignore();
}

void DFU::reject() {
    if (may_close()) QDialog::reject();
}

}  // namespace zn::gui
