#pragma once
// The settings document as files, for the window: saved where the user
// chooses (or given), loaded from a file the user chooses, or a parsed
// document loaded; what goes wrong is said in a message box over `parent`
// as well as on the error output.

#include "gui/global_state.h"

#include <QString>

#include <optional>

class QWidget;

namespace zn::gui {

class SettingsFiles {
public:
    explicit SettingsFiles(QWidget* parent) : _parent(parent) {}

    // Saves the document; without a name the user chooses one. A name not
    // ending in "json" gets ".json". The file is replaced atomically: a
    // failure leaves the old one and says so. False when nothing was written.
    bool save(std::optional<QString> filename = std::nullopt);
    // Loads a document the user chooses.
    void load();
    // Checks a parsed document, then applies it; says in a box what
    // de-embedding could not be restored. Throws std::invalid_argument
    // (nothing applied) when it is not a valid document.
    void load(const json& settings);

private:
    void report(const QString& what, const QString& detail, bool box);

    QWidget* _parent;
};

}  // namespace zn::gui
