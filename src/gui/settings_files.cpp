/*
 * Moves the settings document between the running program and JSON files, with dialogs for
 * choosing the file. Saving turns the global state into text and replaces the target in one step.
 * Loading reads a file into a parsed document and passes it to the second load(), which applies it
 * and shows any de-embedding problems. Failures of saving and of loading a chosen file end in
 * report().
 */
#include "gui/settings_files.h"

#include "app/settings_document.h"
#include "core/json_read.h"
#include "core/json_text.h"
#include "core/log.h"
#include "gui/settings_location.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>

#include <iostream>

namespace zn::gui {

// The error output gets the message in either case. The box blocks until it is closed, so a caller
// that shows its own passes false.
void SettingsFiles::report(const QString& what, const QString& detail, bool box) {
    std::cerr << what.toStdString() << ": " << detail.toStdString() << std::endl;
    if (box) QMessageBox::warning(_parent, "Settings", what + "\n\n" + detail);
}

bool SettingsFiles::save(std::optional<QString> filename) {
    // The text is made before the file dialog opens, so it holds the state at the moment of the
    // call.
    const std::string text = spaced_json(settings_document(gui));
    log_line(text);
    if (!filename) {
        const QString name =
            QFileDialog::getSaveFileName(_parent, "Choose location...", default_settings_path(), "JSON Files (*.json)");
        // An empty name means the dialog was cancelled, which is no error and gets no message.
        if (name.isEmpty()) return false;
        filename = name;
    }
    // "setup" becomes "setup.json"; a name such as "myjson" already ends in "json" and stays as it
    // is.
    if (!filename->endsWith("json")) *filename += ".json";
    // Written beside the target, then renamed over it: never a half-written
    // file. Unbuffered, so a short write (a full disk) is seen here: a
    // buffered one fails only inside commit(), which still renames.
    QSaveFile file(*filename);
    // The order matters: commit() is reached only after a complete write. Otherwise the file
    // object is destroyed uncommitted, which discards the temporary file and leaves the target as
    // it was.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        report("Could not save the settings to " + *filename, file.errorString(), true);
        return false;
    }
    return true;
}

void SettingsFiles::load() {
    const QString name = QFileDialog::getOpenFileName(_parent, "Choose location...", QString(), "JSON File (*.json)");
    if (name.isEmpty()) return;
    try {
        // Reading, checking and applying share one handler, so a refused document is reported
        // under the chosen file's name.
        load(read_settings_file(name.toStdString(), QFileInfo(name).fileName().toStdString()));
    } catch (const std::exception& e) {
        report("Could not load the settings from " + name, QString::fromStdString(readable_error(e)), true);
    }
}

void SettingsFiles::load(const json& settings) {
    log_line(settings.dump());
    std::string problems;
    for (const std::string& line : load_settings(gui, settings)) problems += line + "\n";
    if (problems.empty()) return;
    // Drops the line break after the last problem; the text is not empty at this point.
    problems.pop_back();
    report("De-embedding", QString::fromStdString(problems), false);
    // Shown without waiting: the rest of the document is already in force.
    auto* box = new QMessageBox(QMessageBox::Warning, "De-Embedding", QString::fromStdString(problems), QMessageBox::Ok,
                                _parent);
    // open() returns at once, so the box must outlive this function and deletes itself when
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace zn::gui
