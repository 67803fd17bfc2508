#pragma once
// The application's dark and light themes: Fusion with a palette and one
// application-wide style sheet, so every open window follows a switch.

class QApplication;

namespace zn::gui {

// Registers the bundled Fira Sans Condensed fonts; once, at start.
void load_fonts();
void apply_theme(QApplication& app, bool light);

}  // namespace zn::gui
