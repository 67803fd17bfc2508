/*
 * Builds the File, Options and Tools menus and routes their actions to dialogs, shared display
 * options or the settings files. A toggled display option is only written to gui.display;
 * show_display_options, subscribed to that store, then sets the check marks and applies theme,
 * tooltips and channel labels, so a change made elsewhere takes the same path as a click. The
 * constructor builds the menus before subscribing, because the callbacks touch the actions made
 * there. Modal dialogs live on their handler's stack, while tracking, eye, jitter and FFT windows
 * delete themselves on close.
 */
#include "gui/menubar.h"

#include "app/settings_document.h"
#include "gui/app_names.h"
#include "gui/bottombar.h"
#include "gui/channel/channel.h"
#include "gui/channel/header.h"
#include "gui/image_export.h"
#include "gui/measurements/measurements.h"
#include "gui/remote_control.h"
#include "gui/remote_indicator.h"
#include "gui/settings_files.h"
#include "gui/settings_location.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/theme.h"
#include "gui/tools/cdf_settings.h"
#include "gui/tools/device_info.h"
#include "gui/tools/dfu.h"
#include "gui/tools/export.h"
#include "gui/tools/eye_window.h"
#include "gui/tools/fft_window.h"
#include "gui/tools/jitter_window.h"
#include "gui/tools/remote_control_dialog.h"
#include "gui/tools/timebase_units.h"
#include "gui/tools/trace_import.h"
#include "gui/tools/tracking.h"
#include "gui/tools/zero_trim.h"
#include "gui/topbar.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QShortcut>

#include <iostream>

