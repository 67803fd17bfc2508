#pragma once
// Where the start-up settings document "default.json" lives.

#include <QString>

namespace zn::gui {

// "default.json" in the program's folder (the working directory) when the
// user may write there, as in a build tree or an unpacked copy; otherwise,
// as for an installed package whose folder belongs to root, the same name in
// the user's configuration folder ($XDG_CONFIG_HOME/zentrel, by default
// ~/.config/zentrel). That folder is created when `for_writing` is set.
QString default_settings_path(bool for_writing = false);
QString default_settings_path(bool program_folder_writable, bool for_writing);

}  // namespace zn::gui
