#pragma once
// The export dialog: writes chosen instrument channels' traces, raw CDFs or
// probability density to a file once ("Export Trace"), or once per completed
// sweep while it stays open ("Stream to Disk").

#include "app/export_writer.h"
#include "gui/app_names.h"

#include <QDialog>
#include <QTimer>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace zn::gui {

class ChannelCheckbox;

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExportDialog(bool stream = false, QWidget* parent = nullptr);

    // Shows what the selected format writes for the selected channels.
    void _update_info();
    // Next: asks for a file, then exports or starts streaming.
    void handle_accept();
    // Next once a file name is chosen.
    void accept_file(const std::string& name);
    // Streaming: a completed sweep is written to a time-stamped file.
    void _check_stream();
    // Gathers the data now and writes it in the background.
    void _save_data(ExportFormat format, const std::vector<int>& channels, const std::string& filename);

    // The selected instrument channels, ascending, and their header labels.
    std::vector<int> selected() const;
    ExportFormat selected_format() const { return selected_row().format; }
    const SaveFormat& selected_row() const;

    ChannelCheckbox* channels;
    QComboBox* format;
    QLabel *instructions, *info;
    QPushButton *next, *cancel, *stop;
    ExportWriter writer;
    std::optional<std::pair<ExportFormat, std::string>> stream_location;
    std::vector<int> stream_channels;
    int skipped = 0;  // sweeps that ended while the previous file was still being written

private:
    void start_streaming(ExportFormat format, const std::string& name);
    void written(const std::string& filename, const std::string& error);
    void show_info(const QString& text, bool highlight);

    bool _stream;
    int _last_idx = 0;
    StreamNames _stream_names;
    QTimer _timer;
};

}  // namespace zn::gui
