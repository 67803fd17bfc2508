/*
 * Picks the path of "default.json" by passing the working directory's writability to the
 * two-argument overload, which chooses between the two places.
 */
#include "gui/settings_location.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zn::gui {

QString default_settings_path(bool for_writing) {
    return default_settings_path(QFileInfo(QDir::currentPath()).isWritable(), for_writing);
}

QString default_settings_path(bool program_folder_writable, bool for_writing) {
    const QString name = "default.json";
    if (program_folder_writable) return name;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/zentrel";
    // mkpath also creates missing parent folders and accepts a folder that already exists.
    if (for_writing) QDir().mkpath(folder);
    return folder + "/" + name;
}

}  // namespace zn::gui
