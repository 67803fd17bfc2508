#pragma once
// The Touchstone panel: imports a two-port file measured with a vector
// network analyser and keeps its S21, without the measured path's delay.

#include "app/model/deembed_record.h"
#include "core/s21.h"
#include "gui/app_names.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace zn::gui {

class VNAImport : public QWidget {
    Q_OBJECT
public:
    // Loads the record's file, if any (without applying it).
    VNAImport(DeembedRecord& record, QWidget* parent = nullptr);

    // The "Import..." button: a file chooser, then the file loaded and
    // applied. A cancelled chooser changes nothing.
    void _choose_file();
    // Loads a file. On failure says so and keeps the previous S21 and file
    // name; returns whether it loaded.
    bool deserialize(const std::optional<std::string>& path);

    std::optional<S21Table> s21;
    // Runs after an import through the chooser.
    std::function<void()> on_import;

    QPushButton* import;
    QLabel* status;
    // Why the last file was refused (empty after a load).
    QLabel* reason;

private:
    DeembedRecord& _record;
};

}  // namespace zn::gui
