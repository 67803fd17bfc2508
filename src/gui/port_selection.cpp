/*
 * Lists the devices found and hands the chosen one to a start callback. A timer rescans, and
 * update_list rebuilds the rows only when the result differs from the last one. Double click and
 * OK both end in handle_accept, which stops the timer, runs the callback once and closes the
 * dialog.
 */
#include "gui/port_selection.h"

#include "core/log.h"
#include "gui/port_entry.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace zn::gui {

PortSelection::PortSelection(std::unique_ptr<DeviceScanner> scanner, Start start, QWidget* parent)
    : QDialog(parent), _scanner(std::move(scanner)), _start(std::move(start)) {
    setWindowTitle("Select Device");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    _help = new QLabel("Device not appearing? See User Manual for driver installation instructions.", this);
    _help->setStyleSheet("color: #a0a0b0; font-size: 14px;");
    _help->setWordWrap(true);
    _help->setFixedWidth(350);
    _list = new QListWidget(this);
    connect(_list, &QListWidget::itemDoubleClicked, this, [this] { handle_accept(); });
    _buttons = new QDialogButtonBox(this);
    _buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    connect(_buttons, &QDialogButtonBox::accepted, this, [this] { handle_accept(); });
    layout->addWidget(_help);
    layout->addWidget(_list);
    layout->addWidget(_buttons);

    // The constructor does not scan, so the list stays empty until the first timeout unless
    // update_list is called before.
    _timer.setInterval(300);
    connect(&_timer, &QTimer::timeout, this, [this] { update_list(); });
    _timer.start();
    auto* debug = new QShortcut(QKeySequence("Ctrl+O"), this);
    connect(debug, &QShortcut::activated, this, [this] { handle_debug(); });
}

void PortSelection::update_list() {
    std::vector<DeviceEntry> entries;
    try {
        entries = ports();
    } catch (const std::exception& e) {
        // Keep the rows shown; the next refresh tries again.
        log_error(std::string("[ERROR] Device scan failed: ") + e.what());
        return;
    }
    // _last is optional so that a first scan finding nothing still differs from no scan at all.
    if (_last && *_last == entries) return;
    _last = entries;
    _list->clear();
    for (const DeviceEntry& entry : entries) {
        auto* item = new QListWidgetItem(_list);
        // Rows are sized from the item's hint, not from the widget placed on it.
        item->setSizeHint(QSize(64, 64));
        _list->setItemWidget(item, new PortEntry(entry, _list));
    }
    // Clearing lost the selection, so the last row is chosen: three entries select row 2.
    _list->setCurrentRow(std::max(_list->count() - 1, 0));
}

void PortSelection::handle_accept() {
    if (_accepted) return;  // a double click and OK must not start twice
    _accepted = true;
    if (auto* first = _buttons->buttons().value(0)) first->setEnabled(false);
    // With nothing selected the callback gets no port and four channels.
    std::optional<std::string> port;
    int channels = 4;
    const auto selected = _list->selectedItems();
    if (_list->count() > 0 && !selected.isEmpty()) {
        if (auto* entry = qobject_cast<PortEntry*>(_list->itemWidget(selected.first()))) {
            port = entry->port();
            channels = channel_count(entry->entry());
        }
    }
    // Stopped before the callback, so no refresh rebuilds the list should events be processed
    // during start-up.
    _timer.stop();
    // Closed once the main window is up: no moment without a window.
    _start(port, channels);
    close();
}

void PortSelection::handle_debug() {
    _help->setText(QCoreApplication::applicationFilePath() + "\n" + QDir::currentPath());
}

}  // namespace zn::gui