namespace zn::gui {

namespace {

// The mark is set before the action is returned, so nothing the caller later connects to toggled
// hears this first state.
QAction* check(QMenu* menu, const QString& text, bool on) {
    QAction* a = menu->addAction(text);
    a->setCheckable(true);
    a->setChecked(on);
    return a;
}

}  // namespace

// The dialog is built anew at each trigger and destroyed when exec() returns, so the dialog object
// carries nothing over to the next opening. window() is evaluated at the click, not while the menu
// is built.
template <class Dialog>
QAction* MenuBar::modal_entry(QMenu* menu, const QString& text) {
    QAction* a = menu->addAction(text);
    connect(a, &QAction::triggered, this, [this] {
        Dialog dialog(window());
        dialog.exec();
    });
    return a;
}

MenuBar::MenuBar(QWidget* parent) : QMenuBar(parent) {
    build_file_menu();
    build_options_menu();
    build_tools_menu();
    // Owned by the parent when there is one, so Ctrl+S works while that widget's window is active.
    // It saves to a given path, whereas the File menu entry passes none.
    auto* shortcut = new QShortcut(QKeySequence("Ctrl+S"), parent ? parent : this);
    connect(shortcut, &QShortcut::activated, this, [this] { _save_settings(default_settings_path(true)); });
    _display_subscription =
        gui.display.subscribe([this](const DisplayOptionsState& now, const DisplayOptionsState& before) {
            show_display_options(now, before);
        });
    // The check mark follows the mode, whoever switches it (a document, a script).
    _power_user_subscription = gui.power_user_mode.subscribe([this](bool on) {
        // setChecked would emit toggled, and _power_user would then set the mode again from inside
        // its own notification.
        const QSignalBlocker quiet(power_user);
        power_user->setChecked(on);
    });
}

MenuBar::~MenuBar() {
    // Both callbacks capture this, so they are removed before any part of the bar goes away.
    gui.display.unsubscribe(_display_subscription);
    gui.power_user_mode.unsubscribe(_power_user_subscription);
    // Loops over a copy, so _fft_windows may change while the windows close without upsetting the
    // iteration.
    for (FFTWindow* w : std::vector<FFTWindow*>(_fft_windows)) w->close();
}

void MenuBar::build_file_menu() {
    QMenu* file = addMenu("&File");
    export_ = file->addAction("&Export...");
    import = file->addAction("&Import...");
    stream = file->addAction("Stream to &Disk...");
    // Export and Stream to Disk share one handler; the flag handed on to ExportDialog tells them
    // apart.
    connect(export_, &QAction::triggered, this, [this] { _open_export(false); });
    connect(stream, &QAction::triggered, this, [this] { _open_export(true); });
    connect(import, &QAction::triggered, this, [this] { _open_import(); });
    file->addSeparator();
    save = file->addAction("&Save Settings...");
    load = file->addAction("&Load Settings...");
    // No argument, so the optional stays empty: no path has been decided yet, unlike with Ctrl+S.
    connect(save, &QAction::triggered, this, [this] { _save_settings(); });
    connect(load, &QAction::triggered, this, [this] { _load_settings(); });
    file->addSeparator();
    screenshot = file->addAction("Save Sc&reenshot...");
    screenshot->setShortcut(QKeySequence("Ctrl+Shift+S"));
    window_screenshot = file->addAction("Save &Window Screenshot...");
    connect(screenshot, &QAction::triggered, this, [this] { _save_screenshot(false); });
    connect(window_screenshot, &QAction::triggered, this, [this] { _save_screenshot(true); });
}

QImage MenuBar::screenshot_image(bool whole_window) const {
    // grab() paints the window widget with its children, without the frame the desktop draws
    // around it.
    if (whole_window) return window()->grab().toImage();
    return gui.display_image();
}

void MenuBar::_save_screenshot(bool whole_window) {
    // Taken before the file dialog opens: what the user saw when asking.
    const QImage image = screenshot_image(whole_window);
    save_image_as(window(), image, "Save Screenshot", whole_window ? "window.png" : "screenshot.png");
}

void MenuBar::build_options_menu() {
    QMenu* options = addMenu("&Options");
    cdf_options = modal_entry<CDFSettings>(options, "&CDF Sampling Options");
    channel_labels = check(options, "Channel Labels", gui.enable_channel_labels());
    histogram = check(options, "Show &Histogram", gui.enable_hist());
    timebase_units = modal_entry<TimebaseUnits>(options, "&Timebase Units...");
    options->addSeparator();
    light_mode = check(options, "&Light Mode", gui.light_mode());
    power_user = check(options, "&Power-User Mode", gui.power_user());
    fast_mode = check(options, "&Fast Mode", gui.display.state().fast_mode);
    options->addSeparator();
    tooltips = check(options, "Enable Tooltips", gui.display.state().tooltips);
    options->addSeparator();
    // Created before the indicator and the dialog entry, which both hold or pass a reference to
    // it. As a child of the bar it lives as long as the menu does.
    remote = new RemoteControl(this);
    setCornerWidget(new RemoteIndicator(*remote, this));
    remote_control = options->addAction("&Remote Control...");
    connect(remote_control, &QAction::triggered, this, [this] {
        // The dialog works on the same object that the corner indicator watches.
        RemoteControlDialog dialog(*remote, window());
        dialog.exec();
    });
    // toggled fires for clicks and for setChecked alike, which is why code that only mirrors state
    // into these marks blocks the signals first.
    connect(channel_labels, &QAction::toggled, this, [this](bool on) { _channel_labels(on); });
    connect(histogram, &QAction::toggled, this, [this](bool on) { _histogram(on); });
    connect(light_mode, &QAction::toggled, this, [this](bool on) { _light_mode(on); });
    connect(power_user, &QAction::toggled, this, [this](bool on) { _power_user(on); });
    connect(fast_mode, &QAction::toggled, this, [this] { _fast_mode(); });
    connect(tooltips, &QAction::toggled, this, [this] { _tooltips(); });
}

void MenuBar::build_tools_menu() {
    QMenu* tools = addMenu("&Tools");
    fft = tools->addAction("&FFT");
    connect(fft, &QAction::triggered, this, [this] {
        // Each trigger opens another window. The pointer is not kept here; the list passed in is
        // what the destructor later walks to close those still open. Inside this lambda the local
        // name hides QWidget::window().
        auto* window = new FFTWindow(_fft_windows);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    });
    eye_analysis = tools->addAction("&Eye Analysis...");
    connect(eye_analysis, &QAction::triggered, this, [this] { _open_eye_analysis(); });
    jitter_analysis = tools->addAction("&Jitter Analysis...");
    connect(jitter_analysis, &QAction::triggered, this, [this] { _open_jitter_analysis(); });
    math = tools->addAction("Add &Math Channel");
    connect(math, &QAction::triggered, this, [] {
        // Does nothing while there is no sidebar, since the sidebar's content holds the channels.
        // The formula is the text the new channel starts with.
        if (gui.sidebar) gui.sidebar->content->add_pseudo_channel(std::nullopt, QString("4*CH1^2 - sin(CH3)"));
    });
    tools->addSeparator();
    trim = tools->addAction("&Trim DC Offset...");
    auto_overlay = tools->addAction("Auto Setup (&Overlay)...");
    auto_stacked = tools->addAction("Auto Setup (&Stacked)...");
    tools->addSeparator();
    track = tools->addAction("Track Drift...");
    connect(track, &QAction::triggered, this, [this] { _open_tracking(); });
    tools->addSeparator();
    device_info = modal_entry<DeviceInfo>(tools, "&Device Information");
    firmware = modal_entry<DFU>(tools, "Update Firmware...");
    connect(trim, &QAction::triggered, this, [this] {
        // modal_entry would pass window(); this dialog gets the menu bar itself as its argument.
        ZeroTrim dialog(this);
        dialog.exec();
    });
    connect(auto_overlay, &QAction::triggered, this, [this] { _auto_setup(false); });
    connect(auto_stacked, &QAction::triggered, this, [this] { _auto_setup(true); });
}

json MenuBar::document() { return settings_document(gui); }

// The helper is a temporary made for this call, so the bar keeps no file state between saves. Its
// result is handed back to the caller.
bool MenuBar::_save_settings(std::optional<QString> filename) { return SettingsFiles(window()).save(filename); }

void MenuBar::_load_settings() { SettingsFiles(window()).load(); }

void MenuBar::_load_settings_raw(const json& settings) { SettingsFiles(window()).load(settings); }

void MenuBar::_open_export(bool stream) {
    ExportDialog dialog(stream, window());
    dialog.exec();
}

void MenuBar::_open_tracking() {
    if (_tracking) return;  // one at a time
    // The callback clears the pointer when the dialog calls it, and QPointer also turns null once
    // the dialog is deleted. Either way the next click can open a new one; a click while one is
    // open changes nothing.
    _tracking = new AutoTracking([this] { _tracking = nullptr; }, window());
    _tracking->setAttribute(Qt::WA_DeleteOnClose);
    _tracking->show();
}

namespace {

// The focused instrument channel's window of a kind (channel 1's for a
// reference or math channel), opened when it is not, and raised.
template <class Window>
void open_for_focused(std::map<int, QPointer<Window>>& windows, QWidget* parent) {
    // Focus indices from N_HW_CH upwards are not instrument channels and fall back to index 0,
    // which is channel 1.
    const int channel = gui.focused_channel() < N_HW_CH ? gui.focused_channel() : 0;
    // operator[] adds a null entry on first use, and a QPointer turns null when its window is
    // deleted on close. The test below thus covers both a window never opened and one closed
    // since. The reference stores the new pointer straight into the map.
    QPointer<Window>& open = windows[channel];
    if (!open) {
        open = new Window(channel, parent);
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    // For a window that is already open only the raise matters: it comes to the front instead of
    // being opened twice.
    open->show();
    open->raise();
}

}  // namespace

void MenuBar::_open_eye_analysis() { open_for_focused(_eye_windows, window()); }

void MenuBar::_open_jitter_analysis() { open_for_focused(_jitter_windows, window()); }

void MenuBar::_open_import() {
    const QString name = QFileDialog::getOpenFileName(window(), "Import Traces", QString(),
                                                      "CSV Files (*.csv);;NPY Files (*.npy);;NPZ Files (*.npz)");
    // An empty name means the user cancelled, which is not reported as a problem.
    if (name.isEmpty()) return;
    // An empty string means success; any other text is shown both on the error output and in a
    // message box.
    const std::string problem = import_traces(name.toStdString());
    if (problem.empty()) return;
    std::cerr << problem << std::endl;
    QMessageBox::warning(window(), "Import", QString::fromStdString(problem));
}

// Writes this one field and leaves the other options as they are. What the user sees follows
// through the subscription, not from here.
void MenuBar::_histogram(bool value) { gui.display.set(&DisplayOptionsState::histogram, value); }

void MenuBar::_channel_labels(bool value) { gui.display.set(&DisplayOptionsState::channel_labels, value); }

void MenuBar::_light_mode(bool value) { gui.display.set(&DisplayOptionsState::light, value); }

// All marks are set on each notification, but side effects run only for an option that differs
// between before and now. Switching light from false to true calls switch_theme(true) and leaves
// tooltips and labels alone.
void MenuBar::show_display_options(const DisplayOptionsState& now, const DisplayOptionsState& before) {
    const std::pair<QAction*, bool> marks[] = {{channel_labels, now.channel_labels},
                                               {histogram, now.histogram},
                                               {light_mode, now.light},
                                               {fast_mode, now.fast_mode},
                                               {tooltips, now.tooltips}};
    for (const auto& [action, on] : marks) {
        // Without the blocker a changed mark would emit toggled, whose handler writes to
        // gui.display while that store is still notifying.
        const QSignalBlocker quiet(action);
        action->setChecked(on);
    }
    if (now.light != before.light) switch_theme(now.light);
    if (now.tooltips != before.tooltips) gui.globalEnableTooltip(now.tooltips);
    if (now.channel_labels != before.channel_labels && gui.sidebar)
        for (Channel* c : gui.sidebar->content->channels)
            if (c->index < 8) c->header->custom_name->setVisible(now.channel_labels);
}

// The application's theme is applied first, so the panels pick up icons and colours under the new
// one. The serialised results are dropped, as the calls are made for their side effect. A panel
// whose pointer is null is skipped.
void MenuBar::switch_theme(bool light) {
    if (gui.app) apply_theme(*gui.app, light);
    // Serialising re-applies every panel's theme-dependent icons and colours;
    // the display follows the theme at its next frame.
    if (gui.topbar) gui.topbar->serialize();
    if (gui.sidebar) gui.sidebar->content->serialize();
    if (gui.bottombar) gui.bottombar->measurements->serialize();
}

// The mode has its own observable, apart from gui.display, so its mark comes back through the
// second subscription in the constructor.
void MenuBar::_power_user(bool value) { gui.set_power_user(value); }

// Reads the mark from the action instead of taking a value, so a direct call stores whatever the
// menu shows at that moment.
void MenuBar::_fast_mode() { gui.display.set(&DisplayOptionsState::fast_mode, fast_mode->isChecked()); }

void MenuBar::_tooltips() { gui.display.set(&DisplayOptionsState::tooltips, tooltips->isChecked()); }

// false overlays the channels, true stacks them. The request is dropped while there is no sidebar.
void MenuBar::_auto_setup(bool stack) {
    if (gui.sidebar) gui.auto_setup.start(stack);
}

}  // namespace zn::gui
