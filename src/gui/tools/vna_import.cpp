#include "gui/tools/vna_import.h"

#include "app/deembed_restore.h"
#include "core/log.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace zn::gui {

VNAImport::VNAImport(DeembedRecord& record, QWidget* parent) : QWidget(parent), _record(record) {
    auto* layout = new QVBoxLayout(this);
    import = new QPushButton("Import...", this);
    status = new QLabel(this);
    status->setWordWrap(true);
    reason = new QLabel(this);
    reason->setWordWrap(true);
    // Otherwise QLabel guesses the format, and an error text with angle brackets could be taken
    // for markup.
    reason->setTextFormat(Qt::PlainText);
    reason->setVisible(false);
    layout->addWidget(import);
    layout->addWidget(status);
    layout->addWidget(reason);
    connect(import, &QPushButton::clicked, this, [this] { _choose_file(); });
    deserialize(_record.filename);
}

void VNAImport::_choose_file() {
    const QString path =
        QFileDialog::getOpenFileName(this, "Import S-Parameters", QString(), "Touchstone .s2p Files (*.s2p)");
    if (path.isEmpty()) return;
    deserialize(path.toStdString());
    if (on_import) on_import();
}

bool VNAImport::deserialize(const std::optional<std::string>& path) {
    if (!path) return false;
    const QString name = QFileInfo(QString::fromStdString(*path)).fileName();
    try {
        // If this throws, the assignment doesn't happen, so the previous table survives a bad
        // file.
        s21 = touchstone_s21(*path);
    } catch (const std::exception& e) {
        log_error("[ERROR] " + *path + ": " + e.what());
        status->setText("Error reading file " + name + "!");
        reason->setText(QString::fromStdString(e.what()));
        reason->setVisible(true);
        return false;
    }
    status->setText("Loaded " + name);
    reason->clear();
    reason->setVisible(false);
    // Set after the load, so a refused file doesn't replace the name in the record.
    _record.filename = *path;
    return true;
}

}  // namespace zn::gui
