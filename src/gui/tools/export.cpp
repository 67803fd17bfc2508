/*
 * Exports channel data either once or after each sweep seen to end, with one dialog for both
 * modes. A chosen file name leads either to a single save, which closes the dialog on success, or
 * to streaming, where a 100 ms timer watches the acquisition index and saves when it wraps. Both
 * modes go through _save_data, which gathers the data at once and passes it to the background
 * writer; the writer reports back through written. A sweep the writer cannot take is counted and
 * dropped, not queued.
 */
#include "gui/tools/export.h"

#include "core/log.h"
#include "gui/channel/channel.h"
#include "gui/components/channel_checkbox.h"
#include "gui/global_state.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <ctime>
#include <filesystem>

namespace zn::gui {

namespace {

// Keeps only the last part of the path for messages: "/data/run/a.csv" becomes "a.csv".
QString file_name_of(const std::string& path) {
    return QString::fromStdString(std::filesystem::path(path).filename().string());
}

}  // namespace

ExportDialog::ExportDialog(bool stream, QWidget* parent) : QDialog(parent), _stream(stream) {
    log_line("[WINDOW] Export dialog opened.");
    setWindowTitle(stream ? "Stream to Disk" : "Export Trace");
    setModal(true);
    setFixedSize(300, 450);
    auto* layout = new QVBoxLayout(this);
    instructions = new QLabel(QString("Select the channel to ") + (stream ? "stream" : "export") +
                                  " below. Hold down Ctrl to select multiple channels.",
                              this);
    instructions->setWordWrap(true);
    instructions->setStyleSheet("color: #" + QString::fromStdString(gui.highlight_color()) + "; margin-bottom: 13px;");
    format = new QComboBox(this);
    for (const SaveFormat& f : SAVE_FMTS) format->addItem(f.entry);
    gui.setToolTip(format, "Format for exported files.");
    info = new QLabel(this);
    info->setWordWrap(true);
    // Filled (first channel selected) once the description it updates exists.
    channels = new ChannelCheckbox([this] { _update_info(); }, false, this);
    channels->update();
    next = new QPushButton("Next", this);
    cancel = new QPushButton("Cancel", this);
    stop = new QPushButton("Stop Streaming", this);
    stop->hide();
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    for (QWidget* w : std::initializer_list<QWidget*>{instructions, channels, format, info}) layout->addWidget(w);
    layout->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(stop);

    connect(format, &QComboBox::currentIndexChanged, this, [this] { _update_info(); });
    connect(next, &QPushButton::clicked, this, [this] { handle_accept(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(stop, &QPushButton::clicked, this, &QDialog::reject);
    if (stream) {
        // The timer starts with the dialog, not with streaming, so the index is followed from
        // here; _check_stream saves nothing until a stream location is set.
        _last_idx = gui.api ? gui.api->idx : 0;
        connect(&_timer, &QTimer::timeout, this, [this] { _check_stream(); });
        _timer.start(100);
    }
    _update_info();
}

std::vector<int> ExportDialog::selected() const {
    std::vector<int> out;
    for (const Channel* c : channels->value()) out.push_back(c->index);
    return out;
}

// The box is filled from SAVE_FMTS in order, so its index is also the row. With nothing selected
// the index is -1, which is raised to the first row.
const SaveFormat& ExportDialog::selected_row() const {
    return SAVE_FMTS[static_cast<std::size_t>(std::max(0, format->currentIndex()))];
}

void ExportDialog::show_info(const QString& text, bool highlight) {
    info->setText(text);
    info->setStyleSheet(
        highlight ? "color: #" + QString::fromStdString(gui.highlight_color()) + "; margin-bottom: 13px;" : QString());
}

void ExportDialog::_update_info() {
    show_info(QString::fromStdString(format_description(selected_format(), selected().size())), true);
}

// A format that cannot hold the selected number of channels stops here, before the file chooser
// opens. A cancelled chooser gives an empty name and changes nothing.
void ExportDialog::handle_accept() {
    const SaveFormat& f = selected_row();
    if (!exportable(f.format, selected().size())) return;
    const QString name = QFileDialog::getSaveFileName(this, "Choose location...", QString(),
                                                      QString::fromStdString(file_filter(f.extension)));
    if (name.isEmpty()) return;
    accept_file(name.toStdString());
}

// Repeats the check of handle_accept because this method is public and can be called with a name
// directly. The format's extension is applied here, so both modes get it.
void ExportDialog::accept_file(const std::string& chosen) {
    const SaveFormat& f = selected_row();
    if (!exportable(f.format, selected().size())) return;
    const std::string name = with_extension(chosen, f.extension);
    if (_stream) {
        start_streaming(f.format, name);
        return;
    }
    // Blocks a second save while the first is being written; written enables the button again
    // after an error.
    next->setEnabled(false);
    _save_data(f.format, selected(), name);
}

// Fixes format, name and channels for the whole stream, since the widgets that choose them are
// hidden. Nothing is written yet: the first file follows the end of the sweep now running.
void ExportDialog::start_streaming(ExportFormat f, const std::string& name) {
    stream_location = std::pair{f, name};
    stream_channels = selected();
    for (QWidget* w : std::initializer_list<QWidget*>{next, cancel, channels, instructions, format}) w->hide();
    stop->show();
    show_info("Waiting for end of sweep...", false);
    // Lifts the fixed 300 by 450 size set in the constructor; without this the width could not
    // follow a long file name in the message.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setFixedHeight(100);
    setMaximumWidth(1000);
}

// Used for single saves and for each streamed sweep. A channel without a model is labelled with
// its number counted from one, so index 2 becomes "3".
void ExportDialog::_save_data(ExportFormat f, const std::vector<int>& chosen, const std::string& filename) {
    std::vector<std::string> labels;
    for (int index : chosen) {
        const ChannelModel* model = gui.channels.get(index);
        labels.push_back(model ? model->name() : std::to_string(index + 1));
    }
    ExportPayload payload = gather_export(f, chosen, labels);
    // A refused start means that the previous file is still being written. This sweep's payload is
    // then lost, and the count shows the user how many were.
    if (!writer.start(std::move(payload), filename,
                      [this, filename](const std::string& error) { written(filename, error); })) {
        ++skipped;
        show_info("The disk cannot keep up: " + QString::number(skipped) + " sweep" + (skipped == 1 ? "" : "s") +
                      " not saved.",
                  false);
    }
}

// The outcome of one background write. After a single save, success closes the dialog and an error
// keeps it open for another try. While streaming, the dialog stays open either way and the next
// sweep is still saved.
void ExportDialog::written(const std::string& filename, const std::string& error) {
    if (!error.empty()) {
        log_error("[ERROR] Could not save " + filename + ": " + error);
        show_info("Could not save " + file_name_of(filename) + ": " + QString::fromStdString(error), false);
        next->setEnabled(true);
        return;
    }
    QString text = "Saved " + file_name_of(filename) + ".";
    if (skipped > 0)
        text += " The disk cannot keep up: " + QString::number(skipped) + " sweep" + (skipped == 1 ? "" : "s") +
            " not saved.";
    show_info(text, !_stream);
    if (!_stream) accept();
}

// A sweep has ended when the index is lower than at the last poll: 980 followed by 12 counts, 12
// followed by 300 does not.
void ExportDialog::_check_stream() {
    if (!gui.api) return;
    const int idx = gui.api->idx;
    if (idx < _last_idx && stream_location) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // The name is built from the chosen one and the local time; the callback lets the name
        // generator see which files already exist.
        _save_data(stream_location->first, stream_channels,
                   _stream_names.next(stream_location->second, local,
                                      [](const std::string& name) { return std::filesystem::exists(name); }));
    }
    // Updated before streaming starts as well, so the first comparison afterwards uses a recent
    // position and not an old one.
    _last_idx = idx;
}

}  // namespace zn::gui
