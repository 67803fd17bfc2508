#pragma once
// The main window's menu bar: tools and dialogs, the display and acquisition
// options, auto setup, and the settings document (saved and loaded as one
// JSON object gathering every panel's section).

#include "gui/global_state.h"

#include <QImage>
#include <QMenuBar>
#include <QPointer>

#include <map>
#include <optional>

class QAction;

namespace zn::gui {

class AutoTracking;
class EyeWindow;
class JitterWindow;
class FFTWindow;
class RemoteControl;

class MenuBar : public QMenuBar {
    Q_OBJECT
public:
    explicit MenuBar(QWidget* parent = nullptr);
    // Closes the FFT windows still open: they report to this menu bar.
    ~MenuBar() override;

    // The settings document, in its order, as the session holds it.
    json document();
    // The File menu's settings entries (gui/settings_files does the work).
    bool _save_settings(std::optional<QString> filename = std::nullopt);
    void _load_settings();
    // The export dialog, once or streaming; modal.
    void _open_export(bool stream);
    // Trace files the user chooses, back as reference channels.
    void _open_import();
    // The auto-tracking dialog, not modal; at most one.
    void _open_tracking();
    QPointer<AutoTracking> _tracking;
    // Tools > Eye Analysis for the focused instrument channel; one window each.
    void _open_eye_analysis();
    std::map<int, QPointer<EyeWindow>> _eye_windows;
    void _open_jitter_analysis();
    std::map<int, QPointer<JitterWindow>> _jitter_windows;
    void _load_settings_raw(const json& settings);

    void _histogram(bool value);
    void _channel_labels(bool value);
    void _light_mode(bool value);
    void _power_user(bool value);
    void _fast_mode();
    void _tooltips();
    // Fits every visible instrument channel to its signal, overlaid or
    // stacked, once the sampler has measured them (the window stays live).
    void _auto_setup(bool stack);

    // The display's framebuffer (at its device pixel ratio), or the whole
    // main window.
    QImage screenshot_image(bool whole_window) const;
    // Saves that image where the user chooses.
    void _save_screenshot(bool whole_window);

    QAction *export_, *import, *stream, *save, *load, *screenshot, *window_screenshot;
    QAction *cdf_options, *channel_labels, *histogram, *timebase_units, *light_mode, *power_user, *fast_mode, *tooltips;
    QAction* remote_control;
    // The remote-control server, shown in the menu bar's corner.
    RemoteControl* remote = nullptr;
    QAction* eye_analysis;
    QAction* jitter_analysis;
    QAction *fft, *math, *trim, *auto_overlay, *auto_stacked, *track, *device_info, *firmware;
    // The open FFT windows.
    std::vector<FFTWindow*> _fft_windows;

private:
    // A menu entry that opens a modal dialog of its own.
    template <class Dialog>
    QAction* modal_entry(QMenu* menu, const QString& text);
    void build_file_menu();
    void build_options_menu();
    void build_tools_menu();
    // Re-applies every theme-dependent icon and colour.
    void switch_theme(bool light);
    // The Options menu's check marks and what follows a change: the theme,
    // tooltips, the headers' custom labels.
    void show_display_options(const DisplayOptionsState& now, const DisplayOptionsState& before);
    int _display_subscription = 0;
    int _power_user_subscription = 0;
};

}  // namespace zn::gui
